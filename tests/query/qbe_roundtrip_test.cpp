// The query tree's text run by the engine's reader and evaluator over a few records.
#include "engine/qbe_exec.h"
#include "query/q_util.h"

#include "query_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace query_test;

namespace {

// A field's place in this list is its number, the one the Field enum and Dbfieldname use, so the
// list must keep the order of kNames.
std::vector<engine::QbeFieldInfo> LiteratureFields()
{
    std::vector<engine::QbeFieldInfo> fields;
    for (int f = 0; f < 32; ++f) {
        using K = engine::QbeFieldKind;
        K kind = f == JAHR || f == SONDERNR || f == AUFLAGE ? K::Integer
                 : f == AM                                  ? K::Date
                 : f == MEMO1                               ? K::Memo
                                                            : K::Text;
        fields.push_back({kNames[f], kind});
    }
    return fields;
}

// A literature record; BEARB holds its name.
struct Lit : engine::QbeRecord {
    // Keyed by field number; a field not set here reads as an empty string. The views handed out
    // point into this map, so it must not change during a match.
    std::map<int, std::string> text;
    std::optional<int64_t> jahr;
    std::optional<int32_t> am;

    std::string_view Text(int f) override
    {
        auto it = text.find(f);
        return it == text.end() ? std::string_view() : std::string_view(it->second);
    }
    // SONDERNR and AUFLAGE are integer fields too but hold no value in these records, so they read
    // as empty.
    std::optional<int64_t> Integer(int f) override { return f == JAHR ? jahr : std::nullopt; }
    std::optional<int32_t> Date(int) override { return am; }
    std::string_view Memo(int f) override { return Text(f); }
};

std::vector<Lit> Records()
{
    // The data provides the near misses: r2 and r6 have Meyer in the second author field only, r3
    // alone has a date, and r3, r5 and r6 have no year.
    std::vector<Lit> r(6);
    r[0].text = {{BEARB, "r1"},      {AUTOR, "Meyer, Hans"}, {TITEL, "Faust"},    {ORT, "Berlin"},
                 {SCHLAGW, "Drama"}, {SCHLAGW3, "Klassik"},  {SCHLAGW5, "Lyrik"}, {SCHLAGW8, "Oper"}};
    r[0].jahr = 1995;
    r[1].text = {{BEARB, "r2"},
                 {AUTOR, "Schulz"},
                 {AUTOR1, "Meyer, Eva"},
                 {TITEL, "Chemie"},
                 {TITEL1, "und Faust"},
                 {SCHLAGW0, "Klassik"},
                 {MEMO1, "Mit einem Vorwort von Goethe"}};
    r[1].jahr = 1985;
    // \xFC is u umlaut as a single byte; the escape ends there because l is no hex digit.
    r[2].text = {{BEARB, "r3"}, {AUTOR, "M\xFCller"}, {TITEL, "Er sagte \"Ja\" | nein"}, {SCHLAGW8, "Drama"}};
    // Dates are yyyymmdd numbers: 19900201 is what the box text 01.02.1990 has to match.
    r[2].am = 19900201;
    r[3].text = {
        {BEARB, "r4"}, {AUTOR, "Zweig"}, {TITEL, "a..b, c"}, {SCHLAGW, "Drama"}, {SCHLAGW1, "Klassik"}};
    r[3].jahr = 2001;
    r[4].text = {{BEARB, "r5"}, {AUTOR, "Meyer, Karl"}, {TITEL, "Chemie"}, {TITEL1, "Faust II"}};
    r[5].text = {{BEARB, "r6"}, {AUTOR, "Hans Sachs"}, {AUTOR1, "Meyer"}};
    return r;
}

// Goes the whole way from tree to hits: the builder writes the lines, the reader parses them again
// and the evaluator tests each record. A build error is reported but does not end the run, as
// EXPECT carries on.
std::set<std::string> Found(const QueryTree& tree)
{
    QbeTextBuilder builder;
    QbeTextResult built = builder.Build(tree, "/daten/lit.dbf");
    EXPECT_TRUE(built.ok()) << built.error;
    std::string text;
    for (const std::string& line : built.lines)
        text += line + "\r\n";
    engine::QbeQuery query = engine::ParseQbe(text);
    EXPECT_EQ("/daten/lit.dbf", query.table);
    engine::QbeEvaluator evaluator(query, LiteratureFields(), engine::QbeByteCompare);
    // The text must ask for all 32 columns in the answer, whichever fields carry conditions.
    EXPECT_EQ(32u, evaluator.AnswerFields().size());
    std::set<std::string> hits;
    for (Lit& rec : Records())
        if (evaluator.Matches(rec))
            hits.insert(rec.text[BEARB]);
    return hits;
}

using Hits = std::set<std::string>;

struct Case {
    const char* name;
    QueryTree tree;
    Hits hits;
};

void ExpectHits(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hits, Found(c.tree));
    }
}

} // namespace

TEST(QbeRoundTrip, EveryOperatorFindsItsRecords)
{
    // In the worked example r1 meets both columns: Meyer with 1995 above 1990, and Faust in
    // Berlin. Title smaller than D takes Chemie (r2, r5), but not "a..b, c", as a small a sorts
    // after D, nor r6, which has no title.
    ExpectHits({
        {"worked example", WorkedExample(), {"r1"}},
        {"begins ignores letter case, also of umlauts", Tree({{1, 1, AUTOR, kBegins, "m\xDC"}}), {"r3"}},
        {"equal counts letter case", Tree({{1, 1, TITEL, kEqual, "faust"}}), {}},
        {"smaller on text", Tree({{1, 1, TITEL, kSmaller, "D"}}), {"r2", "r5"}},
        {"greater on text", Tree({{1, 1, TITEL, kBigger, "F"}}), {"r1", "r4"}},
        {"smaller on the year leaves out empty years", Tree({{1, 1, JAHR, kSmaller, "1990"}}), {"r2"}},
        {"equal year", Tree({{1, 1, JAHR, kEqual, "2001"}}), {"r4"}},
        {"year range in one column",
         Tree({{1, 1, JAHR, kBigger, "1980"}, {1, 2, JAHR, kSmaller, "2000"}}),
         {"r1", "r2"}},
        {"date", Tree({{1, 1, AM, kEqual, "01.02.1990"}}), {"r3"}},
        {"memo contains", Tree({{1, 1, MEMO1, kContains, "goethe"}}), {"r2"}},
        {"columns are alternatives",
         Tree({{1, 1, JAHR, kEqual, "2001"}, {2, 1, AM, kBigger, "1.1.1990"}}),
         {"r3", "r4"}},
        {"one keyword in any keyword field", Tree({{1, 1, SCHLAGW, kEqual, "Klassik"}}), {"r1", "r2", "r4"}},
        {"author contains finds the continuation too",
         Tree({{1, 1, AUTOR, kContains, "meyer"}}),
         {"r1", "r2", "r5", "r6"}},
    });
}

TEST(QbeRoundTrip, SeveralKeywordAndContainsBoxesAreMetIndependently)
{
    // Boxes in one column must all hold, but each may be met by a different field. Drama and
    // Klassik find r1 (SCHLAGW, SCHLAGW3) and r4 (SCHLAGW, SCHLAGW1), not r2 or r3, which have one
    // of the two. Meyer and hans find r6 through AUTOR1 and AUTOR.
    ExpectHits({
        {"two keywords in two different keyword fields",
         Tree({{1, 1, SCHLAGW, kEqual, "Drama"}, {1, 2, SCHLAGW, kEqual, "Klassik"}}),
         {"r1", "r4"}},
        {"four keywords",
         Tree({{1, 1, SCHLAGW, kEqual, "Drama"},
               {1, 2, SCHLAGW, kEqual, "Klassik"},
               {1, 3, SCHLAGW, kEqual, "Lyrik"},
               {1, 4, SCHLAGW, kEqual, "Oper"}}),
         {"r1"}},
        {"author in either field and title in either field",
         Tree({{1, 1, AUTOR, kContains, "meyer"}, {1, 2, TITEL, kContains, "faust"}}),
         {"r1", "r2", "r5"}},
        {"two author texts, each in either author field",
         Tree({{1, 1, AUTOR, kContains, "meyer"}, {1, 2, AUTOR, kContains, "hans"}}),
         {"r1", "r6"}},
        {"contains with a keyword",
         Tree({{1, 1, SCHLAGW, kEqual, "Klassik"}, {1, 2, AUTOR, kContains, "meyer"}}),
         {"r1", "r2"}},
    });
}

TEST(QbeRoundTrip, TypedTextIsMatchedLiterallyNeverAsQuerySyntax)
{
    // The empty sets count as much as the hits, since text read as syntax could become a condition
    // that matches. r3's title has a quote, blank, bar and blank, but then an n, so the second
    // case finds nothing.
    ExpectHits({
        {"quotes and a bar", Tree({{1, 1, TITEL, kEqual, "Er sagte \"Ja\" | nein"}}), {"r3"}},
        {"a quote that would close the literal", Tree({{1, 1, TITEL, kContains, "\" | \""}}), {}},
        {"dots and a comma", Tree({{1, 1, TITEL, kContains, "..b, c"}}), {"r4"}},
        {"a comma is no second condition", Tree({{1, 1, TITEL, kEqual, "a..b, c"}}), {"r4"}},
        {"a bar and CHECK in the text", Tree({{1, 1, AUTOR, kEqual, "x|CHECK |"}}), {}},
        {"a trailing backslash", Tree({{1, 1, AUTOR, kBegins, "Zweig\\"}}), {}},
    });
}
