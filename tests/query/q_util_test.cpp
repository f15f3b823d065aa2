/*
 * Checks how a tree of query conditions becomes the lines of a query by example, and how the tree
 * and those lines are stored. Most tests build a small tree, pass it through QbeTextBuilder::Build
 * and compare the whole result with a list made by Lines, to which a case gives only its non-empty
 * cells. Refused trees are checked for message, position and the absence of lines. The last tests
 * cover SaveQueryTree, which cuts texts to size, and SaveWatchQbe, which writes the lines to a
 * file in debug mode.
 */
#include "query/q_util.h"

#include "engine/error.h"
#include "platform/tempfile.h"

#include "query_fixture.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace query_test;

namespace {

const std::string P = "/daten/lit.dbf";

// The full line list of a query with the given number of example rows; cells maps a field to its
// cells, one per row; every other field has empty cells.
std::vector<std::string> Lines(size_t rows, const std::map<int, std::vector<std::string>>& cells)
{
    // A block is one heading, the example rows and an empty line, so the list has 1 + 32 * (rows +
    // 2) + 1 lines: 130 for two rows. Fields come in number order, whether they have conditions or
    // not.
    std::vector<std::string> lines{"Query"};
    for (int f = 0; f < 32; ++f) {
        lines.push_back(P + " | " + kNames[f] + " |");
        for (size_t r = 0; r < rows; ++r) {
            // at() throws if a case gives a field fewer cells than rows, so an incomplete
            // expectation cannot pass unnoticed. The cells bring their own spaces; an empty one
            // gives "|CHECK |".
            auto it = cells.find(f);
            lines.push_back("|CHECK " + (it == cells.end() ? std::string() : it->second.at(r)) + "|");
        }
        lines.emplace_back();
    }
    lines.push_back("EndQuery");
    return lines;
}

// Cells of `rows` rows where only row `at` holds `cell`.
std::vector<std::string> Only(size_t rows, size_t at, const std::string& cell)
{
    std::vector<std::string> v(rows);
    v[at] = cell;
    return v;
}

// Text literals have a space on both sides in a cell, whereas comparisons of numbers, such as "
// >1990", have only the leading one.
const std::string kFaust = " \"Faust\" ", kBerlin = " \"Berlin\" ";

// The keyword cells of a product of keyword boxes: row i*10+j holds the first form in keyword
// field i and the second in keyword field j (both in one cell when i == j).
std::map<int, std::vector<std::string>> TwoKeywords(const std::string& a, const std::string& b)
{
    std::map<int, std::vector<std::string>> cells;
    // All ten keyword fields get their hundred cells first, as the loops below write by index.
    for (int f = SCHLAGW; f <= SCHLAGW8; ++f)
        cells[f].resize(100);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            // The first form goes in before c is looked at. In row 12 the two forms land in
            // different fields, i = 1 and j = 2; in row 11 both indexes are 1, so c already holds
            // a and becomes "a,b".
            cells[SCHLAGW + i][i * 10 + j] = a;
            std::string& c = cells[SCHLAGW + j][i * 10 + j];
            c = c.empty() ? b : c + "," + b;
        }
    return cells;
}

} // namespace

TEST(QbeTextBuilder, WritesTheWorkedExampleAsTheQueryToolDoes)
{
    QbeTextBuilder builder;
    QbeTextResult result = builder.Build(WorkedExample(), P);
    ASSERT_TRUE(result.ok()) << result.error;
    const std::vector<std::string> head = {"Query",
                                           P + " | BEARB |",
                                           "|CHECK |",
                                           "|CHECK |",
                                           "",
                                           P + " | STATUS |",
                                           "|CHECK |",
                                           "|CHECK |",
                                           "",
                                           P + " | AUTOR |",
                                           "|CHECK  \"Mey\".. |",
                                           "|CHECK |",
                                           ""};
    // Fatal, because the comparison below copies head.size() lines from the front and would run
    // past a shorter result.
    ASSERT_GE(result.lines.size(), head.size());
    EXPECT_EQ(head, std::vector<std::string>(result.lines.begin(), result.lines.begin() + head.size()));
    EXPECT_EQ("|CHECK  \"Faust\" |", result.lines[4 * 4 + 2 + 1]);
    EXPECT_EQ("|CHECK  >1990|", result.lines[11 * 4 + 2]);
    EXPECT_EQ("|CHECK  \"Berlin\" |", result.lines[12 * 4 + 2 + 1]);
    EXPECT_EQ("EndQuery", result.lines.back());
    EXPECT_EQ(1u + 32 * 4 + 1, result.lines.size());
}

TEST(QbeTextBuilder, TurnsTreesIntoTheirExactLines)
{
    // The first text holds each character that could end a literal or a cell early. The second has
    // exactly 80 characters, the longest text allowed; the refusal test uses 81.
    std::string quoteText = "Er sagte \"Ja\" \\ Nein|CHECK", long80(80, 'x');
    struct Case {
        const char* name;
        // Boxes are given as column, row, field, comparison and text. Boxes of one column share an
        // example row, and each further column adds rows of its own. A box that may match in
        // several fields multiplies the rows: ten for a keyword, two for "contains" on a field
        // with a continuation, so two different keyword boxes give 100. Boxes after a gap are left
        // out unchecked, which is why "kein Jahr" in a year field raises no error there.
        QueryTree tree;
        std::vector<std::string> lines;
    } cases[] = {
        {"worked example", WorkedExample(),
         Lines(2, {{AUTOR, {" \"Mey\".. ", ""}},
                   {JAHR, {" >1990", ""}},
                   {TITEL, {"", kFaust}},
                   {ORT, {"", kBerlin}}})},
        {"contains on the author: its field, then its continuation, then the next column",
         WorkedExample(kContains),
         Lines(3, {{AUTOR, Only(3, 0, " ..\"Mey\".. ")},
                   {AUTOR1, Only(3, 1, " ..\"Mey\".. ")},
                   {JAHR, {" >1990", " >1990", ""}},
                   {TITEL, Only(3, 2, kFaust)},
                   {ORT, Only(3, 2, kBerlin)}})},
        {"one keyword box: ten rows, one keyword field each", Tree({{1, 1, SCHLAGW, kEqual, "A"}}),
         Lines(10, {{SCHLAGW, Only(10, 0, " \"A\" ")},
                    {SCHLAGW0, Only(10, 1, " \"A\" ")},
                    {SCHLAGW1, Only(10, 2, " \"A\" ")},
                    {SCHLAGW2, Only(10, 3, " \"A\" ")},
                    {SCHLAGW3, Only(10, 4, " \"A\" ")},
                    {SCHLAGW4, Only(10, 5, " \"A\" ")},
                    {SCHLAGW5, Only(10, 6, " \"A\" ")},
                    {SCHLAGW6, Only(10, 7, " \"A\" ")},
                    {SCHLAGW7, Only(10, 8, " \"A\" ")},
                    {SCHLAGW8, Only(10, 9, " \"A\" ")}})},
        {"a repeated keyword box adds no rows",
         Tree({{1, 1, SCHLAGW, kContains, "A"}, {1, 2, SCHLAGW, kContains, "A"}}),
         [] {
             std::map<int, std::vector<std::string>> cells;
             // Row k has its cell in keyword field k. A second, equal box would give 100 rows if
             // it were multiplied like a different one; here ten remain. "Contains" on a keyword
             // adds no continuation rows either.
             for (int k = 0; k < 10; ++k)
                 cells[SCHLAGW + k] = Only(10, k, " ..\"A\".. ");
             return Lines(10, cells);
         }()},
        {"a range on one field, and two text conditions on one field",
         Tree({{1, 1, JAHR, kBigger, "1990"},
               {1, 2, JAHR, kSmaller, "2000"},
               {2, 1, AUTOR, kEqual, "A"},
               {2, 2, AUTOR, kBegins, "B"}}),
         Lines(2, {{JAHR, {" >1990, <2000", ""}}, {AUTOR, {"", " \"A\" , \"B\".. "}}})},
        {"a column ends at its first empty box; one without a first box gives no row",
         Tree({{1, 1, AUTOR, kEqual, "A"},
               {1, 3, TITEL, kEqual, "T"},
               {2, 2, JAHR, kEqual, "kein Jahr"},
               {3, 1, BEARB, kEqual, "b"},
               {3, 2, STATUS, kSmaller, "s"},
               {3, 3, VERLAG, kBigger, "v"},
               {3, 4, ORT, kContains, "o"}}),
         Lines(2, {{AUTOR, {" \"A\" ", ""}},
                   {BEARB, {"", " \"b\" "}},
                   {STATUS, {"", " <\"s\" "}},
                   {VERLAG, {"", " >\"v\" "}},
                   {ORT, {"", " ..\"o\".. "}}})},
        {"an empty tree: blocks without rows", QueryTree{}, Lines(0, {})},
        {"two keyword boxes: every pair of keyword fields",
         Tree({{1, 1, SCHLAGW, kEqual, "A"}, {1, 2, SCHLAGW, kBegins, "B"}}),
         Lines(100, TwoKeywords(" \"A\" ", " \"B\".. "))},
        {"author and title contains: every pair of field and continuation",
         Tree({{1, 1, AUTOR, kContains, "X"}, {1, 2, TITEL, kContains, "Y"}}),
         Lines(4, {{AUTOR, {" ..\"X\".. ", " ..\"X\".. ", "", ""}},
                   {AUTOR1, {"", "", " ..\"X\".. ", " ..\"X\".. "}},
                   {TITEL, {" ..\"Y\".. ", "", " ..\"Y\".. ", ""}},
                   {TITEL1, {"", " ..\"Y\".. ", "", " ..\"Y\".. "}}})},
        {"quotes, backslashes and bars stay inside the literal", Tree({{1, 1, TITEL, kEqual, quoteText}}),
         Lines(1, {{TITEL, {" \"Er sagte \\\"Ja\\\" \\\\ Nein|CHECK\" "}}})},
        {"an 80-character text is kept whole", Tree({{1, 1, TITEL, kContains, long80}}),
         Lines(2, {{TITEL, {" ..\"" + long80 + "\".. ", ""}}, {TITEL1, {"", " ..\"" + long80 + "\".. "}}})},
        {"empty texts: bare quotes for text fields, nothing for numbers",
         Tree({{1, 1, TITEL, kEqual, ""}, {1, 2, JAHR, kSmaller, ""}}), Lines(1, {{TITEL, {" \"\" "}}})},
        {"numbers and dates without their outer spaces",
         Tree({{1, 1, JAHR, kBegins, " 1990 "},
               {1, 2, AM, kBigger, "1.2.1990"},
               {1, 3, AUFLAGE, kSmaller, "3"}}),
         Lines(1, {{JAHR, {"1990"}}, {AM, {" >1.2.1990"}}, {AUFLAGE, {" <3"}}})},
    };
    // Every case gets a new builder, so no result can depend on an earlier tree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QbeTextBuilder builder;
        QbeTextResult result = builder.Build(c.tree, P);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(c.lines, result.lines);
    }
}

TEST(QbeTextBuilder, ContainsAndKeywordBoxesGiveTwentyRowsInTheirOrder)
{
    QbeTextBuilder builder;
    QbeTextResult r = builder.Build(Tree({{1, 1, SCHLAGW, kEqual, "K"}, {1, 2, AUTOR, kContains, "X"}}), P);
    ASSERT_TRUE(r.ok());
    std::map<int, std::vector<std::string>> cells;
    // The keyword field changes with every row and the author field only after ten, although the
    // keyword box comes first in the column. Row 13 has "K" in SCHLAGW2 and "X" in AUTOR1.
    for (int k = 0; k < 20; ++k) {
        // The resize must come before the write by index; when the field turns up again it changes
        // nothing.
        cells[SCHLAGW + k % 10].resize(20);
        cells[SCHLAGW + k % 10][k] = " \"K\" ";
        cells[k < 10 ? AUTOR : AUTOR1].resize(20);
        cells[k < 10 ? AUTOR : AUTOR1][k] = " ..\"X\".. ";
    }
    EXPECT_EQ(Lines(20, cells), r.lines);
}

TEST(QbeTextBuilder, RefusesBoxesItCannotWriteAndNamesThem)
{
    struct Case {
        QueryTree tree;
        std::string path;
        // The place of the refused box, counted from 1. Both are 0 when the database path is at
        // fault and not a box.
        int column, row;
        // The message names column, condition and field. Numbers and dates are written without
        // quotes, so "<1990", "1990|CHECK" or "1990, 2000" would change the query and are refused,
        // as is a year of two digits. Line ends are refused in texts and in the path, because the
        // output is made of lines and "EndQuery" could become one of them.
        std::string error;
    } cases[] = {
        {Tree({{1, 1, TITEL, kContains, std::string(81, 'x')}}), P, 1, 1,
         "Spalte 1, Bedingung 1 (TITEL): Text länger als 80 Zeichen."},
        {Tree({{2, 1, AUTOR, kEqual, "a"}, {2, 3, JAHR, kEqual, "199x"}, {2, 2, ORT, kEqual, "o"}}), P, 2, 3,
         "Spalte 2, Bedingung 3 (JAHR): keine ganze Zahl."},
        {Tree({{1, 1, JAHR, kEqual, "<1990"}}), P, 1, 1, "Spalte 1, Bedingung 1 (JAHR): keine ganze Zahl."},
        {Tree({{1, 1, JAHR, kBigger, "1990|CHECK"}}), P, 1, 1,
         "Spalte 1, Bedingung 1 (JAHR): keine ganze Zahl."},
        {Tree({{1, 1, JAHR, kBigger, "1990, 2000"}}), P, 1, 1,
         "Spalte 1, Bedingung 1 (JAHR): keine ganze Zahl."},
        {Tree({{3, 1, AM, kEqual, "31.02.1990"}}), P, 3, 1,
         "Spalte 3, Bedingung 1 (AM): kein Datum (TT.MM.JJJJ)."},
        {Tree({{3, 1, AM, kEqual, "1.1.90"}}), P, 3, 1,
         "Spalte 3, Bedingung 1 (AM): kein Datum (TT.MM.JJJJ)."},
        {Tree({{1, 1, TITEL, kEqual, "a\r\nEndQuery"}}), P, 1, 1,
         "Spalte 1, Bedingung 1 (TITEL): Steuerzeichen im Text."},
        {[] {
             QueryTree t = Tree({{1, 1, TITEL, kEqual, "a"}});
             // Fields are numbered 0 to 31, so 32 is the first unknown one. The message then has
             // no field name to show.
             t.at(1, 1).Dbfieldname = "32";
             return t;
         }(),
         P, 1, 1, "Spalte 1, Bedingung 1: unbekanntes Feld."},
        {[] {
             QueryTree t = Tree({{1, 1, TITEL, kEqual, "a"}});
             // Only the comparison is unknown here, so the message can still name TITEL.
             t.at(1, 1).Querymode = static_cast<TQuerymode>(5);
             return t;
         }(),
         P, 1, 1, "Spalte 1, Bedingung 1 (TITEL): unbekannter Vergleich."},
        {Tree({{1, 1, TITEL, kEqual, "a"}}), "", 0, 0, "Keine Datenbank ausgewählt."},
        {Tree({{1, 1, TITEL, kEqual, "a"}}), "/x\nEndQuery", 0, 0, "Steuerzeichen im Datenbankpfad."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        QbeTextBuilder builder;
        QbeTextResult r = builder.Build(c.tree, c.path);
        EXPECT_EQ(c.error, r.error);
        EXPECT_EQ(c.column, r.column);
        EXPECT_EQ(c.row, r.row);
        // A refusal must leave no partial query that a caller could run.
        EXPECT_TRUE(r.lines.empty());
    }
}

TEST(QueryTreeModel, SavingKeepsBoxesWithHeadersCutToTheirSizes)
{
    QueryTree saved;
    // Old values in every entry make it visible afterwards which members the save replaced,
    // emptied or left alone.
    for (QueryTreeEntry& e : saved.entries)
        e = {"alt", "4", TQuerymode::qmbigger, "alt", 0x00112233, 0x00445566};
    QueryTree boxes;
    // Caption, field number and text are each longer than their limits of 80, 20 and 255
    // characters; the checks below expect exactly the cut lengths.
    boxes.at(1, 1) = {std::string(90, 'c'),  std::string(25, '1'), TQuerymode::qmcontains,
                      std::string(300, 't'), 0x00FF0000,           0x0000FFFF};
    // This box has a field and a text but no caption. The caption decides whether a box counts, so
    // none of this may reach the saved tree.
    boxes.at(2, 4) = {"", "7", TQuerymode::Qmequal, "ohne Kopf", 0, 0};
    SaveQueryTree(saved, boxes);

    const QueryTreeEntry& kept = saved.at(1, 1);
    EXPECT_EQ(std::string(80, 'c'), kept.caption);
    EXPECT_EQ(std::string(20, '1'), kept.Dbfieldname);
    EXPECT_EQ(TQuerymode::qmcontains, kept.Querymode);
    EXPECT_EQ(std::string(255, 't'), kept.text);
    EXPECT_EQ(0x00FF0000u, kept.colour);
    EXPECT_EQ(0x0000FFFFu, kept.fontColour);
    // Entries without a box lose caption and text but keep their old field, comparison and colour.
    // Entry 7, the box without a caption, is among them: it still has "4" and not "7".
    for (int i = 1; i < 12; ++i) {
        const QueryTreeEntry& e = saved.entries[i];
        EXPECT_EQ("", e.caption);
        EXPECT_EQ("", e.text);
        EXPECT_EQ("4", e.Dbfieldname);
        EXPECT_EQ(TQuerymode::qmbigger, e.Querymode);
        EXPECT_EQ(0x00112233u, e.colour);
    }
    // Entries lie column after column, four rows each, so column 2, row 4 is entry 7.
    EXPECT_EQ(&saved.entries[(2 - 1) * 4 + 4 - 1], &saved.at(2, 4));
}

TEST(QueryTreeModel, WatchFileIsWrittenOnlyInDebugModeWithCrLf)
{
    karto::test::TempDir dir;
    const std::string path = platform::PrivateTempDir(dir.path().string()) + "/watch.qbe";
    // Opened in binary, so the carriage returns reach the comparison unchanged.
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    SaveWatchQbe({"Query", "EndQuery"}, dir.path().string(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Each line ends in CR LF, the last one too, and an empty line is a CR LF alone.
    SaveWatchQbe({"Query", "a | B |", "", "EndQuery"}, dir.path().string(), 1);
    EXPECT_EQ("Query\r\na | B |\r\n\r\nEndQuery\r\n", read());
    // A slash at the end of the directory leads to the same file, and the shorter text replaces
    // the longer one completely.
    SaveWatchQbe({"Query", "EndQuery"}, dir.path().string() + "/", 1);
    EXPECT_EQ("Query\r\nEndQuery\r\n", read());
    // A directory that cannot be used is reported by an exception and not passed over.
    EXPECT_THROW(SaveWatchQbe({"Query"}, dir.file("fehlt/nicht/da"), 1), engine::Error);
}

TEST(QueryTreeModel, WatchFileNeverWritesThroughALinkPlantedInASharedTempDirectory)
{
    namespace fs = std::filesystem;
    karto::test::TempDir dir;
    const std::string shared = dir.file("tmp");
    fs::create_directory(shared);
    // Gives the directory the rights of a usual shared temp directory: everyone may write, and the
    // sticky bit limits who may remove entries.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string victim = dir.file("opfer.txt");
    karto::test::WriteFileBytes(victim, "bleibt");
    fs::create_symlink(victim, shared + "/watch.qbe");
    SaveWatchQbe({"Query"}, shared, 1); // into the user's own folder
    EXPECT_EQ("bleibt", karto::test::ReadFileBytes(victim));
    const std::string own = platform::PrivateTempDir(shared) + "/watch.qbe";
    EXPECT_EQ("Query\r\n", karto::test::ReadFileBytes(own));
    // The second part puts the link at the very place the function writes to. The file of the
    // first save has to go first, as a link cannot be created over an existing name.
    fs::remove(own);
    fs::create_symlink(victim, own);
    // A try block and not EXPECT_THROW, since the message with its path is checked as well.
    try {
        SaveWatchQbe({"Query"}, shared, 1);
        ADD_FAILURE() << "written through the link";
    } catch (const engine::Error& e) {
        EXPECT_EQ("Datei ist eine symbolische Verknüpfung: " + own, std::string(e.what()));
    }
    // The exception alone would not show that the target kept its content; a file could be emptied
    // on opening before the error is raised.
    EXPECT_EQ("bleibt", karto::test::ReadFileBytes(victim));
}
