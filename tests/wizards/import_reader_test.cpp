// The readers of the three import filters: how each source record lands in the ImportRecord
// (texts, numbers and dates as text, nulls, DOS umlauts, memos through the transfer file), and
// the read results over a run.
#include "import_fixture.h"

#include "support/file_bytes.h"
#include "wizards/kartofilter.h"
#include "wizards/keywordlistfilter.h"
#include "wizards/litufilter.h"

#include <functional>

namespace importtest {
namespace {

using Getter = std::function<QString(const ImportRecord&)>;
// One expected value: the field's name for the failure message, a getter that reads it as a
// QString, and the text it must hold.
struct Expect {
    const char* field;
    Getter get;
    QString value;
};

// Expands to two initialisers, the name and a getter, so {F(Autor), "x"} fills all three members
// of Expect. The conversion to QString lets members of different text types share one getter type.
#define F(member) #member, [](const ImportRecord& r) { return QString(r.member); }
// The same for a keyword slot. Slots are used from 1 to 30 throughout these tests, so K(1) is the
// first keyword.
#define K(n) "Keywords " #n, [](const ImportRecord& r) { return QString(r.Keywords[n]); }

// The checks do not stop at the first mismatch, so one run names all fields that differ.
void CheckFields(const ImportRecord& rec, const std::vector<Expect>& expected)
{
    for (const Expect& e : expected)
        EXPECT_EQ(e.get(rec), e.value) << e.field;
}

// Adds two helpers to the import fixture: Read performs one reader call and collects its memo,
// Prefill loads a record with old values so that a test can tell a cleared field from an untouched
// one.
class ReaderTest : public ImportTest {
protected:
    // Reads one record and returns the contents of its memo transfer file (which is removed, as
    // the save step does).
    std::string Read(ImportFilter& filter, TDataSet& table, ImportRecord& rec, uint8_t expected = rrRead)
    {
        // A start value that no test expects, so a reader that leaves the result unset fails the
        // comparison.
        uint8_t result = 99;
        QString memo;
        filter.FilterReader(table, result, rec, memo);
        EXPECT_EQ(result, expected);
        // No path means that the reader made no transfer file. That differs from an empty memo,
        // where a file exists and Read returns "".
        if (memo.isEmpty())
            return "<none>";
        // The transfer file has to lie directly under the test's temporary directory, where the
        // later file counts look for leftovers.
        EXPECT_TRUE(memo.startsWith(QString::fromStdString(tempDir()) + "/")) << memo.toStdString();
        EXPECT_TRUE(memo.endsWith(".$$$"));
        std::string bytes = karto::test::ReadFileBytes(memo.toStdString());
        // With the file of each successful call removed here, a TempFiles() count of 0 at the end
        // of a test shows that the reader left nothing else behind.
        std::filesystem::remove(memo.toStdString());
        return bytes;
    }
    void Prefill(ImportRecord& rec)
    {
        // The clearing comes first because it would wipe some of the values set below, the
        // keywords and the edition among them.
        rec.ClearForRun(QDate(2026, 12, 27));
        rec.ISSN = "alt-ISSN";
        rec.Verlag = "alt-Verlag";
        rec.Auflage = 7;
        for (int i = 1; i <= 30; ++i)
            rec.Keywords[i] = "alt";
    }
};

TEST_F(ReaderTest, OwnFormatCurrentLayoutMapsEveryFieldByName)
{
    // The memo is compared as bytes: its cp1252 umlauts and its CR LF must reach the transfer file
    // unchanged, while the text fields are compared as decoded Unicode.
    const std::string memo = "Zeile 1\r\nM\xFCller & S\xF6hne";
    const std::string path =
        Make("karto.dbf", LiteratureFields(),
             {{{"AUTOR", T("M\xFCller,")},
               {"AUTOR1", T("Hans")},
               {"TITEL", T("Gr\xFC\xDF"
                           "e aus")},
               {"TITEL1", T("dem Norden")},
               {"ISBN", T("3-12")},
               {"ISSN", T("0012-3")},
               {"BEARB", T("ab")},
               {"STATUS", T("neu")},
               {"ZEITSCHR", T("Zeit")},
               {"ZEITSCHR1", T("Heft 2")},
               {"VERLAG", T("Beck")},
               {"BAND", T("4")},
               {"JAHRGANG", T("12")},
               {"STANDORT", T("Regal")},
               {"ORT", T("K\xF6ln")},
               {"JAHR", Value::Integer(1997)},
               {"KATALOG", T("Kat")},
               {"SONDERNR", Value::Integer(42)},
               {"AM", Value::OfDate({1997, 1, 24})},
               {"VON", T("jk")},
               {"AUFLAGE", Value::Integer(3)},
               {"SCHLAGW", T("s")},
               {"SCHLAGW0", T("s0")},
               {"SCHLAGW4", T("s4")},
               {"SCHLAGW8", T("s8")},
               {"MEMO1", T(memo)}},
              // Nulls everywhere: the joins keep their space, numbers and dates become empty texts.
              {{"STATUS", T("x")}}});
    KartoFilter filter;
    TTable& table = Open(path);
    // The analysis runs on the same filter and table before the first read. The assertion ends the
    // test here if the layout was not accepted, since the reads would then prove nothing.
    const Analysis analysis = Analyse(filter, table);
    ASSERT_EQ(analysis.status, asUsable);

    ImportRecord rec;
    Prefill(rec);
    EXPECT_EQ(Read(filter, table, rec), memo);
    // Author and title are each joined from two source fields with one space: "Müller," and "Hans"
    // give "Müller, Hans". SCHLAGW goes to keyword 1 and SCHLAGWn to keyword n + 2, so SCHLAGW4
    // lands in 6 and SCHLAGW8 in 10. Keyword 11 lies beyond the source's fields and keeps its old
    // text. The date becomes day.month.year with leading zeros.
    CheckFields(rec, {{F(Autor), "Müller, Hans"},
                      {F(Titel), "Grüße aus dem Norden"},
                      {F(ISBN), "3-12"},
                      {F(ISSN), "0012-3"},
                      {F(Bearb), "ab"},
                      {F(Status), "neu"},
                      {F(Zeitschr), "Zeit"},
                      {F(Zeitschr1), "Heft 2"},
                      {F(Verlag), "Beck"},
                      {F(Band), "4"},
                      {F(Jahrgang), "12"},
                      {F(Standort), "Regal"},
                      {F(Ort), "Köln"},
                      {F(Jahr), "1997"},
                      {F(Katalog), "Kat"},
                      {F(Sondernr), "42"},
                      {F(Am), "24.01.1997"},
                      {F(Von), "jk"},
                      {K(1), "s"},
                      {K(2), "s0"},
                      {K(3), ""},
                      {K(6), "s4"},
                      {K(10), "s8"},
                      {K(11), "alt"}});
    EXPECT_EQ(rec.Auflage, 3);

    EXPECT_EQ(Read(filter, table, rec), "");
    // Author and title consist of the joining space alone. The other texts must be emptied, or the
    // first record's "Beck", "1997" and "42" would be carried into this one.
    CheckFields(rec, {{F(Autor), " "},
                      {F(Titel), " "},
                      {F(Verlag), ""},
                      {F(Jahr), ""},
                      {F(Sondernr), ""},
                      {F(Am), ""},
                      {F(Status), "x"},
                      {K(1), ""},
                      {K(11), "alt"}});
    // A null edition is read as 0 and does not keep the 3 of the record before.
    EXPECT_EQ(rec.Auflage, 0);

    // Past the end: nothing to store, no transfer file.
    EXPECT_EQ(Read(filter, table, rec, rrAtEnd), "<none>");
    EXPECT_EQ(TempFiles(), 0u);
}

// This layout is accepted with a remark, and its title has three parts instead of two. The record
// is prefilled with a publisher and an edition, which the reader has to clear because the source
// supplies neither.
TEST_F(ReaderTest, OwnFormatOpenAccessLayoutJoinsTitel2AndHasNoVerlagOrAuflage)
{
    const std::string path = Make("oa.dbf", OpenAccessFields(),
                                  {{{"AUTOR", T("M\x81ller")},
                                    {"TITEL", T("Teil 1")},
                                    {"TITEL1", T("Teil 2")},
                                    {"TITEL2", T("Teil 3")},
                                    {"SONDERNR", Value::Integer(0)},
                                    {"MEMO1", T("Gr\x81\xE1")}}});
    KartoFilter filter;
    TTable& table = Open(path);
    const Analysis analysis = Analyse(filter, table);
    ASSERT_EQ(analysis.status, asUsableWithRemark);

    ImportRecord rec;
    Prefill(rec);
    // The memo's bytes pass unchanged; the texts are converted from DOS by the save step.
    EXPECT_EQ(Read(filter, table, rec), "Gr\x81\xE1");
    // A stored Sondernr of 0 gives the text "0", whereas a null one gives an empty text in the
    // current layout.
    CheckFields(rec, {{F(Titel), "Teil 1 Teil 2 Teil 3"}, {F(Verlag), ""}, {F(Sondernr), "0"}});
    EXPECT_EQ(rec.Auflage, 0);
    // Before this call the author still holds the DOS byte 81 decoded as cp1252, and only the
    // conversion turns it into ü. The space at the end stays: it comes from the join with an empty
    // first-name part and is removed later, when the record is prepared for saving.
    alloem(rec);
    CheckFields(rec, {{F(Autor), "Müller "}, {F(Titel), "Teil 1 Teil 2 Teil 3"}});
}

TEST_F(ReaderTest, OwnFormatUnreadableRecordsAreSkippedAndTheEndIsReported)
{
    // An edition beyond 16 bits makes its record unreadable and the next one is read normally.
    struct Case {
        // The results list one expected value for each call in turn. 70000 does not fit in 16
        // bits, while the negative edition -2 does and is accepted. The second case asks twice
        // past the end, since a further call must repeat rrAtEnd.
        const char* what;
        std::vector<FieldDef> fields;
        std::vector<Row> rows;
        std::vector<uint8_t> results;
    } cases[] = {
        {"edition out of range",
         LiteratureFields(),
         {{{"TITEL", T("a")}, {"AUFLAGE", Value::Integer(70000)}},
          {{"TITEL", T("b")}, {"AUFLAGE", Value::Integer(-2)}}},
         {rrUnreadable, rrRead, rrAtEnd}},
        {"two good records",
         LiteratureFields(),
         {{{"TITEL", T("a")}}, {{"TITEL", T("b")}}},
         {rrRead, rrRead, rrAtEnd, rrAtEnd}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KartoFilter filter;
        // Each case gets its own file, p0.dbf and p1.dbf.
        TTable& table = Open(Make("p" + std::to_string(n++) + ".dbf", c.fields, c.rows));
        const Analysis analysis = Analyse(filter, table);
        ASSERT_EQ(analysis.status, asUsable);
        ImportRecord rec;
        // An unreadable record still moves the table on: the first call reports "a" as unreadable
        // and the second returns "b", so a loop over the source cannot get stuck.
        for (uint8_t expected : c.results)
            Read(filter, table, rec, expected);
        EXPECT_EQ(TempFiles(), 0u);
    }
}

TEST_F(ReaderTest, LituBookFileFromDosDbaseIII)
{
    // The book file as the DOS program writes it: dBase III with its memo file, texts in code page 850.
    const std::string path = File("buch.dbf");
    const std::string script =
        "import dbf, datetime\n"
        "t = dbf.Table(r'" +
        path +
        "', 'DATUM D; AUTOR C(40); TITEL M; TITEL1 C(80); VERLAG C(40); ORT C(30); "
        "JAHR C(4); AUFLAGE C(10); SIGNATUR C(20); SIGEL C(10); PREIS C(10); LAGERORT C(30); SUCH1 C(30); "
        "SUCH2 C(30); SUCH3 C(30); SUCH4 C(30)', dbf_type='db3', codepage='cp850')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append({'datum': datetime.date(1990, 5, 3), 'autor': u'M\\u00fcller, J\\u00fcrgen', "
        "'titel': u'Inhalt: \\u00dcber B\\u00e4ume', 'titel1': u'\\u00d6kologie', 'verlag': "
        "u'Sch\\u00f6ningh', "
        "'ort': u'M\\u00fcnster', 'jahr': u'1989', 'auflage': u'2. Aufl.', 'signatur': u'B 12', "
        "'sigel': u'UB', 'lagerort': u'Keller', 'such1': u'Wald', 'such2': u'B\\u00e4ume', "
        "'such4': u'Natur'})\n"
        "t.close()\n";
    std::string out;
    // The quoted PYEOF marker keeps the shell from expanding anything in the script. The test
    // needs Python with the dbf module, and if the command fails its output becomes the failure
    // message.
    ASSERT_EQ(
        karto::test::RunCommand("/usr/bin/python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\"", &out), 0)
        << out;

    LituFilter filter;
    TTable& table = Open(path);
    const Analysis analysis = Analyse(filter, table);
    ASSERT_EQ(analysis.status, asUsable);
    ASSERT_EQ(analysis.count, 1);

    ImportRecord rec;
    Prefill(rec);
    // The memo keeps its DOS bytes, 9A for Ü and 84 for ä, because alloem converts the record's
    // texts and not the transfer file.
    EXPECT_EQ(Read(filter, table, rec), "Inhalt: \x9A"
                                        "ber B\x84ume");
    alloem(rec);
    // Several fields land under another name: SIGNATUR in ISBN, AUFLAGE in Zeitschr1, LAGERORT in
    // Standort and SIGEL in Katalog. The four search words fill keywords 1 to 4, with the unset
    // SUCH3 leaving slot 3 empty, not closing the gap. Keywords 5 and 10 are cleared, but 11 and
    // ISSN keep their old values. Status and Sondernr are set to "IMP" and "0" without a source
    // field.
    CheckFields(rec, {{F(Autor), "Müller, Jürgen"},
                      {F(Titel), "Ökologie"},
                      {F(ISBN), "B 12"},
                      {F(ISSN), "alt-ISSN"},
                      {K(1), "Wald"},
                      {K(2), "Bäume"},
                      {K(3), ""},
                      {K(4), "Natur"},
                      {K(5), ""},
                      {K(10), ""},
                      {K(11), "alt"},
                      {F(Bearb), ""},
                      {F(Zeitschr), ""},
                      {F(Verlag), "Schöningh"},
                      {F(Zeitschr1), "2. Aufl."},
                      {F(Band), ""},
                      {F(Jahrgang), ""},
                      {F(Standort), "Keller"},
                      {F(Ort), "Münster"},
                      {F(Jahr), "1989"},
                      {F(Katalog), "UB"},
                      {F(Am), "03.05.1990"},
                      {F(Von), ""},
                      {F(Status), "IMP"},
                      {F(Sondernr), "0"}});
    // The edition text "2. Aufl." went to Zeitschr1, and the numeric Auflage keeps the 7 from
    // Prefill.
    EXPECT_EQ(rec.Auflage, 7);
    Read(filter, table, rec, rrAtEnd);
}

TEST_F(ReaderTest, LituJournalFileWritesTheFourRemarksAsMemoLines)
{
    // BEM3 is left out on purpose: the gap shows whether an empty remark still takes up its line.
    const std::string path = Make("Zeit.dbf", LituJournalFields(),
                                  {{{"DATUM", Value::OfDate({1991, 2, 1})},
                                    {"ZEITSCHRIF", T("Die Zeit")},
                                    {"JAHR", T("1990")},
                                    {"NUMMER", T("7")},
                                    {"SEITE", T("S. 3")},
                                    {"VERFASSER", T("Kr\x84mer")},
                                    {"NAME", T("Artikel")},
                                    {"SUCH1", T("a")},
                                    {"SUCH2", T("b")},
                                    {"BEM1", T("erste")},
                                    {"BEM2", T("zweite")},
                                    {"BEM4", T("vierte \x81")}}});
    LituFilter filter;
    TTable& table = Open(path);
    const Analysis analysis = Analyse(filter, table);
    ASSERT_EQ(analysis.status, asUsableWithRemark);

    ImportRecord rec;
    Prefill(rec);
    // Each remark ends in CR LF, the last one included, and the missing third gives a blank line.
    // The DOS byte 81 passes through as it is.
    EXPECT_EQ(Read(filter, table, rec), "erste\r\nzweite\r\n\r\nvierte \x81\r\n");
    // The source's JAHR goes to Jahrgang here, and Jahr becomes "0". NUMMER lands in Band and
    // SEITE in Zeitschr1. Unlike the book file, the journal file also clears ISSN. The author is
    // compared with its DOS byte still read as cp1252, since the conversion comes afterwards.
    CheckFields(rec, {{F(Autor), DecodeCp1252("Kr\x84mer")},
                      {F(Titel), "Artikel"},
                      {F(ISBN), ""},
                      {F(ISSN), ""},
                      {K(1), "a"},
                      {K(2), "b"},
                      {K(3), ""},
                      {K(4), ""},
                      {K(10), ""},
                      {F(Zeitschr), "Die Zeit"},
                      {F(Verlag), ""},
                      {F(Zeitschr1), "S. 3"},
                      {F(Band), "7"},
                      {F(Jahrgang), "1990"},
                      {F(Standort), ""},
                      {F(Ort), ""},
                      {F(Jahr), "0"},
                      {F(Katalog), ""},
                      {F(Am), "01.02.1991"},
                      {F(Status), "IMP"},
                      {F(Sondernr), "0"}});
    alloem(rec);
    EXPECT_EQ(QString(rec.Autor), "Krämer");
}

TEST_F(ReaderTest, LituBookFileWhoseTitelIsNoMemoHasNoReadableRecord)
{
    std::vector<FieldDef> fields = LituBookFields();
    // Index 2 must be TITEL in the book layout, because the entry is replaced by position. The
    // type changes from memo to text and the name stays.
    fields[2] = FieldDef::Text("TITEL", 40);
    LituFilter filter;
    TTable& table = Open(Make("buch.dbf", fields, {{{"AUTOR", T("a")}}, {{"AUTOR", T("b")}}}));
    const Analysis analysis = Analyse(filter, table);
    // The analysis does not object to the changed type, so the reader has to notice it, and it
    // reports both records as unreadable one after the other.
    ASSERT_EQ(analysis.status, asUsable);
    ImportRecord rec;
    Read(filter, table, rec, rrUnreadable);
    Read(filter, table, rec, rrUnreadable);
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(ReaderTest, KeywordListSplitsKeywordsAndTitles)
{
    std::string words35;
    // Gives "w1 w2 ... w35 " with a space at the end, more words than the reader takes.
    for (int i = 1; i <= 35; ++i)
        words35 += "w" + std::to_string(i) + " ";
    // 70 characters, of which the keyword slot keeps 64.
    const std::string long64(70, 'x');
    const std::string journal73(73, 'j');
    // The title is divided at "in:" in either case, even inside a word: "Reise nach Berlin:
    // Bericht" gives "Reise nach Berl" and "Bericht". The space before the mark is dropped, and
    // one after it may be missing, as in "IN:Journal". With a journal of 73 characters the title
    // stays whole and Zeitschr is empty.
    struct Case {
        const char* what;
        Value stichworte;
        std::vector<QString> keywords; // 1.. in order, the rest empty
        std::string titel;
        QString expTitel, expZeitschr;
    } cases[] = {
        {"runs of spaces around and between",
         T("   Wald    Baum   Moos   "),
         {"Wald", "Baum", "Moos"},
         "Werk IN: Journal",
         "Werk",
         "Journal"},
        {"single letters",
         T("a b  c"),
         {"a", "b", "c"},
         "Reise nach Berlin: Bericht",
         "Reise nach Berl",
         "Bericht"},
        {"35 words fill 29 keywords", T(words35), {}, "klein in: gross", "klein", "gross"},
        {"no keywords clears the old ones", Value::Null(), {}, "Werk IN:Journal", "Werk", "Journal"},
        {"a long word is cut to 64",
         T(long64 + " kurz"),
         {QString(64, 'x'), "kurz"},
         "Werk IN: " + journal73,
         QString::fromStdString("Werk IN: " + journal73),
         ""},
        {"umlauts and no IN",
         T("\xC4pfel \xFC"),
         {"Äpfel", "ü"},
         "Gr\xFC\xDF"
         "e",
         "Grüße",
         ""},
    };
    // The rows differ in keywords, title and memo. The memo carries the case's name, so comparing
    // it also proves that the record read belongs to the case being checked.
    std::vector<Row> rows;
    for (const Case& c : cases)
        rows.push_back({{"AUTOR", T("Autor")},
                        {"BIBLIO", T("UB K\xF6ln")},
                        {"JAHR", Value::Integer(1995)},
                        {"STICHWORTE", c.stichworte},
                        {"TITEL", T(c.titel)},
                        {"INHALT", T(std::string("Inhalt ") + c.what)}});
    KeywordListFilter filter;
    TTable& table = Open(Make("liste.dbf", KeywordListFields(), rows));
    const Analysis analysis = Analyse(filter, table);
    ASSERT_EQ(analysis.status, asUsable);
    ASSERT_EQ(analysis.count, static_cast<int32_t>(std::size(cases)));

    ImportRecord rec;
    // Done once before the loop, so each record is read over the values of the one before. That is
    // what gives the null keywords their meaning: they follow the case that filled 29 slots and
    // must empty them all.
    Prefill(rec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(filter, table, rec), std::string("Inhalt ") + c.what);
        std::vector<QString> expected = c.keywords;
        // The long list is built here instead of in the table: w1 to w29 are expected, and w30 to
        // w35 are dropped.
        if (std::string(c.what).starts_with("35"))
            for (int i = 1; i <= 29; ++i)
                expected.push_back(QStringLiteral("w%1").arg(i));
        // Pads with empty strings up to the 30 slots, so the loop below also checks that unused
        // slots are cleared. In the 35-word case this makes slot 30 empty.
        expected.resize(30);
        for (int i = 1; i <= 30; ++i)
            EXPECT_EQ(QString(rec.Keywords[i]), expected[i - 1]) << "keyword " << i;
        // BIBLIO goes to Ort. The publisher and ISSN still have their prefilled values after all
        // records, because this reader does not touch them.
        CheckFields(rec, {{F(Titel), c.expTitel},
                          {F(Zeitschr), c.expZeitschr},
                          {F(Autor), "Autor"},
                          {F(Ort), "UB Köln"},
                          {F(Jahr), "1995"},
                          {F(Verlag), "alt-Verlag"},
                          {F(ISSN), "alt-ISSN"}});
    }
    Read(filter, table, rec, rrAtEnd);
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(ReaderTest, AMemoTransferFileHoldsExactlyTheMemosBytesOverAFileLeftUnderItsName)
{
    // The second case is the one that needs truncation: if "neu" were written over the longer text
    // without it, the old tail would remain behind the three new bytes. The third shows that an
    // empty memo must also empty the file.
    const struct Case {
        const char* what;
        std::string left, bytes;
    } cases[] = {
        {"the new empty file", "", "Notiz"},
        {"a longer file left behind", "eine viel l\xE4ngere alte Notiz", "neu"},
        {"an empty memo over an old file", "alt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each memo's file goes away at the end of its round, which
        // the count after the loop confirms.
        PendingMemo memo;
        // Puts the old contents under the very name the memo has chosen, before it saves.
        karto::test::WriteFileBytes(memo.Path().toStdString(), c.left);
        memo.SaveBytes(c.bytes);
        EXPECT_EQ(karto::test::ReadFileBytes(memo.Path().toStdString()), c.bytes);
    }
    EXPECT_EQ(TempFiles(), 0u); // none was kept
}

// A text that is not empty never becomes empty: three spaces are reduced to one from either end.
// Each function works on its own end, so "  ab" keeps its spaces under TrimTrailingSpaces.
TEST(KeywordListTrim, TrimsButNeverRemovesTheLastCharacter)
{
    struct Case {
        QString in, trailing, leading;
    } cases[] = {
        {"", "", ""},           {"a", "a", "a"},        {" ", " ", " "},           {"   ", " ", " "},
        {"ab  ", "ab", "ab  "}, {"  ab", "  ab", "ab"}, {" a b ", " a b", "a b "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimTrailingSpaces(c.in), c.trailing) << '"' << c.in.toStdString() << '"';
        EXPECT_EQ(TrimLeadingSpaces(c.in), c.leading) << '"' << c.in.toStdString() << '"';
    }
}

TEST(ImportRecordTest, AlloemConvertsEveryTextButJahrAndClearingSetsTheRunDefaults)
{
    const QString dos = DecodeCp1252("\x81\x84\xE1"); // ü ä ß in code page 850, as a table gives them
    ImportRecord rec;
    // Pointers to the members that share the short text type, so one loop can fill them and
    // another can check them. Jahr is left out because it is the text that alloem must not change.
    std::vector<ImportRecord::Text64*> short64 = {
        &rec.ISBN,     &rec.ISSN, &rec.Bearb,   &rec.Status,   &rec.Zeitschr1, &rec.Band, &rec.Jahrgang,
        &rec.Standort, &rec.Ort,  &rec.Katalog, &rec.Sondernr, &rec.Am,        &rec.Von};
    for (auto* t : short64)
        *t = dos;
    rec.Autor = rec.Titel = rec.Zeitschr = rec.Verlag = dos;
    rec.Jahr = dos;
    for (int i = 1; i <= 30; ++i)
        rec.Keywords[i] = dos;
    alloem(rec);
    for (auto* t : short64)
        EXPECT_EQ(QString(*t), "üäß");
    for (const QString& t : {QString(rec.Autor), QString(rec.Titel), QString(rec.Zeitschr),
                             QString(rec.Verlag), QString(rec.Keywords[1]), QString(rec.Keywords[30])})
        EXPECT_EQ(t, "üäß");
    // Jahr still holds the unconverted characters, although it was filled with the same text as
    // the others.
    EXPECT_EQ(QString(rec.Jahr), dos);

    rec.Auflage = 5;
    // Assigning a longer text cuts it without an error: 300 characters become 255.
    rec.Titel = QString(300, 'x');
    EXPECT_EQ(rec.Titel.size(), 255);
    // The clearing is partial. Title, keywords and edition are emptied, Sondernr becomes "0" and
    // Am the given day, while Ort and Jahr keep what they held. A reader therefore has to set such
    // fields itself or accept an earlier value.
    rec.ClearForRun(QDate(2026, 12, 27));
    EXPECT_EQ(QString(rec.Titel), "");
    EXPECT_EQ(QString(rec.Keywords[30]), "");
    EXPECT_EQ(QString(rec.Sondernr), "0");
    EXPECT_EQ(QString(rec.Am), "27.12.2026");
    EXPECT_EQ(QString(rec.Ort), "üäß");
    EXPECT_EQ(QString(rec.Jahr), dos);
    EXPECT_EQ(rec.Auflage, 0);
}

} // namespace
} // namespace importtest
