// The printer layout of records on pages, measured on a canvas with fixed metrics (every character
// 10 units = 1 mm wide, lines 40 units high): line and page breaks, wrapping at the right margin,
// words too wide for a line, the memo rules, styles and colours.
#include "printing/printerwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fixed width per character makes each expected x a matter of counting: a text of 177 characters
// measures 1770 units, so one put at 150 ends at 1920.
constexpr int kChar = 10;
constexpr int kLine = 40;

// A text as it was put, with the page, style and colour in force at that moment. The canvas
// changes its state from field to field, so the values are copied here and not looked up
// afterwards.
struct Put {
    int page, x, y;
    QString text;
    bool bold, underline;
    QColor colour;
};

// Stands in for the printer's canvas: it answers measurements from the two constants and records
// puts instead of drawing. The recorded state is public, so tests read it after the layout has
// finished.
class MeasuringPage final : public PageCanvas {
public:
    MeasuringPage(int widthMm, int heightMm) : width_(widthMm), height_(heightMm) {}
    void SetFont(const QString& f, int h) override
    {
        family = f;
        height = h;
    }
    void SetStyle(bool b, bool, bool u) override
    {
        // Italic is not recorded, so no test on this canvas can tell whether a field was italic.
        bold = b;
        underline = u;
    }
    void SetUnderline(bool u) override { underline = u; }
    void SetColour(const QColor& c) override { colour = c; }
    int TextWidth(const QString& t) override { return kChar * static_cast<int>(t.size()); }
    int TextHeight(const QString&) override { return kLine; }
    void DrawText(int x, int y, const QString& t) override
    {
        // Empty texts are dropped so that Placed() lists visible output and the expected lists
        // need no entry for them.
        if (!t.isEmpty())
            puts.push_back({page, x, y, t, bold, underline, colour});
    }
    void NewPage() override { ++page; }
    int PrintableWidthMm() const override { return width_; }
    int PrintableHeightMm() const override { return height_; }

    // "page:x,y:text" of every text put.
    std::vector<std::string> Placed() const
    {
        std::vector<std::string> out;
        for (const Put& p : puts)
            out.push_back(std::to_string(p.page) + ":" + std::to_string(p.x) + "," + std::to_string(p.y) +
                          ":" + p.text.toStdString());
        return out;
    }

    QString family;
    int height = 0;
    bool bold = false, underline = false;
    QColor colour;
    // Counts from 1 and moves only in NewPage(), so a mask that starts with a page break puts its
    // first text on page 2.
    int page = 1;
    std::vector<Put> puts;

private:
    int width_, height_;
};

// Builds the same string as Placed() does for a put. The two formats must stay alike, because the
// tests compare them as plain strings.
std::string At(int page, int x, int y, const std::string& text)
{
    return std::to_string(page) + ":" + std::to_string(x) + "," + std::to_string(y) + ":" + text;
}

// A field that prints unconditionally: DruckImmer is set here, and tests of conditions clear it
// again.
MaskField Field(uint8_t t)
{
    MaskField f;
    f.Typ = t;
    f.Inhalt = MaskFieldCaption(t);
    f.DruckImmer = 1;
    return f;
}

// A fixed text carries its wording in Inhalt, so the caption that Field() put there is replaced.
MaskField Text(const QString& text, uint8_t opt4 = 0)
{
    MaskField f = Field(mfFixedText);
    f.Inhalt = text;
    f.Opt4 = opt4;
    return f;
}

QString Repeat(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

// One layout run with its defaults. The margins are given as left, right, top, bottom in mm, so
// the first text lands at x 150 and y 200.
struct Job {
    std::vector<MaskField> fields;
    PageMargins margins{15, 10, 20, 10};
    int widthMm = 203, heightMm = 287;
    int records = 1;
    PrintRecord record;

    // Lays out the records and returns the canvas with everything that was put. SetUpPage() comes
    // before the first record because it sets the starting position and the page bottom.
    MeasuringPage Go()
    {
        MeasuringPage page(widthMm, heightMm);
        PrintJobMask mask;
        mask.FontName = QStringLiteral("Arial");
        mask.FontSize = 10;
        mask.Fields = fields;
        PrinterLayout layout(page, mask, margins);
        layout.SetUpPage();
        for (int i = 0; i < records; ++i) {
            PrintRecord r = record;
            // The same record is printed again each time with a running number from 1, which is
            // what the record counter field and the conditions on it see.
            r.RecordNumber = i + 1;
            layout.PrintRecord(r);
        }
        return page;
    }
};

// The expected heights match the point size in millimetres rounded up to a whole millimetre: 12
// points are 4.23 mm, so 5 mm or 50 units, and 9 points are 3.18 mm, so 40 units.
TEST(PrinterLayout, SetUpTakesFontPageAndMargins)
{
    const struct {
        int points, height;
    } heights[] = {{10, 40}, {12, 50}, {9, 40}, {8, 30}, {24, 90}};
    for (const auto& h : heights)
        EXPECT_EQ(PrinterFontHeight(h.points), h.height) << h.points;

    MeasuringPage page(203, 287);
    PrintJobMask mask;
    mask.FontName = QStringLiteral("Times New Roman");
    mask.FontSize = 12;
    PrinterLayout layout(page, mask, {15, 10, 20, 10});
    layout.SetUpPage();
    EXPECT_EQ(page.family, QStringLiteral("Times New Roman"));
    EXPECT_EQ(page.height, 50);
    EXPECT_EQ(layout.PageWidth, 2030);
    // The bottom margin is already taken off here, while PageWidth above is still the full width
    // without the right margin.
    EXPECT_EQ(layout.PageBottom, 2870 - 100);
    EXPECT_EQ(layout.PrintX, 150);
    EXPECT_EQ(layout.PrintY, 200);
}

TEST(PrinterLayout, PlacesAndWrapsTextBetweenTheMargins)
{
    // Left margin 15 mm, right 10 mm on 203 mm: lines run from 150 to 1930 units (178 characters).
    struct Case {
        const char* name;
        std::vector<MaskField> fields;
        std::vector<std::string> expected;
    };
    // Worked numbers: 170 characters end at 150 + 1700 = 1850, which leaves 80 units. "bc de"
    // takes 50 of them, " fghij" would need 60 more, so "fghij" wraps and its separating space is
    // not put.
    const std::vector<Case> cases = {
        {"text ending at the limit stays on the line",
         {Text(Repeat('a', 177)), Text(QStringLiteral("b"))},
         {At(1, 150, 200, std::string(177, 'a')), At(1, 1920, 200, "b")}},
        {"a field whose first word does not fit moves to the next line whole",
         {Text(Repeat('a', 178)), Text(QStringLiteral("bc de"))},
         {At(1, 150, 200, std::string(178, 'a')), At(1, 150, 240, "bc de")}},
        {"otherwise the line is filled word by word",
         {Text(Repeat('a', 170)), Text(QStringLiteral("bc de fghij"))},
         {At(1, 150, 200, std::string(170, 'a')), At(1, 1850, 200, "bc de"), At(1, 150, 240, "fghij")}},
        {"a word longer than the line goes on a line of its own and the text goes on",
         {Text(QStringLiteral("ab ") + Repeat('w', 200) + QStringLiteral(" cd"))},
         {At(1, 150, 200, "ab"), At(1, 150, 240, std::string(200, 'w')), At(1, 150, 280, "cd")}},
        {"Opt4 appends a space, not after a text of one space",
         {Text(QStringLiteral("ab"), 1), Text(QStringLiteral("  "), 1), Text(QStringLiteral("c"))},
         {At(1, 150, 200, "ab"), At(1, 170, 200, " "), At(1, 180, 200, " "), At(1, 190, 200, "c")}},
        {"a line break starts the next line at the left margin",
         {Text(QStringLiteral("a")), Field(mfLineBreak), Text(QStringLiteral("b"))},
         {At(1, 150, 200, "a"), At(1, 150, 240, "b")}},
        {"a page break starts a new page at the top margin, also on a fresh page",
         {Field(mfPageBreak), Text(QStringLiteral("a")), Field(mfPageBreak), Field(mfPageBreak),
          Text(QStringLiteral("b"))},
         {At(2, 150, 200, "a"), At(4, 150, 200, "b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.fields = c.fields;
        EXPECT_EQ(job.Go().Placed(), c.expected);
    }
}

TEST(PrinterLayout, BreaksPagesAtTheBottomMargin)
{
    // 50 mm high with 10 mm top and bottom margin: lines at 100..360, the line at 400 would reach
    // below 400 (the bottom), so the eighth line starts page 2 at the top margin.
    Job job;
    job.heightMm = 50;
    job.margins = {10, 10, 10, 10};
    job.fields = {Field(mfRecordCounter), Field(mfLineBreak)};
    job.records = 9;
    const MeasuringPage page = job.Go();
    ASSERT_EQ(page.puts.size(), 9u);
    // The bottom lies at 500 - 100 = 400 units. The seventh line starts at 340 and ends at 380; an
    // eighth would end at 420, so it moves to page 2.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(page.Placed()[i], At(1, 100, 100 + kLine * i, std::to_string(i + 1)));
    EXPECT_EQ(page.Placed()[7], At(2, 100, 100, "8"));
    EXPECT_EQ(page.Placed()[8], At(2, 100, 140, "9"));
}

// A line that cannot fit must still be put after at most one page change. A layout that kept
// asking for a page with enough room would never return.
TEST(PrinterLayout, LineTallerThanThePageStillEnds)
{
    Job job;
    job.heightMm = 5; // 50 units: no line fits below a 20 mm top margin
    // The third value is the top margin, so printing starts at 20 units and a line ends at 60,
    // below the page bottom at 50.
    job.margins = {0, 0, 2, 0};
    job.fields = {Text(QStringLiteral("a")), Field(mfLineBreak), Text(QStringLiteral("b")),
                  Field(mfLineBreak)};
    job.records = 3;
    const MeasuringPage page = job.Go();
    // Three records with two texts each: nothing is lost although no line fits.
    EXPECT_EQ(page.puts.size(), 6u);
    // The first page plus at most one new page for each of the six lines.
    EXPECT_LE(page.page, 7);
}

TEST(PrinterLayout, MemoKeepsOrFlowsItsLineBreaks)
{
    struct Case {
        const char* name;
        uint8_t opt1;
        QString memo;
        std::vector<std::string> expected;
    };
    // In the third case 100 + 1 + 100 characters exceed the 178 of a line, so the memo breaks at
    // the space, which is not put. In the last case the cut falls after 177 characters, one fewer
    // than a fixed text may fill, and the remaining 23 follow on the next line.
    const std::vector<Case> cases = {
        {"Opt1 set keeps the line breaks",
         1,
         QStringLiteral("eins\r\nzwei"),
         {At(1, 150, 200, "eins"), At(1, 150, 240, "zwei")}},
        {"Opt1 clear flows as one paragraph",
         0,
         QStringLiteral("eins\r\nzwei"),
         {At(1, 150, 200, "eins zwei")}},
        {"a long memo breaks before its last space",
         0,
         Repeat('m', 100) + QStringLiteral(" ") + Repeat('n', 100),
         {At(1, 150, 200, std::string(100, 'm')), At(1, 150, 240, std::string(100, 'n'))}},
        {"a word wider than the line is cut inside",
         0,
         Repeat('w', 200),
         {At(1, 150, 200, std::string(177, 'w')), At(1, 150, 240, std::string(23, 'w'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaskField memo = Field(mfMemo);
        memo.Opt1 = c.opt1;
        Job job;
        job.fields = {memo};
        job.record.MemoText = c.memo;
        // The size goes with the text; for these plain ASCII memos characters and bytes are the
        // same number.
        job.record.MemoSize = static_cast<int32_t>(c.memo.size());
        EXPECT_EQ(job.Go().Placed(), c.expected);
    }
}

TEST(PrinterLayout, StylesAndColoursPerField)
{
    MaskField bold = Text(QStringLiteral("fett"));
    bold.Fett = 1;
    bold.Farbe = 10;
    MaskField keep = Text(QStringLiteral("gleich"));
    // Colour 0 keeps the colour of the field before, whereas bold and underline start afresh with
    // each field. So this text is red but not bold.
    keep.Farbe = 0;
    keep.Unter = 1;
    MaskField plain = Text(QStringLiteral("schlicht"));
    plain.Farbe = 13;
    Job job;
    job.fields = {bold, keep, plain};
    const MeasuringPage page = job.Go();
    ASSERT_EQ(page.puts.size(), 3u);
    EXPECT_TRUE(page.puts[0].bold);
    EXPECT_EQ(page.puts[0].colour, QColor(255, 0, 0));
    EXPECT_FALSE(page.puts[1].bold);
    EXPECT_TRUE(page.puts[1].underline);
    EXPECT_EQ(page.puts[1].colour, QColor(255, 0, 0));
    EXPECT_FALSE(page.puts[2].underline);
    EXPECT_EQ(page.puts[2].colour, QColor(0, 0, 255));
}

TEST(PrinterLayout, RecordsRunOnAndFieldsFollowTheirConditions)
{
    MaskField lastOnly = Text(QStringLiteral("Ende"));
    // With DruckImmer cleared the field depends on its condition, here the record counter against
    // "2". It holds for the second record and not for the first.
    lastOnly.DruckImmer = 0;
    lastOnly.DruckPrefix = 1;
    lastOnly.DruckFeld = 30; // record counter
    lastOnly.DruckBed = 0;
    lastOnly.DruckWert = QStringLiteral("2");
    Job job;
    // The mask has no line break, so record 2 goes on where record 1 stopped: "1", ";" and a space
    // take 30 units and "2" starts at 180.
    job.fields = {Field(mfRecordCounter), Text(QStringLiteral(";"), 1), lastOnly};
    job.records = 2;
    EXPECT_EQ(job.Go().Placed(),
              (std::vector<std::string>{At(1, 150, 200, "1"), At(1, 160, 200, ";"), At(1, 170, 200, " "),
                                        At(1, 180, 200, "2"), At(1, 190, 200, ";"), At(1, 200, 200, " "),
                                        At(1, 210, 200, "Ende")}));
}

TEST(PrinterLayout, MarginsMustLeaveRoom)
{
    const struct {
        PageMargins m;
        bool room;
    } cases[] = {
        {{10, 10, 10, 10}, true},  {{100, 100, 10, 10}, false}, {{100, 99, 10, 10}, true},
        {{0, 0, 150, 150}, false}, {{-1, 0, 0, 0}, false},
    };
    // The margins must leave at least 1 mm in both directions: 100 + 100 on 200 mm leaves nothing,
    // 100 + 99 is enough, and 150 + 150 exceeds the height of 297. A negative margin is refused
    // too.
    for (const auto& c : cases)
        EXPECT_EQ(MarginsLeaveRoom(c.m, 200, 297), c.room) << c.m.Left << " " << c.m.Right << " " << c.m.Top;
    EXPECT_TRUE(NoPrintableAreaMessage(QStringLiteral("A4"), 200, 287).contains(QStringLiteral("A4")));
}

} // namespace
