/*
 * Shows the query as a tree of twelve boxes in three columns: boxes in a column are joined by
 * "und", the columns by "oder". TQueryBoxes holds the state and the rules for dropping, copying
 * and deleting; TQ_Astwerk owns the widgets and redraws them from that state through ShowBoxes.
 * Drops and keys reach the window through an event filter on the parts of each box, and BoxOf
 * turns the widget back into a box number. Text typed by the user is written straight into the
 * state, whereas code that sets an edit's text must store it as well.
 */
#include "query/q_baum.h"

#include "common/settings.h"
#include "core/mainform.h"
#include "platform/bevelpanel.h"
#include "platform/caret.h"
#include "platform/codepage.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "query/q_feld.h"
#include "query/qedit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <cmath>

TQ_Astwerk* Q_Astwerk = nullptr;

namespace {

// Supplied from outside through SetQueryReferenceLookup. While it is empty, F4 does nothing except
// on the date field.
QueryReferenceLookup g_lookup;

// Box entries hold Windows-1252 bytes and the widgets hold QString; Cp and Qs convert at that
// border.
std::string Cp(const QString& text)
{
    return platform::Utf8ToCp1252(text.toStdString());
}
QString Qs(const std::string& bytes)
{
    return QString::fromStdString(platform::Cp1252ToUtf8(bytes));
}

// Design geometry: 3 columns of boxes 140 wide, 50 pixels apart from top to top, with the "und"
// label in the 12 pixels between two boxes and "oder" between the columns' brackets.
constexpr int kWidth = 535, kDesignHeight = 395;
// Indexed by column number from 1, so element 0 is a filler.
constexpr int kColumnLeft[4] = {0, 14, 197, 380};
constexpr int kBoxWidth = 140, kBoxHeight = 38, kHeaderHeight = 16, kFirstBoxTop = 58, kRowPitch = 50;

// Links a field number to the values passed on to g_lookup. A field without a row here has no
// reference list.
struct LookupDef {
    int field, slot;
    const char* index;
    bool extra;
};
constexpr LookupDef kLookups[] = {
    {2, 0, "AUTOR", false},     {4, 1, "TITEL", false},    {6, 2, "ZEITSCHR", true}, {8, 7, "VERLAG", true},
    {14, 4, "STANDORT", false}, {13, 3, "KATALOG", false}, {15, 5, "SCHLAGW", false}};

bool IsTile(const QWidget* w)
{
    // Palette tiles have object names starting with a small "m"; the tree's own edits are called
    // "Edit1", "Edit2" and so on, so the two kinds of drag source can be told apart.
    return qobject_cast<const TQEdit*>(w) && w->objectName().startsWith(QLatin1Char('m'));
}

} // namespace

QString QueryFieldCaption(int field)
{
    // The case numbers are the field numbers that Dbfieldname holds as text. A number without a
    // case gives an empty caption.
    switch (field) {
    case 0:
        return QStringLiteral("Bearb");
    case 1:
        return QStringLiteral("Status");
    case 2:
        return QStringLiteral("Autor");
    case 4:
        return QStringLiteral("Titel");
    case 6:
        return QStringLiteral("Zeitschrift / Reihe");
    case 7:
        return QStringLiteral("Seiten / Umfang");
    case 8:
        return QStringLiteral("Verlag");
    case 9:
        return QStringLiteral("Band");
    case 10:
        return QStringLiteral("Jahrgang");
    case 11:
        return QStringLiteral("Jahr");
    case 12:
        return QStringLiteral("Erscheinungsort");
    case 13:
        return QStringLiteral("Katalog");
    case 14:
        return QStringLiteral("Standort");
    case 15:
        return QStringLiteral("Schlagwort");
    case 25:
        return QStringLiteral("ISBN");
    case 26:
        return QStringLiteral("ISSN");
    case 28:
        return QStringLiteral("Aufgenommen am");
    case 29:
        return QStringLiteral("Aufgenommen von");
    case 30:
        return QStringLiteral("Memofeld");
    default:
        return QString();
    }
}

void SetQueryReferenceLookup(QueryReferenceLookup lookup)
{
    g_lookup = std::move(lookup);
}

// --- TQueryBoxes ---

void TQueryBoxes::DropTile(int n, const std::string& tileText, const std::string& field, TQuerymode mode,
                           uint32_t colour, uint32_t fontColour)
{
    // Replaces field, mode and colours but keeps entry.text, so a value already typed survives a
    // new tile. A tile "Autor" gives the header "Autor gleich".
    Box& b = (*this)[n];
    b.visible = true;
    b.entry.colour = colour;
    b.entry.fontColour = fontColour;
    b.entry.caption = tileText + " gleich";
    b.entry.Dbfieldname = field;
    b.entry.Querymode = mode;
}

void TQueryBoxes::CopyBox(int from, int n)
{
    // Copies the whole box including its text and overwrites the target; the source stays as it
    // was.
    if (from != n)
        CopyInto(from, n);
}

void TQueryBoxes::DropOperator(int n, const QString& hint, const QString& buttonCaption)
{
    QueryTreeEntry& e = (*this)[n].entry;
    bool ok = false;
    // The hint counts from 1 and TQuerymode from 0: hint "3" gives mode 2. Any other hint leaves
    // the mode alone, while the caption is still rewritten.
    const int mode = hint.toInt(&ok);
    if (ok && mode >= 1 && mode <= 5)
        e.Querymode = static_cast<TQuerymode>(mode - 1);
    // Built anew from the field number, so a second operator replaces the first instead of being
    // appended. Field 2 with the button "enthält" gives "Autor enthält".
    e.caption = Cp(QueryFieldCaption(QString::fromStdString(e.Dbfieldname).toInt()) + QLatin1Char(' ') +
                   buttonCaption);
}

void TQueryBoxes::CopyInto(int from, int to)
{
    boxes_[static_cast<size_t>(to)] = boxes_[static_cast<size_t>(from)];
}

void TQueryBoxes::Free(int n)
{
    // Text, field and mode stay behind in the entry. The empty caption is what marks it as unused
    // when the tree is stored and read back by FromTree.
    Box& b = (*this)[n];
    b.visible = false;
    b.entry.caption.clear();
}

void TQueryBoxes::DeleteBox(int n)
{
    // Deleting the single box of a column would leave a hole between columns, so the columns to
    // its right move left. With 1, 6, 7 and 11 used, deleting 1 moves 6 to 1 and 7 to 2, then 11
    // to 6, leaving 1, 2 and 6.
    if (n == 1 && Used(6) && !Used(2)) {
        ShiftColumnsLeft(1);
        ShiftColumnsLeft(2);
    } else if (n == 6 && Used(11) && !Used(7)) {
        ShiftColumnsLeft(2);
    } else {
        CloseColumnGap(n);
    }
}

void TQueryBoxes::ShiftColumnsLeft(int toColumn)
{
    // Expects the target column to hold at most the box being deleted. Used boxes stand without
    // gaps from the top, so the first unused one ends the move.
    for (int row = 1; row <= 4; ++row) {
        const int from = BoxNumber(toColumn + 1, row);
        if (!Used(from))
            break;
        CopyInto(from, BoxNumber(toColumn, row));
        Free(from);
    }
}

void TQueryBoxes::CloseColumnGap(int n)
{
    // Later boxes of the column move up by one and the last of them is freed. With 1 to 4 used,
    // deleting 2 moves 3 to 2 and 4 to 3 and frees 4. If nothing follows, n itself is freed.
    int last = n; // the place left free at the end
    for (int k = n + 1; k <= LastOfColumn(n) && Used(k); ++k) {
        CopyInto(k, k - 1);
        last = k;
    }
    Free(last);
}

void TQueryBoxes::Clear()
{
    // Numbers run to 14 but not each is a box, hence the IsBox test here and in the other loops of
    // this kind.
    for (int n = 1; n <= 14; ++n)
        if (IsBox(n)) {
            (*this)[n].visible = false;
            (*this)[n].entry.caption.clear();
        }
}

TQueryBoxes::Shown TQueryBoxes::ShownPlaces() const
{
    Shown s;
    // Box 1 is offered even in an empty tree, as otherwise there would be nowhere to drop the
    // first tile.
    s.place[1] = true;
    for (int column = 1; column <= 3; ++column)
        for (int row = 1; row <= 3; ++row) {
            // A used box opens the place below it together with the "und" between them. Row 4 is
            // left out because nothing lies below it.
            const int k = BoxNumber(column, row);
            s.place[k + 1] = Used(k);
            s.labelUnder[k] = Used(k);
        }
    // The head of a column opens once the head of the column before it is used. With just box 1
    // used, places 1, 2 and 6 are shown.
    s.place[6] = Used(1);
    s.place[11] = Used(6);
    return s;
}

QueryTree TQueryBoxes::ToTree() const
{
    QueryTree tree;
    // Unused boxes are copied too; their empty caption tells them apart.
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 4; ++r)
            tree.at(c, r) = (*this)[BoxNumber(c, r)].entry;
    return tree;
}

void TQueryBoxes::FromTree(const QueryTree& tree)
{
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 4; ++r) {
            Box& b = (*this)[BoxNumber(c, r)];
            b.entry = tree.at(c, r);
            // Visibility is not stored but derived from the caption, which is why freeing a box
            // has to clear it.
            b.visible = !b.entry.caption.empty();
        }
}

// --- TQ_Astwerk ---

TQ_Astwerk::TQ_Astwerk(TMainForm& mainForm, TQ_felder& palette, int operatorPaletteWidth)
    : TRollupForm(&mainForm), main_(mainForm)
{
    setObjectName(QStringLiteral("Q_Astwerk"));
    setWindowTitle(QStringLiteral("Abfrage - Baum"));
    platform::SetHelpContext(this, 18);

    ComboBox1 = platform::Place<QComboBox>(this, {10, 25, kWidth - 20, 22});
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    Bevel1 = platform::Place<QFrame>(this, {10, 51, kWidth - 20, 2});
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Column 1 ends at 154 and its bracket at 158; the label covers 159 to 191, just short of the
    // next bracket at 193.
    labe1 = platform::Place<QLabel>(this, {kColumnLeft[1] + kBoxWidth + 5, kFirstBoxTop + 10, 33, 16});
    Label2 = platform::Place<QLabel>(this, {kColumnLeft[2] + kBoxWidth + 5, kFirstBoxTop + 10, 33, 16});
    BuildBoxes();

    // 1. The registered databases.
    ComboBox1->clear();
    if (Settings)
        for (int i = 1; i <= Settings->DbCount; ++i)
            ComboBox1->addItem(Settings->DbNames[i]);
    // With no database the index is -1, which makes Start return without a query.
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);

    // 2. Design size, at the main window's lower right corner.
    const QRect main = mainForm.frameGeometry();
    setFixedSize(kWidth, kDesignHeight);
    move(main.left() + main.width() - kWidth, main.top() + main.height() - kDesignHeight - 6);

    // 3. Fonts and labels.
    platform::ApplyDialogFont(this, mainForm.schrift->font());
    const QFont dialog = platform::ScreenFont(mainForm.schrift->font());
    const QFont editor = platform::ScreenFont(mainForm.bsschrift->font());
    QPalette navy;
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    for (int n = 1; n <= 14; ++n) {
        if (!TQueryBoxes::IsBox(n))
            continue;
        Edit(n)->setFont(editor);
        QFont h = header_[n]->font();
        h.setBold(true);
        header_[n]->setFont(h);
        // Null for the boxes of row 4, which have no label under them.
        if (QLabel* l = under_[n]) {
            QFont lf = platform::ScreenFont(dialog.family(), 8);
            lf.setBold(true);
            l->setFont(lf);
            l->setPalette(navy);
            l->setGeometry(l->x(), l->y(), kBoxWidth - 4, l->height());
            l->hide();
        }
    }
    for (QLabel* l : {labe1, Label2}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setPalette(navy);
        l->setText(QStringLiteral("oder"));
        l->setAlignment(Qt::AlignCenter);
    }
    platform::SetShowHint(this, false);
    // Step 6 compares against this height: if it is unchanged, the palette was not enlarged and is
    // cut down to its memo tile.
    palette.setFixedHeight(TQ_felder::kDesignHeight);

    // 4./5. A wide main window widens the tree to the left and may enlarge the palette.
    const int treeBottom = OuterPanel(14)->geometry().bottom() + 1 + 10;
    // With a main window 800 wide and an operator palette of 102, the tree grows by 800 - 102 -
    // 535 - 10 = 153 to 688.
    if (main.width() > 638) {
        Widen(main.width() - operatorPaletteWidth - width() - 10);
        if (main.width() > 650 || main.height() > 490)
            palette.Enlarge(main.left(), main.width(), main.height(), treeBottom);
    }
    // 6. The palette shows its tiles.
    if (palette.height() == TQ_felder::kDesignHeight)
        palette.setFixedHeight(palette.MemoTileBottom() + 6);
    palette.ShowTiles();
    palette.InitRollup();
    QApplication::processEvents();

    // 7. Final height and place.
    setFixedHeight(OuterPanel(14)->geometry().bottom() + 1 + 10);
    InitRollup();
    // Placed again because width and height may have changed since the first move; the lower right
    // corner ends 6 pixels inside the main window.
    move(main.left() + main.width() - width() - 6, main.top() + main.height() - height() - 6);

    // Applies the visibility of places and labels again each second, in addition to ShowBoxes. As
    // a child of the window the timer is deleted with it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { ShowNextPlaces(); });
    Timer1->start();
    platform::InstallEnterToNextField(this);

    // 8. The saved tree.
    RestoreQueryTree();
}

TQ_Astwerk::~TQ_Astwerk()
{
    if (Q_Astwerk == this)
        Q_Astwerk = nullptr;
}

void TQ_Astwerk::BuildBoxes()
{
    for (int column = 1; column <= 3; ++column)
        for (int row = 1; row <= 4; ++row) {
            const int n = TQueryBoxes::BoxNumber(column, row);
            const int top = kFirstBoxTop + (row - 1) * kRowPitch;
            auto* outer = platform::Place<platform::BevelPanel>(
                this, {kColumnLeft[column], top, kBoxWidth, kBoxHeight});
            // Each box takes three consecutive panel numbers: box 1 has Panel1 to Panel3, box 14
            // has Panel40 to Panel42.
            outer->setObjectName(QStringLiteral("Panel%1").arg(3 * n - 2));
            auto* header = platform::Place<platform::BevelPanel>(outer, {1, 1, kBoxWidth - 2, kHeaderHeight});
            header->setObjectName(QStringLiteral("Panel%1").arg(3 * n - 1));
            auto* client = platform::Place<platform::BevelPanel>(
                outer, {1, 1 + kHeaderHeight, kBoxWidth - 2, kBoxHeight - kHeaderHeight - 2});
            client->setObjectName(QStringLiteral("Panel%1").arg(3 * n));
            auto* edit =
                platform::Place<TQEdit>(client, {1, 1, kBoxWidth - 4, kBoxHeight - kHeaderHeight - 4});
            edit->setObjectName(QStringLiteral("Edit%1").arg(n));
            // Limits typing to the text size of a stored entry.
            edit->setMaxLength(QueryTreeEntry::kTextSize);
            edit->SetDragKind(TQEdit::DragKind::CtrlClick, QStringLiteral("FELD_DRAG"),
                              QStringLiteral("FELD_NODRAG"));
            edit->hide();
            platform::BlockCaret::Attach(edit);
            // textEdited is emitted for user input but not for setText, so redrawing a box does
            // not write back into the state.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, n](const QString& text) { boxes_[n].entry.text = Cp(text); });
            // Any of the four nested widgets can be under the mouse or hold the focus, so each one
            // accepts drops and is filtered.
            for (QWidget* w : {static_cast<QWidget*>(outer), static_cast<QWidget*>(header),
                               static_cast<QWidget*>(client), static_cast<QWidget*>(edit)}) {
                w->setAcceptDrops(true);
                w->installEventFilter(this);
            }
            if (row < 4) {
                auto* label = platform::Place<QLabel>(
                    this, {kColumnLeft[column] + 2, top + kBoxHeight, kBoxWidth - 4, kRowPitch - kBoxHeight});
                // Numbered down the columns after the first five: column 1 row 1 is Label6, column
                // 3 row 3 is Label14.
                label->setObjectName(QStringLiteral("Label%1").arg(5 + (column - 1) * 3 + row));
                label->setText(QStringLiteral("und"));
                label->setAlignment(Qt::AlignCenter);
                under_[n] = label;
            }
            outer_[n] = outer;
            header_[n] = header;
            client_[n] = client;
            edits_[n] = edit;
            outer->setVisible(n == 1);
        }
    // Lets F12 start the query while the database list has the focus; F4 is not taken here because
    // the list belongs to no box.
    ComboBox1->installEventFilter(this);
}

void TQ_Astwerk::Widen(int d)
{
    setFixedWidth(width() + d);
    // Moving left by the same amount keeps the right edge where it was.
    move(x() - d, y());
    ComboBox1->resize(ComboBox1->width() + d, ComboBox1->height());
    Bevel1->resize(ComboBox1->width(), Bevel1->height());
    // Each column gets a third of the gain, and a column also shifts by the gain of those before
    // it. For d = 153, e is 51: boxes become 191 wide and start at 14, 248 and 482.
    const int e = static_cast<int>(std::lround(d / 3.0));
    for (int n = 1; n <= 14; ++n) {
        if (!TQueryBoxes::IsBox(n))
            continue;
        const int shift = (TQueryBoxes::ColumnOf(n) - 1) * e;
        outer_[n]->setGeometry(outer_[n]->x() + shift, outer_[n]->y(), outer_[n]->width() + e,
                               outer_[n]->height());
        header_[n]->resize(header_[n]->width() + e, header_[n]->height());
        client_[n]->resize(client_[n]->width() + e, client_[n]->height());
        edits_[n]->resize(edits_[n]->width() + e, edits_[n]->height());
        if (QLabel* l = under_[n])
            l->setGeometry(l->x() + (TQueryBoxes::ColumnOf(n) - 1) * (e - 4), l->y(), l->width() + e - 4,
                           l->height());
    }
    labe1->move(labe1->x() + e, labe1->y());
    Label2->move(Label2->x() + 2 * e, Label2->y());
}

int TQ_Astwerk::BoxOf(const QObject* component) const
{
    for (int n = 1; n <= 14; ++n)
        if (TQueryBoxes::IsBox(n) && (component == outer_[n] || component == header_[n] ||
                                      component == client_[n] || component == edits_[n]))
            return n;
    // 0 is no box number, so callers use the result as a yes or no.
    return 0;
}

bool TQ_Astwerk::AcceptsDrop(const QWidget* source, int n) const
{
    // The source is null when the drag comes from another application.
    if (!source || !TQueryBoxes::IsBox(n))
        return false;
    // Operators and the delete button need a box that already has a field. Tiles and other boxes
    // may also land on a free place, which is how a new box arises.
    if (qobject_cast<const QAbstractButton*>(source))
        return boxes_.Used(n);
    if (qobject_cast<const TQEdit*>(source))
        return source != edits_[n];
    return false;
}

void TQ_Astwerk::DropOn(QWidget* source, int n)
{
    if (!AcceptsDrop(source, n))
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(source)) {
        if (button->objectName() == QLatin1String("BitBtn6")) {
            boxes_.DeleteBox(n);
            ShowBoxes();
            // Returns without setting the focus, since box n may be free and hidden after the
            // deletion.
            return;
        }
        boxes_.DropOperator(n, button->property("Hint").toString(), button->text());
    } else if (auto* edit = qobject_cast<TQEdit*>(source)) {
        if (IsTile(edit))
            boxes_.DropTile(n, Cp(edit->text()), Cp(edit->Dbfieldname), edit->Querymode, edit->Colour(),
                            edit->FontColour());
        else if (const int from = BoxOf(edit))
            boxes_.CopyBox(from, n);
    }
    ShowBoxes();
    // Comes after ShowBoxes because the edit of a newly filled box is hidden until then.
    edits_[n]->setFocus();
}

void TQ_Astwerk::ShowBox(int n)
{
    const TQueryBoxes::Box& b = boxes_[n];
    header_[n]->SetCaption(Qs(b.entry.caption));
    TQEdit* edit = edits_[n];
    edit->setVisible(b.visible);
    edit->setText(Qs(b.entry.text));
    // The edit mirrors field, mode and colours of the entry as well as its text, so widget and
    // state agree after each redraw.
    edit->Dbfieldname = QString::fromStdString(b.entry.Dbfieldname);
    edit->Querymode = b.entry.Querymode;
    edit->SetColours(b.entry.colour, b.entry.fontColour);
}

void TQ_Astwerk::ShowBoxes()
{
    for (int n = 1; n <= 14; ++n)
        if (TQueryBoxes::IsBox(n))
            ShowBox(n);
    ShowNextPlaces();
}

void TQ_Astwerk::ShowNextPlaces()
{
    const TQueryBoxes::Shown shown = boxes_.ShownPlaces();
    for (int n = 1; n <= 14; ++n) {
        if (!TQueryBoxes::IsBox(n))
            continue;
        // Governs the frame of a place, which can be visible while still empty; ShowBox decides
        // whether the edit inside it shows.
        outer_[n]->setVisible(shown.place[n]);
        if (under_[n])
            under_[n]->setVisible(shown.labelUnder[n]);
    }
}

void TQ_Astwerk::RestoreQueryTree()
{
    platform::WaitCursor wait;
    if (!Settings)
        return;
    // The list may have become shorter since the choice was saved; the first database then stays
    // selected.
    if (Settings->QueryDbChoice < ComboBox1->count())
        ComboBox1->setCurrentIndex(Settings->QueryDbChoice);
    QueryTree tree;
    for (int i = 0; i < 12; ++i)
        tree.entries[static_cast<size_t>(i)] = Settings->QueryTree[i + 1];
    boxes_.FromTree(tree);
    ShowBoxes();
}

void TQ_Astwerk::PickReferenceValue(int n)
{
    if (!TQueryBoxes::IsBox(n) || !boxes_.Used(n))
        return;
    const int field = QString::fromStdString(boxes_[n].entry.Dbfieldname).toInt();
    TQEdit* edit = edits_[n];
    // The date field needs no reference list: F4 fills in today's date, for example 05.03.2024.
    if (field == 28) {
        edit->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        // setText does not emit textEdited, so the entry has to be updated by hand.
        boxes_[n].entry.text = Cp(edit->text());
        return;
    }
    const LookupDef* def = nullptr;
    for (const LookupDef& d : kLookups)
        if (d.field == field)
            def = &d;
    if (!def || !g_lookup)
        return;
    auto paint = [this, n](const QColor& back, const QColor& text) {
        for (platform::BevelPanel* p : {header_[n], client_[n]}) {
            QPalette pal = p->palette();
            pal.setColor(QPalette::Window, back);
            pal.setColor(QPalette::WindowText, text);
            p->setPalette(pal);
            p->setAutoFillBackground(true);
            // Painted at once, because the lookup call that follows holds up normal painting until
            // it returns.
            p->repaint();
        }
    };
    paint(Qt::red, Qt::white);
    const ReferenceLookupRequest request{
        field, def->slot, QString::fromLatin1(def->index), def->extra, edit->text(), edit, this};
    // Stays empty when the lookup picks nothing or throws, and the box then keeps its text.
    std::optional<QString> chosen;
    try {
        chosen = g_lookup(request);
    } catch (const std::exception& e) {
        // A reference table that cannot be opened: the box keeps its text.
        platform::MessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
    }
    if (chosen) {
        edit->setText(*chosen);
        boxes_[n].entry.text = Cp(*chosen);
    }
    // Reached after a caught exception too, so the red marking does not remain.
    edit->setFocus();
    paint(palette().color(QPalette::Button), Qt::black);
}

void TQ_Astwerk::paintEvent(QPaintEvent* event)
{
    TRollupForm::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 2));
    for (int column = 1; column <= 3; ++column) {
        // Hidden panels keep their geometry, so the brackets span all four rows however many boxes
        // are in use.
        const QRect first = outer_[TQueryBoxes::BoxNumber(column, 1)]->geometry();
        const QRect last = outer_[TQueryBoxes::BoxNumber(column, 4)]->geometry();
        // The brackets run 4 pixels outside the boxes; bottom() and right() name the last inner
        // pixel, hence the + 1. At design size column 1 is framed from 10 to 158 across and 54 to
        // 250 down.
        const int top = first.top() - 4, bottom = last.bottom() + 1 + 4;
        const int left = first.left() - 4, right = first.right() + 1 + 4;
        painter.drawLine(left, top, left, bottom);
        painter.drawLine(left, top, left + 4, top);
        painter.drawLine(left, bottom, left + 4, bottom);
        painter.drawLine(right, top, right, bottom);
        painter.drawLine(right, top, right - 4, top);
        painter.drawLine(right, bottom, right - 4, bottom);
    }
}

bool TQ_Astwerk::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events both derive from QDropEvent, so one cast serves both.
        auto* e = static_cast<QDropEvent*>(event);
        const int n = BoxOf(watched);
        if (n && e->mimeData()->hasFormat(QString::fromLatin1(kQueryDragMime)) &&
            AcceptsDrop(qobject_cast<QWidget*>(e->source()), n))
            e->acceptProposedAction();
        else
            e->ignore();
        // Consumed for box parts even when refused, so that the line edit's own drop handling does
        // not take over.
        return n != 0;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const int n = BoxOf(watched);
        if (!n)
            return false;
        if (e->mimeData()->hasFormat(QString::fromLatin1(kQueryDragMime))) {
            e->acceptProposedAction();
            DropOn(qobject_cast<QWidget*>(e->source()), n);
        }
        // Reported as handled whatever was dropped, which keeps foreign text from being inserted
        // into the edit.
        return true;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_F12 && k->modifiers() == Qt::NoModifier) {
            if (OnStart)
                OnStart();
            // Swallowed even when OnStart is not set, so the key goes no further.
            return true;
        }
        if (k->key() == Qt::Key_F4 && BoxOf(watched)) {
            PickReferenceValue(BoxOf(watched));
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TQ_Astwerk::keyPressEvent(QKeyEvent* event)
{
    // Catches F12 when the key reaches the window itself and not one of the filtered widgets.
    if (event->key() == Qt::Key_F12 && event->modifiers() == Qt::NoModifier && OnStart) {
        OnStart();
        return;
    }
    TRollupForm::keyPressEvent(event);
}
