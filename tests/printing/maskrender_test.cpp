// The preview layout of records through a mask, measured on a canvas with fixed metrics (every
// character 10 pixels wide, lines 15 pixels high), and once on a real painter.
#include "printing/maskrender.h"

#include "printing/innerrec.h"
#include "printing/printmask.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kChar = 10;
constexpr int kLine = 15;
constexpr int kTop = 5 + kLine; // y of the first line

struct Drawn {
    int x, y;
    QString text;
    bool raw;
    bool underline;
    QColor colour;
};

// Stands in for a real drawing surface: it records each call instead of painting, and its text
// measures depend on the character count alone. Expected coordinates can therefore be worked out
// by hand; "abc" is 30 pixels wide whatever font is set.
class MeasuringCanvas final : public PreviewCanvas {
public:
    void SetFont(const QFont& f) override { font = f; }
    // Only the underline flag is kept. The first two style flags are dropped, so no test here can
    // check them.
    void SetStyle(bool, bool, bool u) override { underline = u; }
    void SetUnderline(bool u) override { underline = u; }
    void SetColour(const QColor& c) override { colour = c; }
    int TextWidth(const QString& t) override { return kChar * static_cast<int>(t.size()); }
    int TextHeight(const QString&) override { return kLine; }
    void DrawText(int x, int y, const QString& t, bool raw) override
    {
        // Underline and colour are copied at the moment of drawing, so a later style change does
        // not alter texts already recorded.
        texts.push_back({x, y, t, raw, underline, colour});
    }
    void DrawDashDotLine(int x1, int x2, int y) override { lines.push_back({x1, x2, y}); }

    QFont font;
    bool underline = false;
    // A default QColor is invalid and compares unequal to black, so a test that expects black on
    // the first text also proves that the renderer set it.
    QColor colour;
    std::vector<Drawn> texts;
    std::vector<std::array<int, 3>> lines;

    // The drawn texts without empty ones, as "x,y:text".
    std::vector<std::string> Placed() const
    {
        std::vector<std::string> out;
        for (const Drawn& d : texts)
            if (!d.text.isEmpty())
                out.push_back(std::to_string(d.x) + "," + std::to_string(d.y) + ":" + d.text.toStdString());
        return out;
    }
};

// DruckImmer is 1 so that an element prints without its condition mattering; the test of
// conditions clears it again.
MaskField Field(uint8_t t)
{
    MaskField f;
    f.Typ = t;
    f.Inhalt = MaskFieldCaption(t);
    f.DruckImmer = 1;
    return f;
}

// Field() first fills Inhalt with the caption of the type, so the text has to be assigned after
// that call.
MaskField Text(const QString& text, uint8_t opt4 = 0)
{
    MaskField f = Field(mfFixedText);
    f.Inhalt = text;
    f.Opt4 = opt4;
    return f;
}

RecordSlot Slot(const QString& title)
{
    RecordSlot s;
    s.Title = title;
    s.RecordNumber = 1;
    s.LastRecord = 1;
    return s;
}

// One rendering with its inputs and results. Set fields, rows, width or box first, then call Go()
// and read canvas, box and error.
struct Pass {
    std::vector<MaskField> fields;
    std::vector<RecordSlot> rows = {Slot(QStringLiteral("Titel"))};
    int width = 260; // right limit 220: 20 characters from x = 20

    MeasuringCanvas canvas;
    PreviewScrollBox box;
    QString error;
    tprintmask mask;
    TInnerrec records;

    // Copies the inputs into the mask and the records, renders them and returns the canvas. The
    // canvas is a member, so the reference is valid only while this Pass lives. Neither canvas nor
    // box is reset, so a second call would add to the texts of the first; use a new Pass for each
    // rendering.
    MeasuringCanvas& Go()
    {
        mask.MaskFont.setFamily(QStringLiteral("Times New Roman"));
        mask.MaskFont.setPointSize(7);
        // Mask fields and record slots count from 1, hence the shift by one from the vector index.
        // Both counts are narrowed to uint8_t, so more than 255 entries would wrap.
        for (size_t i = 0; i < fields.size(); ++i)
            mask.MaskFields[static_cast<int>(i) + 1] = fields[i];
        mask.MaskFieldCount = static_cast<uint8_t>(fields.size());
        for (size_t i = 0; i < rows.size(); ++i)
            records.Slots[static_cast<int>(i) + 1] = rows[i];
        records.SlotCount = static_cast<uint8_t>(rows.size());
        // Only Width is overwritten, so a Range set by a test beforehand reaches the renderer.
        box.Width = width;
        error = RenderMaskRecords(mask, records, canvas, box);
        return canvas;
    }
};

using Places = std::vector<std::string>;

// Has to build the same "x,y:text" form as MeasuringCanvas::Placed(), because the two are compared
// as strings.
std::string At(int x, int y, const char* text)
{
    return std::to_string(x) + "," + std::to_string(y) + ":" + text;
}

TEST(MaskRender, TextLayoutPlacesAndWrapsWords)
{
    struct Case {
        const char* name;
        std::vector<MaskField> fields;
        std::vector<RecordSlot> rows;
        Places expected;
    };
    const RecordSlot longTitle = Slot(QStringLiteral("aaaa bbbb cccc dddd eeee ffff"));
    const QString wide(30, QLatin1Char('w'));
    // With the default width a line runs from 20 to 220. In the first case "aaaa bbbb cccc dddd"
    // ends at 20 + 190 = 210, while adding " eeee" would reach 260, so the break falls before
    // "eeee". In the fourth, 16 characters end at 180 and "ghijklm" would reach 250, so the whole
    // field moves down.
    const std::vector<Case> cases = {
        {"wraps at a space, next line at x 20",
         {Field(mfTitle)},
         {longTitle},
         {At(20, kTop, "aaaa bbbb cccc dddd"), At(20, kTop + kLine, "eeee ffff")}},
        {"fixed text of spaces with Opt4 moves x by one space",
         {Text(QStringLiteral("   "), 1), Text(QStringLiteral("x"))},
         {Slot(QString())},
         {At(20, kTop, " "), At(30, kTop, "x")}},
        {"fixed text of spaces without Opt4 draws nothing",
         {Text(QStringLiteral("   ")), Text(QStringLiteral("x"))},
         {Slot(QString())},
         {At(20, kTop, "x")}},
        {"a field whose first word does not fit moves to the next line",
         {Text(QStringLiteral("0123456789abcdef")), Text(QStringLiteral("ghijklm nop"))},
         {Slot(QString())},
         {At(20, kTop, "0123456789abcdef"), At(20, kTop + kLine, "ghijklm nop")}},
        {"a word wider than the line is drawn whole on its own line and the layout ends",
         {Text(QStringLiteral("ab")), Text(wide), Text(QStringLiteral("cd"))},
         {Slot(QString())},
         {At(20, kTop, "ab"), At(20, kTop + kLine, wide.toLatin1().constData()),
          At(20, kTop + 2 * kLine, "cd")}},
        {"two records without line breaks run on one line",
         {Field(mfTitle)},
         {Slot(QStringLiteral("abc")), Slot(QStringLiteral("def"))},
         {At(20, kTop, "abc"), At(50, kTop, "def")}},
        {"page break: a line below, text two lines below",
         {Text(QStringLiteral("a")), Field(mfPageBreak), Text(QStringLiteral("b"))},
         {Slot(QString())},
         {At(20, kTop, "a"), At(20, kTop + 2 * kLine, "b")}},
        {"element types above 33 draw nothing",
         {Field(34), Text(QStringLiteral("a"))},
         {Slot(QString())},
         {At(20, kTop, "a")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass run;
        run.fields = c.fields;
        run.rows = c.rows;
        // Go() has to come before the check of error, which it fills.
        EXPECT_EQ(run.Go().Placed(), c.expected);
        EXPECT_TRUE(run.error.isEmpty());
    }
}

TEST(MaskRender, PageBreakDrawsDashDotLineAcrossTheBox)
{
    Pass run;
    run.fields = {Text(QStringLiteral("a")), Field(mfPageBreak)};
    // An assertion that ends the test, since the next line reads element 0.
    ASSERT_EQ(run.Go().lines.size(), 1u);
    // The line spans the text area, from 20 to 260 - 40 = 220, one line height below the "a" at y
    // 20.
    EXPECT_EQ(run.canvas.lines[0], (std::array<int, 3>{20, 220, kTop + kLine}));
}

TEST(MaskRender, RawMarksToggleTheSilverBackground)
{
    Pass run;
    // Each bar flips the state and is not drawn itself. The state carries over from field to
    // field: the second field starts plain, its bar switches raw on, and "c" is still raw although
    // it has no bar.
    run.fields = {Text(QStringLiteral("|raw|")), Text(QStringLiteral("plain a|b")),
                  Text(QStringLiteral("c"))};
    const auto& t = run.Go().texts;
    std::vector<std::pair<std::string, bool>> got;
    for (const Drawn& d : t)
        if (!d.text.isEmpty())
            got.emplace_back(d.text.toStdString(), d.raw);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"raw", true}, {"plain a", false}, {"b", true}, {"c", true}};
    EXPECT_EQ(got, expected);
}

TEST(MaskRender, UnderlineEndsBeforeTheAppendedSpace)
{
    MaskField f = Text(QStringLiteral("unter"), 1);
    f.Unter = 1;
    Pass run;
    run.fields = {f};
    const auto& t = run.Go().texts;
    // The count includes empty texts, so the word and its space must be exactly two draws. They
    // are separate because one draw has a single underline state.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, QStringLiteral("unter"));
    EXPECT_TRUE(t[0].underline);
    EXPECT_EQ(t[1].text, QStringLiteral(" "));
    EXPECT_FALSE(t[1].underline);
}

TEST(MaskRender, ColourStaysUntilAnElementSetsOne)
{
    MaskField red = Text(QStringLiteral("r"));
    red.Farbe = 10;
    MaskField keep = Text(QStringLiteral("k"));
    keep.Farbe = 0;
    MaskField navy = Text(QStringLiteral("n"));
    navy.Farbe = 5;
    Pass run;
    // The first element leaves Farbe at its default and is drawn black. Farbe 0 then keeps the red
    // of the element before it, and 5 switches to navy.
    run.fields = {Text(QStringLiteral("b")), red, keep, navy};
    const auto& t = run.Go().texts;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].colour, QColor(Qt::black));
    EXPECT_EQ(t[1].colour, QColor(255, 0, 0));
    EXPECT_EQ(t[2].colour, QColor(255, 0, 0));
    EXPECT_EQ(t[3].colour, QColor(0, 0, 128));
}

TEST(MaskRender, KeywordCombinationContinuesWithItsSecondPartAndAppendsTheSpaceOnce)
{
    MaskField combo = Field(mfKeywordCombo);
    combo.Inhalt = QStringLiteral("/");
    combo.Opt4 = 1;
    RecordSlot s = Slot(QString());
    for (int k = 1; k <= 7; ++k)
        s.Keywords[k] = QStringLiteral("k%1").arg(k);
    Pass run;
    // Wide enough that nothing wraps, so each x follows from text lengths alone.
    run.width = 1000;
    run.fields = {combo, Text(QStringLiteral("x"))};
    run.rows = {s};
    // The first part has five keywords of four characters each, separators included: 20 + 200 =
    // 220. "k6/ k7" adds 60, which puts the Opt4 space at 280 and "x" at 290. The space comes only
    // after the second part.
    const Places expected = {At(20, kTop, "k1/ k2/ k3/ k4/ k5/ "), At(220, kTop, "k6/ k7"),
                             At(280, kTop, " "), At(290, kTop, "x")};
    EXPECT_EQ(run.Go().Placed(), expected);
}

TEST(MaskRender, MemoKeepsOrFlowsItsLineBreaks)
{
    struct Case {
        const char* name;
        uint8_t opt1;
        int width;
        const char* memo;
        Places expected;
    };
    // The first memo line starts at x 20, continuation lines at 15. With limit 130, "aaaa bbbb"
    // ends at 110 but the whole memo would reach 160, so it breaks before "cccc". With limit 5
    // even the start is past the edge: nothing is drawn on the first line, then one character goes
    // on each line, so the loop still advances.
    const std::vector<Case> cases = {
        {"Opt1 set: a carriage return starts a line at x = line height",
         1,
         260,
         "ab\r\ncd",
         {At(20, kTop, "ab"), At(kLine, kTop + kLine, "cd")}},
        {"Opt1 clear: one running text", 0, 260, "ab\r\ncd", {At(20, kTop, "ab cd")}},
        {"a long memo breaks at its last space",
         0,
         170, // right limit 130
         "aaaa bbbb cccc",
         {At(20, kTop, "aaaa bbbb"), At(kLine, kTop + kLine, "cccc")}},
        {"a box narrower than one character still ends",
         0,
         45, // right limit 5
         "abc",
         {At(kLine, kTop + kLine, "a"), At(kLine, kTop + 2 * kLine, "b"), At(kLine, kTop + 3 * kLine, "c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaskField memo = Field(mfMemo);
        memo.Opt1 = c.opt1;
        RecordSlot s = Slot(QString());
        s.MemoPreview = QString::fromLatin1(c.memo);
        Pass run;
        run.width = c.width;
        run.fields = {memo};
        run.rows = {s};
        EXPECT_EQ(run.Go().Placed(), c.expected);
    }
}

TEST(MaskRender, UnconvertibleConditionStopsThePassAndIsReturned)
{
    MaskField conditional = Text(QStringLiteral("never"));
    conditional.DruckImmer = 0;
    conditional.DruckPrefix = 1;
    // The comparison value below is no date, so evaluating this condition fails instead of
    // yielding true or false.
    conditional.DruckFeld = 27; // "Aufgenommen am"
    conditional.DruckWert = QStringLiteral("kein Datum");
    Pass run;
    run.fields = {Text(QStringLiteral("a")), conditional, Text(QStringLiteral("b"))};
    // What was drawn before the failure stays, and "b" after it is not reached. The returned
    // message quotes the value that could not be converted.
    EXPECT_EQ(run.Go().Placed(), (Places{At(20, kTop, "a")}));
    EXPECT_TRUE(run.error.contains(QStringLiteral("kein Datum")));
}

TEST(MaskRender, ScrollRangeGrowsWithTheLines)
{
    Pass run;
    run.fields = {};
    run.box.Range = 10;
    run.Go();
    // The starting value is kept and added to: 10 + 15 + 2 = 27.
    EXPECT_EQ(run.box.Range, 10 + kLine + 2) << "an empty mask still extends the range once";

    Pass lines;
    for (int i = 0; i < 20; ++i) {
        lines.fields.push_back(Text(QStringLiteral("x")));
        lines.fields.push_back(Field(mfLineBreak));
    }
    lines.Go();
    // Twenty line breaks from y 20 reach 20 + 300 = 320. Only a lower bound is checked, so the
    // exact step of growth stays open.
    EXPECT_GE(lines.box.Range, kTop + 20 * kLine);
}

TEST(MaskRender, PainterDrawsRawTextOnSilver)
{
    tprintmask mask;
    mask.MaskFields[1] = Text(QStringLiteral("|XXXXXXXX|"));
    mask.MaskFieldCount = 1;
    TInnerrec records;
    records.Slots[1] = Slot(QString());
    records.SlotCount = 1;
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    PreviewScrollBox box{300, 100};
    {
        QPainter painter(&image);
        EXPECT_TRUE(mask.RenderRecords(painter, box, records).isEmpty());
    }
    int silver = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            silver += c == QColor(192, 192, 192);
            dark += c.lightness() < 64;
        }
    EXPECT_GT(silver, 50);
    EXPECT_GT(dark, 10);
}

} // namespace
