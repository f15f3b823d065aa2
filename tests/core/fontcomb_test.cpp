/*
 * Checks the font list against the machine's own font database: which families it lists and in
 * what order, how a name is found, and which pixels the TrueType mark consists of. Each test
 * builds its own box. An index from IndexOfFont is what itemText and IsTrueTypeFont are then asked
 * about. The outcome depends on the installed fonts, and Liberation Sans has to be among them.
 */
#include "core/fontcomb.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

QStringList Items(const TFontComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

TEST(FontComboBox, ListsTheInstalledFontsSortedWithTheFirstSelected)
{
    TFontComboBox box; // never shown: the list is there without a window
    QStringList items = Items(box);
    // Stops here on an empty list, because the order loop below would pass without comparing a
    // single pair.
    ASSERT_FALSE(items.isEmpty());
    // Checked in one direction only: the box may hold further names, such as Windows names mapped
    // to another font.
    for (const QString& family : QFontDatabase::families())
        EXPECT_TRUE(items.contains(family)) << family.toStdString();
    for (int i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1].compare(items[i], Qt::CaseInsensitive), 0) << items[i].toStdString();
    EXPECT_EQ(0, box.currentIndex());
    // removeDuplicates respects case and shortens the list in place, hence the copy.
    QStringList unique = items;
    unique.removeDuplicates();
    EXPECT_EQ(items.size(), unique.size()) << "no name twice";
    EXPECT_FALSE(box.isEditable());
}

TEST(FontComboBox, FindsFontsByNameWithoutRegardToCaseAlsoTheWindowsNamesFontconfigMaps)
{
    TFontComboBox box;
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"ARIAL", true}, // Liberation Sans stands in for it
        {"arial", true},           {"Times New Roman", true}, {"TIMES NEW ROMAN", true},
        {"LIBERATION SANS", true}, {"SYSTEM", false},         {"Aria", false}, // whole names only
    };
    // Index 0 is a valid hit, so only a negative result means "not found".
    for (const Case& c : cases)
        EXPECT_EQ(c.found, box.IndexOfFont(QString::fromLatin1(c.name)) >= 0) << c.name;
    int arial = box.IndexOfFont(QStringLiteral("ARIAL"));
    ASSERT_GE(arial, 0);
    EXPECT_EQ(QStringLiteral("Arial"), box.itemText(arial)) << "written as Windows writes it";
    EXPECT_TRUE(box.IsTrueTypeFont(arial));
    EXPECT_FALSE(box.IsTrueTypeFont(-1));
    EXPECT_FALSE(box.IsTrueTypeFont(box.count()));
}

TEST(FontComboBox, ListItemsAre16PixelsHighAndTheMarkIsTwoOverlappingLettersT)
{
    TFontComboBox box;
    box.show();
    QAbstractItemView* view = box.view();
    EXPECT_EQ(TFontComboBox::kItemHeight, view->sizeHintForRow(0));

    // Differs from both letter colours, so an untouched pixel can't pass for a drawn one.
    const QColor back(0x00, 0x00, 0x80);
    QImage glyph = TFontComboBox::TrueTypeGlyph(back);
    ASSERT_EQ(QSize(12, 12), glyph.size());
    const QRgb grey = qRgb(0x80, 0x80, 0x80), black = qRgb(0, 0, 0), blue = back.rgb();
    // The black T is the grey one moved by (4, 3): grey (7, 0) corresponds to black (11, 3). At
    // (4, 3) the grey stem lies underneath, so black there proves the drawing order.
    struct Case {
        int x, y;
        QRgb colour;
    } cases[] = {
        // grey T at (0, 0): bar x 0..6 (last point left out), serifs down to y 2, stem x 3..4 to
        // y 7, foot x 1..5 at y 8
        {0, 0, grey},
        {6, 0, grey},
        {7, 0, grey},
        {8, 0, blue},
        {0, 2, grey},
        {0, 3, blue},
        {3, 7, grey},
        {3, 8, grey},
        {3, 9, blue},
        {1, 8, grey},
        {0, 8, blue},
        {6, 8, blue},
        // black T at (4, 3), drawn over the grey one
        {4, 3, black},
        {10, 3, black},
        {11, 3, black},
        {11, 5, black},
        {11, 6, blue},
        {4, 4, black},
        {7, 10, black},
        {8, 10, black},
        {7, 11, black},
        {9, 11, black},
        {4, 11, blue},
        {10, 11, blue},
        {11, 11, blue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour, glyph.pixel(c.x, c.y)) << c.x << "," << c.y;
}

} // namespace
