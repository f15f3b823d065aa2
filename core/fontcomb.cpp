/*
 * Builds the font list and paints its entries. Reload asks InstalledFonts for the sorted names and
 * stores with each one a flag telling whether its face is scalable. The item delegate later reads
 * that flag back by row through IsTrueTypeFont, while painting, to decide on the mark. The alias
 * table serves InstalledFonts alone, so a Windows name is listed only when the system really maps
 * it to a matching face.
 */
#include "core/fontcomb.h"

#include "platform/formgeometry.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Windows font names and the faces that are made to stand in for them with the same metrics.
struct MetricAlias {
    const char* windowsName;
    // Unused slots are null, so the search has to test a candidate before comparing it.
    const char* faces[2];
};
const MetricAlias kMetricAliases[] = {
    {"Arial", {"Liberation Sans", "Arimo"}},
    {"Times New Roman", {"Liberation Serif", "Tinos"}},
    {"Courier New", {"Liberation Mono", "Cousine"}},
    {"Arial Narrow", {"Liberation Sans Narrow", nullptr}},
    {"Calibri", {"Carlito", nullptr}},
    {"Cambria", {"Caladea", nullptr}},
};

// Draws the letter T at (x, y) with one-pixel lines, each ending a pixel before its end point.
void LetterT(QPainter& p, int x, int y, const QColor& colour)
{
    p.setPen(colour);
    // QPainter does paint the end point, so it is pulled back by one: line(x, y, x + 7, y) covers
    // x to x + 6. Only horizontal and vertical lines come out right.
    auto line = [&](int x1, int y1, int x2, int y2) {
        // The platform leaves out the last point of a line.
        if (x1 == x2)
            p.drawLine(x1, y1, x2, y2 - 1);
        else
            p.drawLine(x1, y1, x2 - 1, y2);
    };
    line(x, y, x + 7, y);
    line(x + 7, y, x + 7, y + 3);
    line(x, y, x, y + 3);
    line(x + 1, y, x + 1, y + 1);
    line(x + 6, y, x + 6, y + 1);
    line(x + 3, y, x + 3, y + 8);
    line(x + 4, y, x + 4, y + 8);
    line(x + 1, y + 8, x + 6, y + 8);
}

// Items of the open list: the "TT" mark for scalable fonts, then the name at 16 pixels.
class FontItemDelegate : public QStyledItemDelegate {
public:
    explicit FontItemDelegate(TFontComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        bool selected = option.state & QStyle::State_Selected;
        QColor back = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        p->fillRect(option.rect, back);
        // The row serves directly as combo index, so the view must show the combo's items in their
        // own order. The mark is an opaque image and needs the row's back colour, or a selected
        // row would show a pale square.
        if (combo_->IsTrueTypeFont(index.row()))
            p->drawImage(option.rect.left() + 2, option.rect.top() + 2, TFontComboBox::TrueTypeGlyph(back));
        p->setFont(combo_->font());
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(option.rect.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data().toString());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The extra 16 pixels match the left indent of the name in paint; change both together.
        return {QStyledItemDelegate::sizeHint(option, index).width() + 16, TFontComboBox::kItemHeight};
    }

private:
    TFontComboBox* combo_;
};

} // namespace

TFontComboBox::TFontComboBox(QWidget* owner) : QComboBox(owner)
{
    QFont f = platform::ScreenFont(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(false);
    setFont(f);
    setEditable(false);
    setItemDelegate(new FontItemDelegate(this));
    Reload();
}

QStringList TFontComboBox::InstalledFonts()
{
    QStringList fonts = QFontDatabase::families();
    for (const MetricAlias& alias : kMetricAliases) {
        QString name = QString::fromLatin1(alias.windowsName);
        if (fonts.contains(name, Qt::CaseInsensitive))
            continue;
        // QFontInfo tells which face the system really supplies. Arial resolved to Liberation Sans
        // is added; resolved to some general fallback face it is not.
        QString face = QFontInfo(QFont(name)).family();
        for (const char* candidate : alias.faces) {
            if (candidate && face.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0) {
                fonts << name;
                break;
            }
        }
    }
    fonts.removeDuplicates();
    std::sort(fonts.begin(), fonts.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return fonts;
}

void TFontComboBox::Reload()
{
    clear();
    const QStringList families = QFontDatabase::families();
    for (const QString& name : InstalledFonts()) {
        // A Windows name that fontconfig maps is as scalable as the face it maps to.
        QString face = families.contains(name) ? name : QFontInfo(QFont(name)).family();
        // The flag lands in the item's user data, where IsTrueTypeFont finds it.
        addItem(name, QFontDatabase::isSmoothlyScalable(face));
    }
    if (count() > 0)
        setCurrentIndex(0);
}

int TFontComboBox::IndexOfFont(const QString& name) const
{
    return findText(name, Qt::MatchFixedString); // whole text, case-blind
}

bool TFontComboBox::IsTrueTypeFont(int index) const
{
    // The range test makes -1, the result of a failed search, count as not scalable.
    return index >= 0 && index < count() && itemData(index).toBool();
}

QImage TFontComboBox::TrueTypeGlyph(const QColor& background)
{
    QImage glyph(12, 12, QImage::Format_RGB32);
    glyph.fill(background);
    QPainter p(&glyph);
    LetterT(p, 0, 0, QColor(0x80, 0x80, 0x80));
    // The letter is 8 wide and 9 high, so from (4, 3) it ends exactly at pixel (11, 11).
    LetterT(p, 4, 3, Qt::black);
    return glyph;
}
