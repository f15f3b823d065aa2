/*
 * Builds the palette of draggable field tiles from one static table and later stretches it to fit
 * spare screen room. The constructor walks the table with a running left edge and gives each tile
 * its field number and comparison mode. Enlarge walks the same table again, first spreading the
 * extra width inside each row, then choosing a font and shifting the rows down. Both passes rely
 * on tile i, definition i and design width i belonging together, and on tiles of one row standing
 * next to each other.
 */
#include "query/q_feld.h"

#include "core/mainform.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "query/qedit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <cmath>

TQ_felder* Q_felder = nullptr;

namespace {

// Blue is the high colour byte and red the low one, so 0x0000FFFF is green plus red, that is
// yellow.
constexpr uint32_t kBlue = 0x00FF0000, kNavy = 0x00800000, kWhite = 0x00FFFFFF, kYellow = 0x0000FFFF,
                   kRed = 0x000000FF, kMaroon = 0x00000080, kBlack = 0, kWine = 0x00400080;

// Left and width of each tile in its row, at the design width of 323 pixels; rows 20 apart.
constexpr int kLeft = 9, kTop = 25, kRowPitch = 20, kTileHeight = 16, kMemoHeight = 22;
// Same order as TileDefs. The widths of each row add up to 323 (row 4: 80 + 60 + 70 + 113... as
// placed by the table), which with a 9 pixel margin on both sides gives kWidth.
constexpr int kDesignWidths[TQ_felder::kTiles] = {323, 323, 243, 80,  60,  70,  113, 80, 50, 153, 120,
                                                  120, 120, 83,  108, 108, 107, 108, 85, 75, 55,  323};

int RoundEven(double v)
{
    return static_cast<int>(std::nearbyint(v)); // the default rounding mode rounds halves to even
}

} // namespace

// Entries must stay grouped by ascending row: a changed row number starts a new line in the
// constructor, and Enlarge counts equal neighbours to find a row's size. Within a row the order is
// the order on screen, so m10 stands left of m9.
const std::array<FieldTileDef, TQ_felder::kTiles>& TQ_felder::TileDefs()
{
    static const std::array<FieldTileDef, kTiles> defs = {{
        {"m1", 1, "Autor", "2", kBlue, kWhite, 72},
        {"m2", 2, "Titel", "4", kBlue, kWhite, 72},
        {"m3", 3, "Zeitschrift / Reihe", "6", kNavy, kWhite, 72},
        {"m4", 3, "ISSN", "26", kWine, kYellow, 0},
        {"m5", 4, "Band", "9", kNavy, kWhite, 10},
        {"m6", 4, "Jahrgang", "10", kNavy, kWhite, 8},
        {"m7", 4, "Seiten / Umfang", "7", kNavy, kWhite, 68},
        {"m8", 4, "ISBN", "25", kWine, kYellow, 14},
        {"m10", 5, "Jahr", "11", kNavy, kYellow, 4},
        {"m9", 5, "Erscheinungsort", "12", kNavy, kYellow, 32},
        {"m11", 5, "Verlag", "8", kNavy, kYellow, 30},
        {"m12", 6, "Standort", "14", kRed, kWhite, 22},
        {"m13", 6, "Katalog", "13", kRed, kWhite, 22},
        {"m14", 6, "Status", "1", kRed, kWhite, 4},
        {"m15", 7, "Schlagwort", "15", kYellow, kBlack, 30},
        {"m16", 7, "Schlagwort", "15", kYellow, kBlack, 30},
        {"m17", 7, "Schlagwort", "15", kYellow, kBlack, 30},
        {"m18", 8, "Schlagwort", "15", kYellow, kBlack, 30},
        {"m19", 8, "Aufgen. von", "29", kMaroon, kYellow, 12},
        {"m20", 8, "Aufgen. am", "28", kMaroon, kYellow, 10},
        {"m21", 8, "Bearb", "0", kMaroon, kYellow, 4},
        {"m22", 9, "Memofeld", "30", kWhite, kBlack, 0},
    }};
    return defs;
}

TQ_felder::TQ_felder(TMainForm& mainForm) : TRollupForm(&mainForm)
{
    setObjectName(QStringLiteral("Q_felder"));
    setWindowTitle(QStringLiteral("Feldauswahl"));
    platform::ApplyDialogFont(this, mainForm.schrift->font());
    platform::SetShowHint(this, false);
    platform::SetHelpContext(this, 18);
    setFixedSize(kWidth, 20);
    const QRect main = mainForm.frameGeometry();
    move(main.left() + main.width() - kWidth, main.top() + 2);

    const QString family = platform::ScreenFont(mainForm.schrift->font()).family();
    int left = kLeft, row = 1;
    for (int i = 0; i < kTiles; ++i) {
        const FieldTileDef& d = TileDefs()[static_cast<size_t>(i)];
        if (d.row != row) {
            row = d.row;
            left = kLeft;
        }
        auto* tile = platform::Place<TQEdit>(this, {left, kTop + (row - 1) * kRowPitch, kDesignWidths[i],
                                                    d.row == 9 ? kMemoHeight : kTileHeight});
        left += kDesignWidths[i];
        tile->setObjectName(QString::fromLatin1(d.name));
        tile->setText(QString::fromUtf8(d.text));
        tile->Dbfieldname = QString::fromLatin1(d.field);
        // A box takes its mode from the dropped tile, so a new condition starts as an equality
        // test.
        tile->Querymode = TQuerymode::Qmequal;
        tile->SetColours(d.colour, d.fontColour);
        // The memo tile in row 9 is the exception among the tiles: it accepts typing and gets the
        // focus by a click.
        tile->setReadOnly(d.row != 9);
        tile->setFocusPolicy(d.row == 9 ? Qt::ClickFocus : Qt::NoFocus);
        tile->setFont(platform::PixelFont(family, 9, true));
        tile->setFrame(true);
        tile->setTextMargins(0, 0, 0, 0);
        tile->SetDragKind(TQEdit::DragKind::Automatic, QStringLiteral("FELD_DRAG"),
                          QStringLiteral("FELD_NODRAG"));
        tile->hide();
        tiles_[static_cast<size_t>(i)] = tile;
    }
    tiles_[0]->setProperty("Hint", QStringLiteral("AUTOR"));
}

TQ_felder::~TQ_felder()
{
    // A palette that is not the registered one must leave the global pointer alone.
    if (Q_felder == this)
        Q_felder = nullptr;
}

TQEdit* TQ_felder::TileNamed(const QString& name) const
{
    for (TQEdit* t : tiles_)
        if (t->objectName() == name)
            return t;
    return nullptr;
}

// QRect::bottom() is the last row inside the rectangle, hence the + 1. At design size this gives
// 185 + 22 = 207.
int TQ_felder::MemoTileBottom() const
{
    return MemoTile()->geometry().bottom() + 1;
}

void TQ_felder::ShowTiles()
{
    for (TQEdit* t : tiles_)
        t->show();
}

int TQ_felder::Enlarge(int mainLeft, int mainWidth, int mainHeight, int treeBottom)
{
    // With mainHeight 768, treeBottom 450 and the memo ending at 207, 93 pixels are left, cut to
    // 90.
    int s = mainHeight - treeBottom - (MemoTileBottom() + 6) - 12;
    s = std::min(s, 90);
    if (s <= 10)
        return 0;
    // The width has to change before the move, which reads width() to keep the right edge 2 pixels
    // inside the main window's.
    setFixedWidth(width() + s);
    setFixedHeight(height() + 9 * RoundEven(s / 9.0));
    move(mainLeft + mainWidth - width() - 2, y());

    // Widths and positions row by row: the k-th of n tiles grows by s/n and moves by (k-1)s/n.
    int first = 0;
    while (first < kTiles) {
        const int row = TileDefs()[static_cast<size_t>(first)].row;
        int n = 0;
        while (first + n < kTiles && TileDefs()[static_cast<size_t>(first + n)].row == row)
            ++n;
        // k counts from 0 here. For s = 90 and four tiles the shifts 0, 22.5, 45, 67.5 become 0,
        // 22, 45, 68 and each width grows by 22; rounding shifts and widths separately can leave a
        // one-pixel gap between neighbours.
        for (int k = 0; k < n; ++k) {
            TQEdit* t = tiles_[static_cast<size_t>(first + k)];
            t->setGeometry(t->x() + RoundEven(k * s / static_cast<double>(n)), t->y(),
                           t->width() + RoundEven(s / static_cast<double>(n)), t->height());
        }
        first += n;
    }

    // Growth per row: s = 90 gives t = 10, so a normal tile rises from 16 to 26 pixels.
    const int t = RoundEven(s / 9.0);
    TQEdit* m1 = tiles_[0];
    const int h = m1->height() + t;
    const QString family = m1->font().family();
    auto autoHeight = [&family](int size) {
        return QFontMetrics(platform::ScreenFont(family, size)).height() + 6;
    };
    // Finds the largest size up to 12 whose text height plus 6 fits into h. When even 8 is too
    // tall the result is 7, which leaves the constructor's font in place unless the main window is
    // higher than 590.
    int size = 12;
    for (int candidate = 8; candidate <= 12; ++candidate)
        if (autoHeight(candidate) > h) {
            size = candidate - 1;
            break;
        }
    if (mainHeight > 590 && size < 8)
        size = 8;
    if (size > 7)
        for (TQEdit* tile : tiles_) {
            QFont f = platform::ScreenFont(family, size);
            f.setBold(true);
            tile->setFont(f);
        }
    // Each row moves down by the growth of the rows above it, so row 1 stays and the memo moves by
    // 8t. With t = 10 the memo ends at 265 + 32 = 297.
    for (int i = 0; i < kTiles; ++i) {
        TQEdit* tile = tiles_[static_cast<size_t>(i)];
        const int row = TileDefs()[static_cast<size_t>(i)].row;
        if (row == 9)
            tile->setGeometry(tile->x(), tile->y() + 8 * t, tile->width(), tile->height() + t);
        else
            tile->setGeometry(tile->x(), tile->y() + (row - 1) * t, tile->width(), h);
    }
    // Replaces the provisional height set above with one measured from the memo's final place.
    setFixedHeight(MemoTileBottom() + 6);
    return s;
}
