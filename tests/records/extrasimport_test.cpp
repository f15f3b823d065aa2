// The extended-information import: the merge rules for journals, publishers and thesaurus links,
// values cut to the target's widths and compared exactly, DOS text, a second import that adds
// nothing, cancelling, and an error in the middle.
#include "records/reference/extrasimport.h"

#include "engine/error.h"
#include "records_fixture.h"

using records_test::RecordsTest;
using records_test::Row;
using Strings = std::vector<std::string>;

namespace {

// The key comes first and the four lines follow at indexes 1 to 4; the tests address fields by
// that position. The spelling is upper case because the rows read back are looked up by exactly
// these names.
const Strings kJournalFields = {"ZEITSCHR", "TITELEI1", "TITELEI2", "TITELEI3", "TITELEI4"};
const Strings kPublisherFields = {"VERLAG", "VERLAG1", "VERLAG2", "VERLAG3", "VERLAG4"};
const Strings kLinkFields = {"SCHLAGW", "OBER", "UNTER"};

// 30 characters: as wide as the publisher key of the first start.
const std::string kLongPublisher30 = "Wissenschaftliche Verlagsgesel";

// Each test builds small reference tables, writes a source table, runs the import through Options
// and compares counts and rows afterwards. Tables are created in SetUp, which the tests with
// several cases call again for each case, so that a case never meets rows merged by the one before
// it.
class ExtrasImportTest : public RecordsTest {
protected:
    // Journals: the empty row, one with a first line, one without; publishers likewise.
    void ReferenceRows()
    {
        // Nature already has a first line and must keep its lines; Cell and the umlaut journal
        // have none and can be filled. That difference decides between "kept" and "filled" in the
        // merge cases.
        Append(Slot(kJournalSlot), {{{"Zeitschr", "Nature"}, {"Titelei1", "alt"}},
                                    {{"Zeitschr", "Cell"}},
                                    {{"Zeitschr", "M\xFCller-Journal"}}});
        // The second key fills the 30 characters exactly, so a longer source key can match it only
        // after being cut.
        Append(Slot(kPublisherSlot),
               {{{"Verlag", "Springer"}, {"Verlag1", "Berlin"}}, {{"Verlag", kLongPublisher30}}});
        Append(Slot(kKeywordSlot), {{{"Schlagw", "Chemie"}}, {{"Schlagw", "Physik"}}});
        // Both rows share keyword and broader term and differ only in the narrower term, so a
        // search for an existing link that stops at the first row of the keyword would miss the
        // second.
        Append(Slot(kThesaurusSlot),
               {{{"Schlagw", "Chemie"}, {"Ober", "Naturwissenschaft"}, {"Unter", "Biochemie"}},
                {{"Schlagw", "Chemie"}, {"Ober", "Naturwissenschaft"}, {"Unter", "Organik"}}});
    }

    // Chooses the target from the kind, so a test names only the source. The keyword table is set
    // for every kind, but the link rules are what depend on it.
    ExtrasImportOptions Options(ExtrasKind kind, const std::string& source, bool all, bool dos)
    {
        ExtrasImportOptions o;
        o.kind = kind;
        o.source = source;
        o.target = Slot(kind == ExtrasKind::Journals     ? kJournalSlot
                        : kind == ExtrasKind::Publishers ? kPublisherSlot
                                                         : kThesaurusSlot);
        o.keywords = Slot(kKeywordSlot);
        o.importAll = all;
        o.convertDosText = dos;
        return o;
    }

    // A links source as a user prepares it: other widths, other order, a further field.
    std::string LinkSource(const std::vector<Row>& rows)
    {
        // The fields stand in another order than in the target, are all 40 wide, and NOTIZ has no
        // counterpart there. The import therefore has to find fields by name and cut the values
        // itself.
        engine::TableDef def;
        for (const char* name : {"UNTER", "NOTIZ", "SCHLAGW", "OBER"})
            def.fields.push_back(engine::FieldDef::Text(name, 40));
        return Table("links.dbf", def, rows);
    }

    // The file name is fixed for each kind, so a test that needs two sources at once has to use
    // different kinds. Publishers pass the same stem twice because their key and their lines are
    // both named after it.
    std::string Source(ExtrasKind kind, const std::vector<Row>& rows)
    {
        if (kind == ExtrasKind::ThesaurusLinks)
            return LinkSource(rows);
        return kind == ExtrasKind::Journals ? SideTable("_zeitsch.dbf", "Zeitschr", "Titelei", rows)
                                            : SideTable("_verlag.dbf", "Verlag", "Verlag", rows);
    }

    const Strings& Fields(ExtrasKind kind)
    {
        return kind == ExtrasKind::Journals     ? kJournalFields
               : kind == ExtrasKind::Publishers ? kPublisherFields
                                                : kLinkFields;
    }
};

// Merges one source row per case. A known key is filled only when its first line is empty, and
// then takes all four lines; importAll matters only for unknown keys.
TEST_F(ExtrasImportTest, JournalAndPublisherMergeRules)
{
    const Row lines = {{"1", "neu1"}, {"2", ""}, {"3", "neu3"}, {"4", ""}};
    struct Case {
        const char* name;
        ExtrasKind kind;
        bool all, dos;
        std::string sourceKey;
        std::string targetKey; // the row to look at afterwards
        Strings expected;      // its four lines; empty: no such row
        int added, filled;
    };
    const ExtrasKind J = ExtrasKind::Journals, P = ExtrasKind::Publishers;
    const Strings fresh = {"neu1", "", "neu3", ""};
    // Byte 0x81 is the DOS code of the letter that Windows text stores as 0xFC. With conversion
    // the key finds the existing journal and fills it; without it the key is a different one, so a
    // row is added and the existing journal keeps four empty lines. The long publisher key is cut
    // to 30 characters before the search, which is why it is found and counted as filled, not
    // added.
    const Case cases[] = {
        {"existing keeps its lines", J, false, false, "Nature", "Nature", {"alt", "", "", ""}, 0, 0},
        {"existing keeps its lines with all", J, true, false, "Nature", "Nature", {"alt", "", "", ""}, 0, 0},
        {"empty first line takes all four", J, false, false, "Cell", "Cell", fresh, 0, 1},
        {"new key skipped", J, false, false, "Neu", "Neu", {}, 0, 0},
        {"new key added with all", J, true, false, "Neu", "Neu", fresh, 1, 0},
        {"empty key fills the empty row", J, false, false, "", "", fresh, 0, 1},
        {"letter case counts", J, true, false, "nature", "nature", fresh, 1, 0},
        {"DOS text converted", J, false, true, "M\x81ller-Journal", "M\xFCller-Journal", fresh, 0, 1},
        {"DOS text not converted",
         J,
         true,
         false,
         "M\x81ller-Journal",
         "M\xFCller-Journal",
         {"", "", "", ""},
         1,
         0},
        {"long key found as cut", P, false, false, kLongPublisher30 + "lschaft Stuttgart", kLongPublisher30,
         fresh, 0, 1},
        {"long key added cut", P, true, false, "Verlag mit einem sehr langen Namen",
         "Verlag mit einem sehr langen N", fresh, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the tables for every case. Without this, the case "DOS text not converted"
        // would find the journal already filled by the case before it, though it expects empty
        // lines.
        SetUp();
        ReferenceRows();
        const Strings& fields = Fields(c.kind);
        Row source = {{fields[0], c.sourceKey}};
        for (int i = 1; i <= 4; ++i)
            source[fields[i]] = lines.at(std::to_string(i));
        ExtrasImport import(session, Options(c.kind, Source(c.kind, {source}), c.all, c.dos));
        const ExtrasImportResult& result = import.Run();
        // A row counts as read even when it is skipped, as with the unknown key "Neu" without
        // importAll.
        EXPECT_EQ(1u, result.rowsRead);
        EXPECT_EQ(c.added, static_cast<int>(result.added));
        EXPECT_EQ(c.filled, static_cast<int>(result.filled));

        const std::string target = Slot(c.kind == J ? kJournalSlot : kPublisherSlot);
        std::vector<Strings> found;
        // Collects every row with the key instead of stopping at the first, so a duplicate row
        // would also fail the comparison with a single expected one.
        for (const Row& row : Rows(target, fields))
            if (row.at(fields[0]) == c.targetKey)
                found.push_back({row.at(fields[1]), row.at(fields[2]), row.at(fields[3]), row.at(fields[4])});
        // No expected strings at all means that the row must not exist, which differs from four
        // empty strings, a row that exists with empty lines.
        if (c.expected.empty())
            EXPECT_TRUE(found.empty());
        else
            EXPECT_EQ(std::vector<Strings>{c.expected}, found);
    }
}

TEST_F(ExtrasImportTest, DosConversionAppliesToTheLinesToo)
{
    ReferenceRows();
    // Cell is used because its first line is empty, so the source line is really written.
    auto source = Source(ExtrasKind::Journals, {{{"Zeitschr", "Cell"},
                                                 {"Titelei1", "Gr\x81\xE1"
                                                              "e"}}});
    ExtrasImport(session, Options(ExtrasKind::Journals, source, false, true)).Run();
    for (const Row& row : Rows(Slot(kJournalSlot), kJournalFields))
        if (row.at("ZEITSCHR") == "Cell") {
            // The literal is split because a hex escape takes in every hex digit that follows;
            // joined, the "e" would become part of the number.
            EXPECT_EQ("Gr\xFC\xDF"
                      "e",
                      row.at("TITELEI1"));
        }
}

// A link is taken when its keyword or its broader term is known, or when everything is imported.
// In either case it is added only if no row already holds the same three values, compared with
// letter case.
TEST_F(ExtrasImportTest, ThesaurusLinkRules)
{
    struct Case {
        const char* name;
        bool all;
        Row link;
        bool added;
    };
    // Optik is unknown but its broader term Physik is in the keyword table, so that link is added;
    // Malerei under Kunst has neither and needs importAll. Organik stands in the second Chemie row
    // and is refused even with importAll, while organik counts as a new term.
    const Case cases[] = {
        {"keyword is known",
         false,
         {{"OBER", "Naturwissenschaft"}, {"SCHLAGW", "Chemie"}, {"UNTER", "Anorganik"}},
         true},
        {"broader term is known",
         false,
         {{"OBER", "Physik"}, {"SCHLAGW", "Optik"}, {"UNTER", "Laser"}},
         true},
        {"neither is known",
         false,
         {{"OBER", "Kunst"}, {"SCHLAGW", "Malerei"}, {"UNTER", "Aquarell"}},
         false},
        {"neither is known, all",
         true,
         {{"OBER", "Kunst"}, {"SCHLAGW", "Malerei"}, {"UNTER", "Aquarell"}},
         true},
        {"empty broader term counts as known", false, {{"SCHLAGW", "Malerei"}, {"UNTER", "\xD6l"}}, true},
        {"held in the second row of its keyword",
         true,
         {{"OBER", "Naturwissenschaft"}, {"SCHLAGW", "Chemie"}, {"UNTER", "Organik"}},
         false},
        {"narrower term differs in letter case",
         false,
         {{"OBER", "Naturwissenschaft"}, {"SCHLAGW", "Chemie"}, {"UNTER", "organik"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ReferenceRows();
        const size_t before = Rows(Slot(kThesaurusSlot), kLinkFields).size();
        ExtrasImport import(session, Options(ExtrasKind::ThesaurusLinks, LinkSource({c.link}), c.all, false));
        EXPECT_EQ(c.added ? 1u : 0u, import.Run().added);
        auto rows = Rows(Slot(kThesaurusSlot), kLinkFields);
        // Has to stop the test on a wrong count, since the last row is taken for the added link
        // below.
        ASSERT_EQ(before + (c.added ? 1 : 0), rows.size());
        if (c.added) {
            // Starts from empty values so that a field the case leaves out, such as OBER, is
            // compared as empty and not ignored.
            Row expected = {{"SCHLAGW", ""}, {"OBER", ""}, {"UNTER", ""}};
            for (const auto& [field, value] : c.link)
                expected[field] = value;
            EXPECT_EQ(expected, rows.back());
        }
    }
}

// Runs the same source twice with importAll. The second run must recognise its own rows even
// though cutting and conversion changed them on the way in.
TEST_F(ExtrasImportTest, ImportingTheSameSideTableAgainAddsNothing)
{
    const std::string longer = "Verlag mit einem sehr langen Namen";
    // The source row for Cell has no first line, so Cell can be filled again on the second run;
    // hence the test compares added rows and table contents, not the filled count. The two long
    // publisher keys both become "Verlag mit einem sehr langen N", and the second finds the row
    // added by the first.
    const struct {
        ExtrasKind kind;
        bool dos;
        std::vector<Row> rows;
    } cases[] = {
        {ExtrasKind::Journals,
         false,
         {{{"Zeitschr", "Neu"}, {"Titelei1", "x"}},
          {{"Zeitschr", "Cell"}, {"Titelei2", "nur Zeile 2"}},
          {{"Zeitschr", "Nature "}, {"Titelei1", "y"}}}},
        // Two keys that differ only beyond the target's 30 characters are one key.
        {ExtrasKind::Publishers,
         true,
         {{{"Verlag", longer + " A"}, {"Verlag1", "a"}},
          {{"Verlag", longer + " B"}, {"Verlag1", "b"}},
          {{"Verlag", "M\x81nchner Verlag"}}}},
        {ExtrasKind::ThesaurusLinks,
         false,
         {{{"OBER", "Kunst"}, {"SCHLAGW", "Malerei"}, {"UNTER", "Aquarell"}},
          {{"OBER", std::string(40, 'o')}, {"SCHLAGW", "Malerei"}, {"UNTER", "Aquarell"}},
          {{"SCHLAGW", "Malerei"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SetUp();
        ReferenceRows();
        const std::string source = Source(c.kind, c.rows);
        const std::string target = Options(c.kind, source, true, c.dos).target;
        ExtrasImport first(session, Options(c.kind, source, true, c.dos));
        // Makes sure the first run added something; otherwise the zero of the second run would
        // prove nothing.
        EXPECT_GT(first.Run().added, 0u);
        const auto after = Rows(target, Fields(c.kind));
        ExtrasImport second(session, Options(c.kind, source, true, c.dos));
        const ExtrasImportResult& again = second.Run();
        EXPECT_EQ(0u, again.added);
        EXPECT_EQ(after, Rows(target, Fields(c.kind)));
    }
}

TEST_F(ExtrasImportTest, GaugeCountsRowsAndCancelEndsAfterTheCurrentRow)
{
    class Progress : public ExtrasImportProgress {
    public:
        // Zero means never cancel. With 2, the answer turns to true once two rows have been
        // reported.
        bool CancelRequested() override { return cancelAfter && percents.size() >= cancelAfter; }
        void RowDone(int percent) override { percents.push_back(percent); }
        size_t cancelAfter = 0;
        std::vector<int> percents;
    };
    std::vector<Row> rows;
    for (char c = 'A'; c < 'A' + 8; ++c)
        rows.push_back({{"Zeitschr", std::string(1, c)}});
    auto source = Source(ExtrasKind::Journals, rows);

    {
        Progress all;
        ExtrasImport complete(session, Options(ExtrasKind::Journals, source, true, false));
        EXPECT_FALSE(complete.Run(&all).cancelled);
        // (row + 1) / 8 x 100, halves to the even number, never above 100.
        EXPECT_EQ((std::vector<int>{25, 38, 50, 62, 75, 88, 100, 100}), all.percents);
    }
    Progress cancelling;
    cancelling.cancelAfter = 2;
    // Gives the second run a journal table without the eight keys the complete run added.
    SetUp();
    ExtrasImport cancelled(session, Options(ExtrasKind::Journals, source, true, false));
    const ExtrasImportResult& result = cancelled.Run(&cancelling);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(2u, result.rowsRead);
    // Rows merged before the cancel stay in the table; nothing is rolled back.
    EXPECT_EQ((Strings{"", "A", "B"}), Keys(Slot(kJournalSlot), "ZEITSCHR"));
}

// Three rows are offered: the first is added, the second meets a locked row and throws, the third
// must not be reached.
TEST_F(ExtrasImportTest, AnErrorEndsTheMergeAndKeepsWhatWasMerged)
{
    ReferenceRows();
    auto source = Source(
        ExtrasKind::Journals,
        {{{"Zeitschr", "Erst"}}, {{"Zeitschr", "Cell"}, {"Titelei1", "x"}}, {{"Zeitschr", "Sp\xE4t"}}});
    auto other = session.Open(Slot(kJournalSlot), engine::ShareMode::Shared, "ZEITSCHR");
    ASSERT_TRUE(other->FindKey("Cell"));
    other->Edit(); // another user holds the row

    ExtrasImport import(session, Options(ExtrasKind::Journals, source, true, false));
    EXPECT_THROW(import.Run(), engine::Error);
    // Run returned nothing because it threw, so the counts come from Result. The failing row is
    // not counted.
    EXPECT_EQ(1u, import.Result().rowsRead);
    other->Cancel();
    // Erst stays although the import failed, and the third key is missing.
    EXPECT_EQ((Strings{"", "Cell", "Erst", "M\xFCller-Journal", "Nature"}),
              Keys(Slot(kJournalSlot), "ZEITSCHR"));

    // A source without the fields of its kind fails at once.
    ExtrasImport wrong(session, Options(ExtrasKind::Publishers, source, true, false));
    // The source holds journal fields, so the publisher fields cannot be found and the import ends
    // before reading a row.
    EXPECT_THROW(wrong.Run(), engine::Error);
    EXPECT_EQ(0u, wrong.Result().rowsRead);
}

TEST_F(ExtrasImportTest, JobTextAndUsableSources)
{
    // Table values in this file are written as single-byte escapes, but these texts are compared
    // as UTF-8, so the umlauts stand directly in the literals.
    EXPECT_EQ("Importiere alle erw. Zeitschrifteninfos in die Referenztabelle.",
              ExtrasImport::Description(ExtrasKind::Journals, true, false).toStdString());
    EXPECT_EQ("Importiere benötigte erw. Verlagsinfos in die Referenztabelle. Konvertiere DOS-Text nach "
              "Windows-Text.",
              ExtrasImport::Description(ExtrasKind::Publishers, false, true).toStdString());
    EXPECT_EQ("Importiere benötigte Thesaurus-Verknüpfungen in die Referenztabelle.",
              ExtrasImport::Description(ExtrasKind::ThesaurusLinks, false, false).toStdString());

    // Both sources are empty, since usability depends on the fields present and not on rows. A
    // thesaurus reference table can itself serve as a links source.
    const std::string journals = Source(ExtrasKind::Journals, {});
    const std::string links = LinkSource({});
    const struct {
        std::string path;
        ExtrasKind kind;
        bool usable;
    } cases[] = {
        {journals, ExtrasKind::Journals, true},    {journals, ExtrasKind::Publishers, false},
        {links, ExtrasKind::ThesaurusLinks, true}, {Slot(kThesaurusSlot), ExtrasKind::ThesaurusLinks, true},
        {links, ExtrasKind::Journals, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.usable, ExtrasImport::Usable(*session.Open(c.path), c.kind)) << c.path;
}

} // namespace
