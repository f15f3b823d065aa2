// The analysers of the three import filters: which source tables they accept, with which status,
// texts and record count, and that foreign or damaged tables are refused without harm.
#include "import_fixture.h"

#include "support/file_bytes.h"
#include "wizards/kartofilter.h"
#include "wizards/keywordlistfilter.h"
#include "wizards/litufilter.h"

#include <functional>

namespace importtest {
namespace {

// The analysers' messages are compared word for word, so a change of wording in a filter has to be
// made here too.
const QString kOpenAccessText = QStringLiteral(
    "Dieser Importdatei ist eine Datenbank von Karto für Open Access IV. Aufgrund eines Fehlers in Open "
    "Access kann es sein, daß einige Datensätze in dieser Importdatei unbrauchbar sind; die anderen "
    "Datensätze werden normal übernommen.");
const QString kOk = QStringLiteral("Importdatei wurde analysiert. Alles ok. Klicken Sie auf \"Weiter\"");
const QString kUnusable = QStringLiteral("Importdatei ist mit diesem Importfilter nicht verwertbar.");
const QString kEmpty =
    QStringLiteral("Datenbank enthält keine Datensätze und kann deshalb nicht importiert werden.");

// All n records are alike, with one field set to "x" and the others left unset. With n = 0 the
// table has a layout but no records.
std::vector<Row> Rows(int n, const char* field)
{
    return std::vector<Row>(static_cast<size_t>(n), Row{{field, T("x")}});
}

// Records with a value in the first text field.
std::vector<Row> Rows(int n, const std::vector<FieldDef>& fields)
{
    // Litu's two layouts begin with a date, so the search passes over DATUM and takes AUTOR or
    // ZEITSCHRIF. The layout must have at least one text field, because the result is used without
    // a check.
    auto text = std::find_if(fields.begin(), fields.end(),
                             [](const FieldDef& d) { return d.type == engine::FieldType::Character; });
    return Rows(n, text->name.c_str());
}

// Fields of `b` whose name `a` already has are dropped, so `a` decides their type and position.
// For the Litu journal and book layouts that drops DATUM, JAHR, SUCH1 and SUCH2: 14 + 16 fields
// become 26.
std::vector<FieldDef> Concat(std::vector<FieldDef> a, const std::vector<FieldDef>& b)
{
    for (const FieldDef& d : b)
        if (std::none_of(a.begin(), a.end(), [&](const FieldDef& x) { return x.name == d.name; }))
            a.push_back(d);
    return a;
}

class AnalyserTest : public ImportTest {};

// One table of cases for all three filters; index 0 is the own format, 1 Litu and 2 the keyword
// list. Status 1 means refused. Status 0 and 2 are both accepted: 2 marks the Open Access layout
// in the own format and the journal file in Litu. A refusal carries its text in `error` and leaves
// the count alone.
TEST_F(AnalyserTest, EachFilterAcceptsItsLayoutsAndRefusesOthersWithItsTexts)
{
    // The 29 fields every own-format layout has, and nothing else.
    std::vector<FieldDef> common = WithoutField(WithoutField(OpenAccessFields(), "SONDERNR"), "TITEL2");
    struct Case {
        const char* what;
        int filter;
        std::vector<FieldDef> fields;
        int records;
        uint8_t status;
        QString error, info;
        int32_t count; // -1: left as it came
    } cases[] = {
        {"current layout", 0, LiteratureFields(), 3, 0, "", kOk, 3},
        {"Open Access IV layout", 0, OpenAccessFields(), 2, 2, kOpenAccessText, "", 2},
        {"current layout without records", 0, LiteratureFields(), 0, 1, kEmpty, "", -1},
        {"Open Access IV layout without records", 0, OpenAccessFields(), 0, 1, kEmpty, "", -1},
        {"own format lacking MEMO1", 0, WithoutField(LiteratureFields(), "MEMO1"), 3, 1, kUnusable, "", -1},
        {"own format lacking AUTOR1", 0, WithoutField(OpenAccessFields(), "AUTOR1"), 3, 1, kUnusable, "", -1},
        {"own format with only the common 29 fields", 0, common, 3, 1, kUnusable, "", -1},
        // Not one of its records could be read.
        {"own format lacking SONDERNR", 0, WithoutField(LiteratureFields(), "SONDERNR"), 3, 1, kUnusable, "", -1},
        {"own format filter on a Litu file", 0, LituBookFields(), 3, 1, kUnusable, "", -1},
        {"Litu book file", 1, LituBookFields(), 4, 0, "", kOk, 4},
        {"Litu journal file", 1, LituJournalFields(), 2, 2, "", kOk, 2},
        {"Litu file with book and journal fields reads as books", 1,
         Concat(LituJournalFields(), LituBookFields()), 1, 0, "", kOk, 1},
        {"Litu journal file without records", 1, LituJournalFields(), 0, 1, kEmpty, "", -1},
        {"Litu journal file lacking BEREICH", 1, WithoutField(LituJournalFields(), "BEREICH"), 2, 1,
         kUnusable, "", -1},
        {"Litu filter on an own-format table", 1, LiteratureFields(), 2, 1, kUnusable, "", -1},
        {"keyword list", 2, KeywordListFields(), 5, 0, "", "", 5},
        {"keyword list without records is still usable", 2, KeywordListFields(), 0, 0, "", "", 0},
        {"keyword list without JAHR", 2, WithoutField(KeywordListFields(), "JAHR"), 1, 0, "", "", 1},
        {"keyword list lacking INHALT", 2, WithoutField(KeywordListFields(), "INHALT"), 1, 1, kUnusable, "",
         -1},
        {"keyword-list filter on a Litu journal file", 2, LituJournalFields(), 1, 1, kUnusable, "", -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto filter = MakeImportFilter(c.filter);
        ASSERT_TRUE(filter);
        // Each case gets a file of its own, t0.dbf, t1.dbf and so on. Analyse starts from status
        // 99 and count -1, so a value that the filter did not set is noticed.
        Analysis a = Analyse(
            *filter, Open(Make("t" + std::to_string(n++) + ".dbf", c.fields, Rows(c.records, c.fields))));
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(a.info, c.info);
        EXPECT_EQ(a.count, c.count);
    }
    // One past the last filter gives no filter at all.
    EXPECT_EQ(MakeImportFilter(3), nullptr);
}

// A filter object may be used for several tables in turn. Each pair of analyses therefore uses the
// same object and expects the opposite flags the second time, which fails if a flag is only set
// and never cleared.
TEST_F(AnalyserTest, FilterStateFollowsTheLastAnalysis)
{
    KartoFilter karto;
    Analyse(karto, Open(Make("oa.dbf", OpenAccessFields(), Rows(1, "AUTOR"))));
    EXPECT_TRUE(karto.HasTitel2);
    EXPECT_FALSE(karto.HasVerlag);
    EXPECT_FALSE(karto.HasAuflage);
    Analyse(karto, Open(Make("cur.dbf", LiteratureFields(), Rows(1, "AUTOR"))));
    EXPECT_FALSE(karto.HasTitel2);
    EXPECT_TRUE(karto.HasVerlag);
    EXPECT_TRUE(karto.HasAuflage);

    LituFilter litu;
    Analyse(litu, Open(Make("zeit.dbf", LituJournalFields(), Rows(1, "NAME"))));
    EXPECT_TRUE(litu.IsJournalFile);
    // The keyword list is no Litu file, yet the journal flag of the previous table must not
    // survive.
    Analyse(litu, Open(Make("other.dbf", KeywordListFields(), Rows(1, "AUTOR"))));
    EXPECT_FALSE(litu.IsJournalFile);
}

TEST_F(AnalyserTest, FieldNamesMustMatchInLetterCase)
{
    // Names as a foreign tool may store them: the engine reports them as stored.
    const std::string path = Make("lower.dbf", KeywordListFields(), Rows(2, "AUTOR"));
    std::string bytes = karto::test::ReadFileBytes(path);
    // The field descriptors come before the records, and the records hold only "x", so the first
    // match is the field's name in the header. The replacement has the same length, which leaves
    // all offsets as they were.
    const size_t at = bytes.find("BIBLIO");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 6, "biblio");
    karto::test::WriteFileBytes(path, bytes);

    TTable& table = Open(path);
    EXPECT_TRUE(FieldExists(table, "biblio"));
    EXPECT_FALSE(FieldExists(table, "BIBLIO"));
    // One name in the wrong case counts as a missing field, so the whole table is refused.
    Analysis a = Analyse(*MakeImportFilter(2), table);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.error, kUnusable);
}

// Six kinds of damage are tried on a table for each of the three filters, 18 files in all. A case
// may end at opening, at the analysis or after some reads, and each of these is accepted. What is
// not accepted is an exception after opening, an unknown status or a leftover transfer file.
TEST_F(AnalyserTest, DamagedSourceFilesAreRefusedWithoutHarm)
{
    // Each damage is either refused at opening (the wizard's "cannot be read") or by the analyser;
    // the reads that may follow never throw and give unreadable records or the end.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> damage;
        bool unreadable = false; // opens and passes the analysis, but no record can be read
    } cases[] = {
        {"record area cut off",
         [](const std::string& p) { std::filesystem::resize_file(p, std::filesystem::file_size(p) - 200); }},
        {"header cut off", [](const std::string& p) { std::filesystem::resize_file(p, 40); }},
        {"record count far too large",
         [](const std::string& p) {
             std::string b = karto::test::ReadFileBytes(p);
             // A dBase header keeps the record count in bytes 4 to 7, lowest byte first. Three
             // bytes of FF turn the 5 records into 16,777,215.
             b[4] = b[5] = b[6] = '\xFF';
             karto::test::WriteFileBytes(p, b);
         }},
        {"memo file missing",
         [](const std::string& p) { std::filesystem::remove(p.substr(0, p.size() - 4) + ".dbt"); }},
        {"memo file garbage",
         [](const std::string& p) {
             karto::test::WriteFileBytes(p.substr(0, p.size() - 4) + ".dbt", std::string(700, '\xEE'));
         },
         true},
        {"not a table at all",
         [](const std::string& p) { karto::test::WriteFileBytes(p, std::string(3000, 'Z')); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int filterIndex = 0; filterIndex < 3; ++filterIndex) {
            const std::vector<FieldDef> fields = filterIndex == 0   ? LiteratureFields()
                                                 : filterIndex == 1 ? LituBookFields()
                                                                    : KeywordListFields();
            // The memo field differs by layout. It is filled in every record so that reading needs
            // the .dbt file, which two of the damages remove or overwrite.
            const char* memo = filterIndex == 0 ? "MEMO1" : filterIndex == 1 ? "TITEL" : "INHALT";
            std::vector<Row> rows(5, Row{{"AUTOR", T("Autor")}, {memo, T(std::string(600, 'm'))}});
            const std::string path = Make("d" + std::to_string(n++) + ".dbf", fields, rows);
            c.damage(path);
            TTable* table = nullptr;
            try {
                table = &Open(path);
            } catch (const engine::Error&) {
                continue; // refused at opening
            }
            auto filter = MakeImportFilter(filterIndex);
            Analysis a = Analyse(*filter, *table);
            ASSERT_TRUE(a.status == 0 || a.status == 1 || a.status == 2);
            // A refusal must give its reason; there is nothing to read after it.
            if (a.status == 1) {
                EXPECT_FALSE(a.error.isEmpty());
                continue;
            }
            ImportRecord rec;
            QString memoName;
            // One read more than the count, to get past the last record. The limit of 10 keeps the
            // oversized record count from turning this into millions of reads.
            for (int i = 0; i < a.count + 1 && i < 10; ++i) {
                uint8_t result = 99;
                filter->FilterReader(*table, result, rec, memoName);
                ASSERT_LE(result, 3);
                if (c.unreadable) {
                    // With a count of 5, the reads i = 0 to 4 each report an unreadable record and
                    // i = 5 reports the end.
                    EXPECT_EQ(result, i < a.count ? rrUnreadable : rrUnreadableAtEnd);
                }
                // Results from 2 upward end the reading.
                if (result >= 2)
                    break;
            }
            if (c.unreadable) {
                EXPECT_TRUE(memoName.isEmpty());
            }
            EXPECT_EQ(TempFiles(), 0u) << "memo transfer files of unreadable records are removed";
        }
    }
}

} // namespace
} // namespace importtest
