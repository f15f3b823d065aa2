/*
 * Checks how a parsed QBE query is bound to a field list and then decides single records, with no
 * table file involved. Query builds the text, ParseQbe reads it, and QbeEvaluator binds the result
 * to Fields() and asks a Rec for its values through the QbeRecord interface. Accepted queries are
 * judged by what Matches returns, refused ones by the message BindError catches. Rec also counts
 * memo reads, so a test can see what was fetched as well as what was decided.
 */
#include "engine/error.h"
#include "engine/qbe_exec.h"

#include <gtest/gtest.h>

namespace {

// A table of six fields: NAME, NAME2 (text), N (integer), D (date), M (memo), X (logical).
enum { kName, kName2, kN, kD, kM, kX };

// The position in this list is the field index that the evaluator passes to Rec and reports from
// AnswerFields, so the order must stay that of the enum above.
std::vector<engine::QbeFieldInfo> Fields()
{
    using K = engine::QbeFieldKind;
    return {{"NAME", K::Text}, {"NAME2", K::Text}, {"N", K::Integer},
            {"D", K::Date},    {"M", K::Memo},     {"X", K::Other}};
}

// Text and Memo return views into the record's own strings, so a Rec has to stay alive and
// unchanged while such a view is in use.
struct Rec : engine::QbeRecord {
    std::string name, name2, memo;
    std::optional<int64_t> n;
    std::optional<int32_t> d;
    int memoReads = 0;

    // Two fields are of kind Text, so the index matters here; the other getters ignore it because
    // the list holds one field of each of their kinds.
    std::string_view Text(int f) override { return f == kName ? name : name2; }
    std::optional<int64_t> Integer(int) override { return n; }
    std::optional<int32_t> Date(int) override { return d; }
    std::string_view Memo(int) override
    {
        ++memoReads;
        return memo;
    }
};

Rec Named(std::string name)
{
    Rec r;
    r.name = std::move(name);
    return r;
}

// A query of the given blocks: field name and its cells, one per example row.
std::string Query(const std::vector<std::pair<std::string, std::vector<std::string>>>& blocks)
{
    std::string text = "Query\r\n";
    for (const auto& [field, cells] : blocks) {
        text += "T.dbf | " + field + " |\r\n";
        // Cells at the same position in their blocks form one example row, so blocks given
        // together need equally many cells; the parser refuses unequal counts.
        for (const std::string& cell : cells)
            text += "|CHECK " + cell + "|\r\n";
        text += "\r\n";
    }
    return text + "EndQuery\r\n";
}

// Parsing and binding share the try block, so an error of either one is returned as text. The
// fallback word means that both went through.
std::string BindError(const std::string& text)
{
    try {
        engine::QbeEvaluator ev(engine::ParseQbe(text), Fields(), {});
    } catch (const engine::Error& e) {
        return e.what();
    }
    return "(angenommen)";
}

} // namespace

TEST(QbeEvaluator, DecidesEachOperatorOnItsFieldKind)
{
    struct Case {
        const char* field;
        const char* cell;
        Rec rec;
        bool expected;
        // Left out by nearly all cases; the one that sets it expects an empty N to satisfy <1,
        // since the field then counts as 0.
        bool blankAsZero = false;
    };
    auto memo = [](std::string m) {
        Rec r;
        r.memo = std::move(m);
        return r;
    };
    auto number = [](std::optional<int64_t> n) {
        Rec r;
        r.n = n;
        return r;
    };
    auto date = [](std::optional<int32_t> d) {
        Rec r;
        r.d = d;
        return r;
    };
    // Conditions within a cell must all hold and the bounds are exclusive: >1990, <2000 takes 1995
    // but not 2000. Some string literals are split after a hex escape because a following B or E
    // would be read as another hex digit. The bytes D7 and F7 differ by 0x20 just as a letter pair
    // would, yet they must not match.
    const Case cases[] = {
        // equal: exact, letter case counts, trailing blanks do not.
        {"NAME", " \"Faust\" ", Named("Faust"), true},
        {"NAME", " \"Faust\" ", Named("Faust     "), true},
        {"NAME", " \"Faust  \" ", Named("Faust"), true},
        {"NAME", " \"Faust\" ", Named("faust"), false},
        {"NAME", " \"Faust\" ", Named("Faust II"), false},
        {"NAME", " \"\" ", Named("   "), true},
        {"NAME", " \"\" ", Named("a"), false},
        {"NAME", R"( "a\"b\\" )", Named("a\"b\\"), true},
        // smaller / greater: by the comparator; blank fields are in no range.
        {"NAME", " <\"M\" ", Named("Anna"), true},
        {"NAME", " <\"M\" ", Named("M"), false},
        {"NAME", " <\"M\" ", Named(""), false},
        {"NAME", " >\"M\" ", Named("Zoe"), true},
        {"NAME", " >\"\" ", Named("a"), true},
        {"NAME", " >\"\" ", Named(""), false},
        {"NAME", " >\"a\" , <\"c\" ", Named("b"), true},
        {"NAME", " >\"a\" , <\"c\" ", Named("c"), false},
        // begins / contains: letter case ignored by the Windows character set.
        {"NAME", " \"mey\".. ", Named("Meyer"), true},
        {"NAME", " \"mey\".. ", Named("Mayer"), false},
        {"NAME", " \"mey\".. ", Named("Me"), false},
        {"NAME", " \"\".. ", Named(""), true},
        {"NAME",
         " ..\"\xDC"
         "BER\".. ",
         Named("Einf\xFChrung \xFC"
               "ber B\xFC"
               "cher"),
         true},
        {"NAME", " ..\"\x8A\".. ", Named("\x9A"), true},
        {"NAME", " ..\"\xD7\".. ", Named("\xF7"), false},
        {"NAME", " ..\"mey\".. ", Named("von Meyenburg"), true},
        {"NAME", " ..\"mey\".. ", Named(""), false},
        {"NAME", " ..\"a b\".. ", Named("xA Bx"), true},
        {"NAME", " ..\"a|b\".. ", Named("a|b"), true},
        // memo: the same rules on the memo text.
        {"M", " ..\"wichtig\".. ", memo("Sehr WICHTIG!"), true},
        {"M", " ..\"wichtig\".. ", memo(""), false},
        {"M", " \"x\" ", memo("x"), true},
        // numbers and dates: by value; an empty field never matches, unless counted as zero.
        {"N", "1990", number(1990), true},
        {"N", "1990", number(1991), false},
        {"N", "1990", number(std::nullopt), false},
        {"N", " <1990", number(1989), true},
        {"N", " <1990", number(std::nullopt), false},
        {"N", " <1", number(std::nullopt), true, true},
        {"N", " >1990, <2000", number(1995), true},
        {"N", " >1990, <2000", number(2000), false},
        {"D", "1.2.1990", date(19900201), true},
        {"D", " >31.12.1989", date(19900101), true},
        {"D", " >31.12.1989", date(19891231), false},
        {"D", " <1.1.2000", date(std::nullopt), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " |CHECK" + c.cell + "|");
        // No comparator is passed, so the < and > cases on text run on the evaluator's default
        // order.
        engine::QbeEvaluator ev(engine::ParseQbe(Query({{c.field, {c.cell}}})), Fields(), {}, c.blankAsZero);
        // The getters of Rec are not const, while the cases are, so each match works on a copy.
        Rec rec = c.rec;
        EXPECT_EQ(c.expected, ev.Matches(rec));
    }
}

TEST(QbeEvaluator, ComparesThroughTheGivenCollation)
{
    std::vector<std::pair<std::string, std::string>> asked;
    // Swapping the operands turns the order round: for "c" against "b" it returns
    // "b".compare("c"), which is negative, so "c" counts as smaller. The plain order would give
    // the opposite result for both records. The pairs are stored as strings because the views may
    // end with the call.
    auto reversed = [&](std::string_view a, std::string_view b) {
        asked.emplace_back(a, b);
        return b.compare(a);
    };
    engine::QbeEvaluator ev(engine::ParseQbe(Query({{"NAME", {" <\"b\" "}}})), Fields(), reversed);
    Rec c = Named("c   "), a = Named("a");
    EXPECT_TRUE(ev.Matches(c));
    EXPECT_FALSE(ev.Matches(a));
    // The field value comes first and without its trailing blanks ("c   " arrives as "c"), the
    // query's value second, and each match asks once.
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"c", "b"}, {"a", "b"}}), asked);
}

TEST(QbeEvaluator, RowsAreAlternativesAndTheirCellsMustAllHold)
{
    // Row 1: NAME "A" and N 1; row 2: NAME "B"; row 3: NAME2 begins with "x" and N > 5.
    engine::QbeEvaluator ev(engine::ParseQbe(Query({{"NAME", {" \"A\" ", " \"B\" ", ""}},
                                                    {"NAME2", {"", "", " \"x\".. "}},
                                                    {"N", {"1", "", " >5"}}})),
                            Fields(), {});
    // Record B passes with an empty N because row 2 leaves that cell blank. C/Xy shows the bound
    // of row 3: 6 is greater than 5, 5 is not.
    struct Case {
        const char* name;
        const char* name2;
        std::optional<int64_t> n;
        bool expected;
    } cases[] = {
        {"A", "", 1, true},   {"A", "", 2, false},   {"B", "", std::nullopt, true}, {"C", "", 1, false},
        {"C", "Xy", 6, true}, {"C", "Xy", 5, false}, {"C", "yX", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.name2);
        Rec rec = Named(c.name);
        rec.name2 = c.name2;
        rec.n = c.n;
        EXPECT_EQ(c.expected, ev.Matches(rec));
    }
    // A field belongs to the answer because it has a block, even where its cells are empty in some
    // rows.
    EXPECT_EQ((std::vector<int>{kName, kName2, kN}), ev.AnswerFields());
}

TEST(QbeEvaluator, ReadsTheMemoOnlyWhenItDecidesAndThenOnce)
{
    // Both rows need the memo, but only after their number condition held.
    engine::QbeEvaluator ev(
        engine::ParseQbe(Query({{"M", {" ..\"a\".. ", " ..\"b\".. "}}, {"N", {" >5", " >5"}}})), Fields(),
        {});
    // N is 1, so >5 fails in both rows and the memo cannot change the outcome, although its block
    // stands first in the query.
    Rec low;
    low.n = 1;
    low.memo = "ab";
    EXPECT_FALSE(ev.Matches(low));
    EXPECT_EQ(0, low.memoReads);
    // The copy takes over a read count of 0, as just checked, so the count below belongs to this
    // record alone.
    Rec high = low;
    high.n = 9;
    // Row 1 looks for "a" and fails, row 2 finds "b". Both look at the memo, so a single read
    // means that the text is kept from one row to the next.
    high.memo = "xb";
    EXPECT_TRUE(ev.Matches(high));
    EXPECT_EQ(1, high.memoReads);
}

TEST(QbeEvaluator, RefusesFieldsAndConditionsTheTableCannotAnswer)
{
    struct Case {
        const char* field;
        const char* cell;
        const char* error;
    } cases[] = {
        {"FOO", "", "QBE-Zeile 2: Feld FOO gibt es in der Tabelle nicht"},
        {"N", " \"1990\" ", "QBE-Zeile 3: Feld N erwartet eine Zahl"},
        {"N", " \"19\".. ", "QBE-Zeile 3: Feld N erwartet eine Zahl"},
        {"N", "1.1.1990", "QBE-Zeile 3: Feld N erwartet eine Zahl"},
        {"D", "1990", "QBE-Zeile 3: Feld D erwartet ein Datum"},
        {"NAME", "1990", "QBE-Zeile 3: Feld NAME erwartet einen Text in Anführungszeichen"},
        {"M", " <5", "QBE-Zeile 3: Feld M erwartet einen Text in Anführungszeichen"},
        {"X", " \"T\" ", "QBE-Zeile 3: Feld X kann nicht abgefragt werden"},
        {"x", "", "(angenommen)"},
        {"name", " \"a\" ", "(angenommen)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + c.cell);
        EXPECT_EQ(c.error, BindError(Query({{c.field, {c.cell}}})));
    }
}
