// The reference tables: layouts, file names and the creation of one table with its empty first
// record, as the first start and the rebuild create them.
#include "common/referencetables.h"

#include "common/settings.h"
#include "engine/error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// One expected column. The type is not listed, because the layout test requires character fields
// throughout.
struct FieldSpec {
    const char* name;
    int width;
};

// What one table must look like for one way of creating it. The first field is the key, and the
// tags are listed in the order they are defined. readerTag is the spelling ReferenceIndexTag
// returns, which may differ in case from the created tag, as "AUTOR" does from "Autor".
struct LayoutCase {
    ReferenceSlot slot;
    ReferenceCreation mode;
    const char* fileOnDisk;
    std::vector<FieldSpec> fields;
    std::vector<const char*> tags;
    const char* readerTag;
};

const ReferenceCreation kFirst = ReferenceCreation::FirstStart;
const ReferenceCreation kRebuild = ReferenceCreation::Rebuild;

// Built once, on the first call. The first start is covered for all eight slots, the rebuild only
// for the three whose file name, tag or key width differs from it.
const std::vector<LayoutCase>& LayoutCases()
{
    static const std::vector<LayoutCase> cases = {
        {kAuthorSlot, kFirst, "Autor.dbf", {{"AUTOR", 72}}, {"Autor"}, "AUTOR"},
        {kTitleSlot, kFirst, "BTITEL.dbf", {{"TITEL", 72}}, {"TITEL"}, "TITEL"},
        {kJournalSlot,
         kFirst,
         "Btitelei.dbf",
         {{"ZEITSCHR", 72}, {"TITELEI1", 72}, {"TITELEI2", 72}, {"TITELEI3", 72}, {"TITELEI4", 72}},
         {"ZEITSCHR"},
         "ZEITSCHR"},
        {kCatalogSlot, kFirst, "Katalog.dbf", {{"KATALOG", 22}}, {"KATALOG"}, "KATALOG"},
        {kLocationSlot, kFirst, "standort.dbf", {{"STANDORT", 22}}, {"standort"}, "STANDORT"},
        {kKeywordSlot, kFirst, "Schlagw.dbf", {{"SCHLAGW", 30}}, {"Schlagw"}, "SCHLAGW"},
        {kThesaurusSlot,
         kFirst,
         "Thes.dbf",
         {{"SCHLAGW", 32}, {"OBER", 32}, {"UNTER", 32}},
         {"Ober", "Schlagw", "Unter"},
         "SCHLAGW"},
        {kPublisherSlot,
         kFirst,
         "Verlag.dbf",
         {{"VERLAG", 30}, {"VERLAG1", 72}, {"VERLAG2", 72}, {"VERLAG3", 72}, {"VERLAG4", 72}},
         {"Verlag"},
         "Verlag"},
        // The rebuild writes the settings' spellings and the wide publisher key.
        {kTitleSlot, kRebuild, "Btitel.dbf", {{"TITEL", 72}}, {"Titel"}, "TITEL"},
        {kLocationSlot, kRebuild, "Standort.dbf", {{"STANDORT", 22}}, {"Standort"}, "STANDORT"},
        {kPublisherSlot,
         kRebuild,
         "Verlag.dbf",
         {{"VERLAG", 72}, {"VERLAG1", 72}, {"VERLAG2", 72}, {"VERLAG3", 72}, {"VERLAG4", 72}},
         {"Verlag"},
         "Verlag"},
    };
    return cases;
}

// Creating a table also writes its path to the global Settings, so the settings unit has to be set
// up for each test and released after it.
class ReferenceTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSettingsUnit();
        AllocSettingsBuffers();
    }
    void TearDown() override { DoneSettingsUnit(); }

    QString Dir() const { return QString::fromStdString(dir_.path().string()); }

    // Declared before the session, and so destroyed after it: the directory is still there while
    // the session goes away.
    karto::test::TempDir dir_;
    engine::Session session_;
};

TEST_F(ReferenceTablesTest, EachNewTableHasItsLayoutAndOneRecordWithAnEmptyKey)
{
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.fileOnDisk);
        // A fresh directory per case. The title table occurs as "BTITEL.dbf" and "Btitel.dbf",
        // which would otherwise meet in one place.
        karto::test::TempDir dir;
        const QString qdir = QString::fromStdString(dir.path().string());
        TLDTable table(session_);
        const QString path = CreateReferenceTable(table, c.slot, qdir, c.mode);

        EXPECT_EQ((dir.path() / c.fileOnDisk).string(), path.toStdString());
        EXPECT_TRUE(fs::exists(dir.path() / c.fileOnDisk));
        // A successful creation also enters the path in the settings slot.
        EXPECT_EQ(path, Settings->RefTablePaths[c.slot]);
        // The table object is left closed, so the session can open the file below.
        EXPECT_FALSE(table.Active());
        EXPECT_EQ("DBWINUS0", table.LangDriver());
        EXPECT_EQ(TTableType::ttDBase, table.TableType());

        // Fatal, since the loop indexes both lists by the same position.
        ASSERT_EQ(c.tags.size(), table.IndexDefs().size());
        for (size_t i = 0; i < c.tags.size(); ++i) {
            EXPECT_EQ(c.tags[i], table.IndexDefs()[i].name);
            // The tag's expression is the bare field name, compared without regard to case: tag
            // "Ober" indexes field OBER.
            EXPECT_TRUE(engine::EqualsNoCase(c.tags[i], table.IndexDefs()[i].expression));
            EXPECT_EQ(0u, table.IndexDefs()[i].options);
        }
        EXPECT_EQ(ReferenceIndexTag(c.slot), c.readerTag);
        // The key field is the first column in each layout.
        EXPECT_EQ(c.fields[0].name, ReferenceKeyField(c.slot));

        auto cursor = session_.Open(path.toStdString());
        // The byte in the file that stands for the driver named DBWINUS0 above.
        EXPECT_EQ(0x57, cursor->table().language_driver());
        ASSERT_EQ(c.fields.size(), cursor->FieldCount());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(c.fields[i].name, cursor->layout().field(i).name);
            EXPECT_EQ(engine::FieldType::Character, cursor->layout().field(i).type);
            EXPECT_EQ(c.fields[i].width, cursor->layout().field(i).width);
        }
        // The single record is blank, and a blank character field reads as null.
        ASSERT_EQ(1u, cursor->RecordCount());
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_TRUE(cursor->Field(i).IsNull()) << c.fields[i].name;
    }
}

TEST_F(ReferenceTablesTest, FileNamesAndPathsFollowTheSettingsSpelling)
{
    // Indexed by slot, so the order has to follow the slot numbers.
    const char* settingsNames[] = {"Autor.dbf",    "Btitel.dbf",  "Btitelei.dbf", "Katalog.dbf",
                                   "Standort.dbf", "Schlagw.dbf", "Thes.dbf",     "Verlag.dbf"};
    for (ReferenceSlot slot : kAllReferenceSlots) {
        EXPECT_EQ(settingsNames[slot], ReferenceFileName(slot).toStdString());
        // Leaving out the mode means the rebuild's spelling.
        EXPECT_EQ(ReferenceFileName(slot), ReferenceFileName(slot, kRebuild));
        // The two spellings may differ only in case, as "Standort.dbf" and "standort.dbf" do.
        EXPECT_EQ(0, ReferenceFileName(slot).compare(ReferenceFileName(slot, kFirst), Qt::CaseInsensitive));
    }
    // A directory is accepted with or without its trailing slash.
    EXPECT_EQ("/data/ref/Thes.dbf", ReferenceTablePath("/data/ref/", kThesaurusSlot).toStdString());
    EXPECT_EQ("/data/ref/BTITEL.dbf", ReferenceTablePath("/data/ref", kTitleSlot, kFirst).toStdString());
}

// Runs the creation twice over an existing table, first while a cursor holds it open and then
// after the cursor is gone.
TEST_F(ReferenceTablesTest, RecreatingReplacesAClosedTableButNeverOneThatIsOpen)
{
    TLDTable table(session_);
    const QString path = CreateReferenceTable(table, kAuthorSlot, Dir(), kRebuild);
    {
        auto cursor = session_.Open(path.toStdString());
        cursor->Append();
        cursor->SetField("AUTOR", engine::Value::Text("Goethe"));
        cursor->Post();
        // The blank record from the creation plus the one just added.
        ASSERT_EQ(2u, cursor->RecordCount());

        // Someone has it open: the creation fails and leaves the table with its records.
        Settings->RefTablePaths[kAuthorSlot] = "";
        // The settings path was emptied just before, so finding it still empty afterwards shows
        // that a failed creation enters nothing.
        EXPECT_THROW(CreateReferenceTable(table, kAuthorSlot, Dir(), kRebuild), engine::Error);
        EXPECT_FALSE(table.Active());
        EXPECT_EQ("", Settings->RefTablePaths[kAuthorSlot]);
        // Reads the state again, so that the count does not rest on what the cursor knew before
        // the attempt.
        cursor->Refresh();
        EXPECT_EQ(2u, cursor->RecordCount());
    }
    // Closed everywhere: replaced by the one empty record. The first start's spelling names the
    // same file.
    CreateReferenceTable(table, kAuthorSlot, Dir(), kFirst);
    // The inner block has ended and released its cursor, which is what allowed the replacement.
    // The count falls from 2 to 1, and "Goethe" is gone.
    auto cursor = session_.Open(path.toStdString());
    EXPECT_EQ(1u, cursor->RecordCount());
    EXPECT_TRUE(cursor->Field("AUTOR").IsNull());
}

// The path reaches the settings only when the creation succeeds, and the table object stays closed
// after the error.
TEST_F(ReferenceTablesTest, ADirectoryThatDoesNotExistFailsWithoutAPath)
{
    TLDTable table(session_);
    EXPECT_THROW(CreateReferenceTable(table, kKeywordSlot, Dir() + "/missing", kFirst), engine::Error);
    EXPECT_EQ("", Settings->RefTablePaths[kKeywordSlot]);
    EXPECT_FALSE(table.Active());
}

} // namespace
