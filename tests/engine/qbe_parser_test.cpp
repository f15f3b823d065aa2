/*
 * Checks the QBE parser on text alone: which conditions a cell yields, how field blocks become
 * rows, and which message and line number a refused text gets. Accepted texts go through ParseQbe
 * and are compared with conditions built by the small helpers; refused ones go through ErrorOf,
 * which gives the message as a string. The last test feeds the output of QbeQuote back into the
 * parser, so that quoting and reading stay in step.
 */
#include "engine/error.h"
#include "engine/qbe_parser.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

using engine::QbeCondition;
using engine::QbeOp;
using engine::QbeValueKind;

// The three helpers fill the value slot their kind does not use with 0 or an empty string, which
// is how the tests expect the parser to leave it.
QbeCondition Text(QbeOp op, std::string text)
{
    return {op, QbeValueKind::Text, std::move(text), 0};
}
QbeCondition Number(QbeOp op, int64_t n)
{
    return {op, QbeValueKind::Integer, "", n};
}
// The date is one number in year, month, day order, so 1.2.1990 is written 19900201 and later
// dates compare greater.
QbeCondition Date(QbeOp op, int64_t yyyymmdd)
{
    return {op, QbeValueKind::Date, "", yyyymmdd};
}

// The call inside needs its full namespace, since the plain name would find this function itself.
std::string ErrorOf(const std::string& text)
{
    return karto::test::ErrorOf([&] { engine::ParseQbe(text); }, "(angenommen)");
}

} // namespace

TEST(QbeParser, ReadsEveryConditionFormIntoTypedCells)
{
    // An empty or blank cell is valid and yields no condition. Blanks around conditions and commas
    // are skipped, those inside quotes belong to the text.
    struct Case {
        const char* cell;
        std::vector<QbeCondition> conditions;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {" \"Faust\" ", {Text(QbeOp::Equal, "Faust")}},
        {" <\"M\" ", {Text(QbeOp::Less, "M")}},
        {" >\"M\" ", {Text(QbeOp::Greater, "M")}},
        {" \"Mey\".. ", {Text(QbeOp::Begins, "Mey")}},
        {" ..\"Mey\".. ", {Text(QbeOp::Contains, "Mey")}},
        {" \"\" ", {Text(QbeOp::Equal, "")}},
        {"1990", {Number(QbeOp::Equal, 1990)}},
        {" <-5", {Number(QbeOp::Less, -5)}},
        {" >1990, <2000", {Number(QbeOp::Greater, 1990), Number(QbeOp::Less, 2000)}},
        {"1.2.1990", {Date(QbeOp::Equal, 19900201)}},
        {" >29.02.2000", {Date(QbeOp::Greater, 20000229)}},
        {" <\"b\" , >\"a\" ", {Text(QbeOp::Less, "b"), Text(QbeOp::Greater, "a")}},
        // Everything between the quotes is text: escapes, bars, commas, dots, operators.
        {R"( "a\"b\\c" )", {Text(QbeOp::Equal, "a\"b\\c")}},
        {R"( .."x|CHECK ..,<>"..)", {Text(QbeOp::Contains, "x|CHECK ..,<>")}},
        {" \"M\xFC"
         "ller\" ",
         {Text(QbeOp::Equal, "M\xFCller")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string text =
            std::string("Query\r\n/d/lit.dbf | AUTOR |\r\n|CHECK ") + c.cell + "|\r\n\r\nEndQuery\r\n";
        engine::QbeQuery q = engine::ParseQbe(text);
        // The sizes are asserted, not just expected, because the next lines index into the
        // vectors.
        ASSERT_EQ(1u, q.rows.size());
        ASSERT_EQ(1u, q.rows[0].cells.size());
        EXPECT_EQ(c.conditions, q.rows[0].cells[0].conditions);
        EXPECT_EQ(3, q.rows[0].cells[0].line);
    }
}

TEST(QbeParser, ReadsBlocksIntoRowsOfOneTable)
{
    // LF line ends, a path holding " | ", blocks without a closing empty line before EndQuery.
    const std::string text = "Query\n"
                             "/data/a | b.dbf | AUTOR |\n"
                             "|CHECK  \"Mey\".. |\n"
                             "|CHECK |\n"
                             "\n"
                             "/data/a | b.dbf | jahr |\n"
                             "|CHECK  >1990|\n"
                             "|CHECK 1985|\n"
                             "EndQuery\n"
                             "\n";
    // The header has to be split from its right end: the last two bars enclose the field name, and
    // whatever stands before them is the table, even with a bar of its own.
    engine::QbeQuery q = engine::ParseQbe(text);
    EXPECT_EQ("/data/a | b.dbf", q.table);
    ASSERT_EQ(2u, q.fields.size());
    EXPECT_EQ("AUTOR", q.fields[0].name);
    EXPECT_EQ(2, q.fields[0].line);
    // The field name keeps the letter case of the text; matching it to the table's fields is left
    // to the evaluator.
    EXPECT_EQ("jahr", q.fields[1].name);
    EXPECT_EQ(6, q.fields[1].line);
    EXPECT_EQ(9, q.endLine);
    ASSERT_EQ(2u, q.rows.size());
    EXPECT_EQ(std::vector<QbeCondition>{Text(QbeOp::Begins, "Mey")}, q.rows[0].cells[0].conditions);
    EXPECT_EQ(std::vector<QbeCondition>{Number(QbeOp::Greater, 1990)}, q.rows[0].cells[1].conditions);
    // A blank cell still takes its place in the row, so the cell index keeps matching the index in
    // q.fields.
    EXPECT_TRUE(q.rows[1].cells[0].conditions.empty());
    EXPECT_EQ(std::vector<QbeCondition>{Number(QbeOp::Equal, 1985)}, q.rows[1].cells[1].conditions);
    EXPECT_EQ(8, q.rows[1].cells[1].line);
}

TEST(QbeParser, RefusesTextOutsideTheSubsetNamingTheLine)
{
    const std::string head = "Query\r\nP | AUTOR |\r\n";
    auto cell = [&](const std::string& c) { return head + "|CHECK " + c + "|\r\n\r\nEndQuery\r\n"; };
    // Errors about the query as a whole name the line where they become certain: missing example
    // rows are reported at EndQuery, a missing EndQuery one line past the last. The 19-digit
    // number would fit into int64_t, so the parser's limit on digits is tighter than the type's.
    // 31.2.1990 has the right form but is no calendar day.
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "QBE-Zeile 1: \"Query\" erwartet"},
        {"SELECT * FROM lit\r\n", "QBE-Zeile 1: \"Query\" erwartet"},
        {"Query\r\nEndQuery\r\n", "QBE-Zeile 2: die Abfrage hat keine Beispielzeile"},
        {"Query\r\nP | AUTOR |\r\n\r\nP | TITEL |\r\n\r\nEndQuery\r\n",
         "QBE-Zeile 6: die Abfrage hat keine Beispielzeile"},
        {head + "|CHECK |\r\n", "QBE-Zeile 4: \"EndQuery\" fehlt"},
        {"Query\r\nP | AUTOR\r\n", "QBE-Zeile 2: Tabellenkopf \"<Tabelle> | <Feld> |\" erwartet"},
        {"Query\r\n | AUTOR |\r\n", "QBE-Zeile 2: Tabellenkopf \"<Tabelle> | <Feld> |\" erwartet"},
        {"Query\r\nP |  |\r\n", "QBE-Zeile 2: Tabellenkopf \"<Tabelle> | <Feld> |\" erwartet"},
        {head + "| \"a\" |\r\n", "QBE-Zeile 3: Beispielzeile \"|CHECK <Bedingungen>|\" erwartet"},
        {head + "|CHECKPLUS \"a\" |\r\n", "QBE-Zeile 3: Beispielzeile \"|CHECK <Bedingungen>|\" erwartet"},
        {head + "|CHECK \"a\" \r\n", "QBE-Zeile 3: Beispielzeile \"|CHECK <Bedingungen>|\" erwartet"},
        {cell(" \"abc "), "QBE-Zeile 3: Anführungszeichen nicht geschlossen"},
        {cell(R"( "a\n" )"), "QBE-Zeile 3: nach \\ wird \" oder \\ erwartet"},
        {cell(" Faust "), "QBE-Zeile 3: unbekannte Bedingung"},
        {cell(" BLANK "), "QBE-Zeile 3: unbekannte Bedingung"},
        {cell(" _x "), "QBE-Zeile 3: unbekannte Bedingung"},
        {cell(" \"a\" \"b\" "), "QBE-Zeile 3: Komma zwischen zwei Bedingungen erwartet"},
        {cell(" \"a\" | \"b\" "), "QBE-Zeile 3: Komma zwischen zwei Bedingungen erwartet"},
        {cell(" \"a\" or \"b\" "), "QBE-Zeile 3: Komma zwischen zwei Bedingungen erwartet"},
        {cell(" \"a\", "), "QBE-Zeile 3: Bedingung nach dem Komma fehlt"},
        {cell(" , \"a\" "), "QBE-Zeile 3: unbekannte Bedingung"},
        {cell(" < "), "QBE-Zeile 3: Vergleichswert fehlt"},
        {cell(" <=1990"), "QBE-Zeile 3: weder Zahl noch Datum (TT.MM.JJJJ)"},
        {cell(" <\"a\".. "), "QBE-Zeile 3: Komma zwischen zwei Bedingungen erwartet"},
        {cell(" ..\"a\" "), "QBE-Zeile 3: \"..\" nach dem Text erwartet"},
        {cell(" ..a.. "), "QBE-Zeile 3: nach \"..\" wird ein Text in Anführungszeichen erwartet"},
        {cell(" .. "), "QBE-Zeile 3: nach \"..\" wird ein Text in Anführungszeichen erwartet"},
        {cell("31.2.1990"), "QBE-Zeile 3: weder Zahl noch Datum (TT.MM.JJJJ)"},
        {cell("1.1.90"), "QBE-Zeile 3: weder Zahl noch Datum (TT.MM.JJJJ)"},
        {cell("1990..2000"), "QBE-Zeile 3: weder Zahl noch Datum (TT.MM.JJJJ)"},
        {cell("1234567890123456789"), "QBE-Zeile 3: weder Zahl noch Datum (TT.MM.JJJJ)"},
        {cell(" \"a\tb\" "), "QBE-Zeile 3: Steuerzeichen im Text"},
        {"Query\r\nP | AUTOR |\r\n|CHECK |\r\n|CHECK |\r\n\r\nP | TITEL |\r\n|CHECK |\r\n\r\nEndQuery\r\n",
         "QBE-Zeile 6: Feld TITEL hat 1 Beispielzeilen, Feld AUTOR hat 2"},
        {"Query\r\nP | AUTOR |\r\n|CHECK |\r\n\r\nQ | TITEL |\r\n|CHECK |\r\n\r\nEndQuery\r\n",
         "QBE-Zeile 5: andere Tabelle als in Zeile 2"},
        {"Query\r\nP | AUTOR |\r\n|CHECK |\r\n\r\nP | Autor |\r\n|CHECK |\r\n\r\nEndQuery\r\n",
         "QBE-Zeile 5: Feld Autor steht schon in Zeile 2"},
        {cell("") + "Query\r\n", "QBE-Zeile 6: Text nach \"EndQuery\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole message is compared, so rewording one in the parser means changing it here
        // too.
        EXPECT_EQ(c.error, ErrorOf(c.text));
    }
}

TEST(QbeParser, QuotedLiteralsReadBackAsWritten)
{
    // The texts gather what could end or bend a literal: quotes, bars, commas, dots and
    // backslashes. A backslash at the end matters most, because unescaped it would swallow the
    // closing quote.
    for (std::string text : {"", "plain", "a\"b", "back\\slash\\", "\"..\",|<>", "\\\"", "\"\"\\"}) {
        SCOPED_TRACE(text);
        const std::string quoted = engine::QbeQuote(text);
        // The same literal is read once between two pairs of dots and once alone, so its end must
        // be found whether dots, a blank or the closing bar follow.
        engine::QbeQuery q = engine::ParseQbe("Query\r\nP | AUTOR |\r\n|CHECK  .." + quoted +
                                              ".. |\r\n|CHECK " + quoted + "|\r\nEndQuery\r\n");
        EXPECT_EQ(std::vector<QbeCondition>{Text(QbeOp::Contains, text)}, q.rows[0].cells[0].conditions);
        EXPECT_EQ(std::vector<QbeCondition>{Text(QbeOp::Equal, text)}, q.rows[1].cells[0].conditions);
    }
}
