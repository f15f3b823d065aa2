// Creating, replacing, deleting, renaming and batch-copying tables with their companion files.
#include "engine/batch_copy.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/session.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using engine::FieldDef;
using engine::TableDef;
using engine::Value;
using karto::test::Row;

namespace {

// Drives a session's table operations in a temporary directory and checks them twice: by the names
// of the files left there and by the records read back through a cursor. Creating, replacing,
// renaming and deleting must treat a table and its .dbt and .mdx companions as one unit, whatever
// the letter case of their names. The batch copy tests then carry records into a table of the same
// layout and into one with other fields. Refused operations are expected to throw engine::Error.
class SessionTest : public ::testing::Test {
protected:
    std::vector<std::string> Files()
    {
        std::vector<std::string> names = engine::Env::Default().List(dir.path().string());
        // Sorted so that the comparisons do not depend on the order in which List returns the
        // names.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The cursor ends with this helper, so a test that goes on to rename or delete the table holds
    // no cursor on it from here.
    void CreateSample(const std::string& name, const std::vector<Row>& rows)
    {
        session.CreateTable(dir.file(name), karto::test::SampleDef());
        auto c = session.Open(dir.file(name));
        for (const Row& r : rows)
            karto::test::AppendRow(*c, r);
    }

    // Declared before the session, so it is destroyed after it.
    karto::test::TempDir dir;
    engine::Session session;
};

TEST_F(SessionTest, CreateRefusesAnInvalidDefinitionAndWritesNothing)
{
    // Each case starts from a fresh sample definition and changes it in one respect, so the
    // refusal can be put down to that change.
    auto with = [](const std::function<void(TableDef&)>& change) {
        TableDef def = karto::test::SampleDef();
        change(def);
        return def;
    };
    struct Case {
        const char* why;
        TableDef def;
    } cases[] = {
        {"no fields", with([](TableDef& d) { d.fields.clear(); })},
        {"name of 11", with([](TableDef& d) { d.fields[0].name = "ABCDEFGHIJK"; })},
        {"name with umlaut", with([](TableDef& d) { d.fields[0].name = "M\xDCLL"; })},
        {"name starting with a digit", with([](TableDef& d) { d.fields[0].name = "1A"; })},
        {"same name in other case", with([](TableDef& d) { d.fields[1].name = "name"; })},
        {"text of 0", with([](TableDef& d) { d.fields[0] = FieldDef::Text("A", 0); })},
        {"text of 255", with([](TableDef& d) { d.fields[0] = FieldDef::Text("A", 255); })},
        {"unknown driver", with([](TableDef& d) { d.language_driver = "DB437US0"; })},
        {"tag on a missing field", with([](TableDef& d) {
             d.indexes = {{"AUTOR", "AUTOR", 0}};
         })},
        {"two tags of one name", with([](TableDef& d) {
             // The tags index different fields; only their names clash, once letter case is
             // ignored.
             d.indexes = {{"N", "NAME", 0}, {"n", "JAHR", 0}};
         })},
        {"tag on a memo field", with([](TableDef& d) {
             d.indexes = {{"M", "MEMO1", 0}};
         })},
        {"tag with options", with([](TableDef& d) {
             d.indexes = {{"N", "NAME", engine::kIndexUnique}};
         })},
        {"48 tags", with([](TableDef& d) {
             // T0 to T47 are distinct names on an existing field, which leaves the number of tags
             // as the only reason to refuse.
             for (int i = 0; i < 48; ++i)
                 d.indexes.push_back({"T" + std::to_string(i), "NAME", 0});
         })},
        {"record too long", with([](TableDef& d) {
             d.fields.clear();
             // Each width is allowed by itself, but 16 fields of 254 bytes and the deletion mark
             // make 16 * 254 + 1 = 4065 bytes.
             for (int i = 0; i < 16; ++i)
                 d.fields.push_back(FieldDef::Text("F" + std::to_string(i), 254));
         })},
    };
    for (const Case& k : cases) {
        EXPECT_THROW(session.CreateTable(dir.file("neu.dbf"), k.def), engine::Error) << k.why;
        // Checked after every case because they share one path: a table left behind would make the
        // next creation throw merely because the file exists.
        EXPECT_TRUE(Files().empty()) << k.why;
    }
}

TEST_F(SessionTest, CreateWritesTheHeaderAndReplacesOnlyWhenAsked)
{
    TableDef def = karto::test::SampleDef();
    def.fields[0].name = "Name"; // stored upper-case
    def.indexes = {{"NAME", "Name", 0}};
    def.language_driver = ""; // the engine's default is the ANSI driver
    // The path has no extension: .dbf is added, and the companions take the same base name, the
    // memo file for the memo field and the index file for the tag.
    session.CreateTable(dir.file("Lit"), def);
    EXPECT_EQ((std::vector<std::string>{"Lit.dbf", "Lit.dbt", "Lit.mdx"}), Files());
    std::string bytes = karto::test::ReadFileBytes(dir.file("Lit.dbf"));
    engine::DbfHeader h = engine::ParseDbfHeader(bytes, bytes.size());
    EXPECT_EQ(0x8B, h.version);
    EXPECT_EQ(0x57, h.language_driver);
    EXPECT_EQ("NAME", h.fields[0].name);
    EXPECT_EQ(engine::FieldType::Numeric, h.fields[1].type);
    EXPECT_EQ(engine::kIntegerWidth, h.fields[1].width);
    std::string dbt = karto::test::ReadFileBytes(dir.file("Lit.dbt"));
    // A new memo file is just its header block of 512 bytes, so the next free block, stored at
    // offset 0, is number 1. The block length stands at offset 20.
    EXPECT_EQ(512u, dbt.size());
    EXPECT_EQ(1u, engine::GetLE32(dbt, 0));
    EXPECT_EQ(512u, engine::GetLE16(dbt, 20));

    {
        auto c = session.Open(dir.file("LIT.DBF")); // found case-blind
        // This one record shows below that the refused creation left the old table as it was.
        karto::test::AppendRow(*c, {"alt"});
    }
    EXPECT_THROW(session.CreateTable(dir.file("lit.dbf"), def), engine::Error);
    EXPECT_EQ(1u, session.Open(dir.file("lit"))->RecordCount());

    engine::Env::Default().Rename(dir.file("Lit.mdx"), dir.file("LIT.MDX")); // found case-blind
    TableDef plain;
    plain.fields = {FieldDef::Text("A", 5)};
    // The new definition has neither memo field nor tag, so a companion still present afterwards
    // could only be an old one. The file keeps its spelling Lit.dbf although lit.dbf is asked for.
    session.CreateTable(dir.file("lit.dbf"), plain, /*replace=*/true);
    EXPECT_EQ(std::vector<std::string>{"Lit.dbf"}, Files()); // the old memo and index went with it
    auto c = session.Open(dir.file("Lit.dbf"));
    EXPECT_EQ(0u, c->RecordCount());
    EXPECT_EQ(0x03, c->table().version());
}

TEST_F(SessionTest, RenameAndDeleteTakeTheCompanionsFoundCaseBlind)
{
    CreateSample("Lit.DBF", {{"a", 1, std::nullopt, "memo"}});
    // Not a real index, only a file with the table's base name in another letter case: companions
    // are found by name.
    karto::test::WriteFileBytes(dir.file("lit.mdx"), "index");
    // Belongs to no table here and must survive both the rename and the deletions.
    karto::test::WriteFileBytes(dir.file("andere.dbt"), "fremd");
    session.RenameTable(dir.file("lit"), dir.file("neu.dbf"));
    EXPECT_EQ((std::vector<std::string>{"andere.dbt", "neu.dbf", "neu.dbt", "neu.mdx"}), Files());
    EXPECT_EQ((std::vector<Row>{{"a", 1, std::nullopt, "memo"}}),
              karto::test::AllRows(session, dir.file("neu")));

    CreateSample("ziel.dbf", {});
    // The target exists under another letter case, which must count as taken; in the next line the
    // source is missing.
    EXPECT_THROW(session.RenameTable(dir.file("neu"), dir.file("ZIEL")), engine::Error);
    EXPECT_THROW(session.RenameTable(dir.file("fehlt"), dir.file("x")), engine::Error);

    session.DeleteTable(dir.file("NEU.dbf"));
    session.DeleteTable(dir.file("ziel"));
    EXPECT_EQ(std::vector<std::string>{"andere.dbt"}, Files());
    EXPECT_THROW(session.DeleteTable(dir.file("neu")), engine::Error);
}

TEST_F(SessionTest, BatchCopyKeepsNullsAndMemoBytesAndFitsANewLayout)
{
    // The length is given because the text holds a NUL byte, at which a plain literal would end: 7
    // bytes up to the line end, 4 single bytes and 5 for the rest make 16.
    const std::string memo("Zeile\r\n\xE4\0\x1A\x1F Ende", 16);
    // The last name has 22 characters and is expected back cut to 20, the width of NAME.
    CreateSample("quelle.dbf", {{"M\xFCller", 1999, engine::Date{1999, 1, 2}, memo},
                                {"", std::nullopt, std::nullopt, ""},
                                {"gel\xF6scht", 3},
                                {"Zweiundzwanzig Zeichen", 4}});
    auto src = session.Open(dir.file("quelle.dbf"));
    ASSERT_TRUE(src->GotoRecord(3));
    src->Delete();
    // Leaves the cursor in mid-table: the copy must still begin with record 1, skip the deleted
    // record 3 and return the cursor to record 2.
    ASSERT_TRUE(src->GotoRecord(2));

    EXPECT_EQ(3u, engine::BatchCopy(session, *src, dir.file("kopie.dbf")));
    EXPECT_EQ(2u, src->RecNo());
    std::vector<Row> same = {{"M\xFCller", 1999, engine::Date{1999, 1, 2}, memo},
                             {"", std::nullopt, std::nullopt, ""},
                             {"Zweiundzwanzig Zeich", 4}};
    EXPECT_EQ(same, karto::test::AllRows(session, dir.file("kopie.dbf")));

    TableDef narrow;
    // Fields are matched by name, not position or letter case. NAME is cut to 4 characters, JAHR
    // turns from number to text, NEU has no source and stays null, and AM is dropped.
    narrow.fields = {FieldDef::Memo("memo1"), FieldDef::Text("NAME", 4), FieldDef::Text("JAHR", 6),
                     FieldDef::OfDate("NEU")};
    // The first copy still exists, so without the replace flag this is refused.
    EXPECT_THROW(engine::BatchCopy(session, *src, dir.file("kopie.dbf"), &narrow), engine::Error);
    EXPECT_EQ(3u, engine::BatchCopy(session, *src, dir.file("kopie.dbf"), &narrow, /*replace=*/true));
    auto c = session.Open(dir.file("kopie.dbf"));
    struct Expect {
        Value memo, name, jahr, neu;
    } expected[] = {
        {Value::Text(memo), Value::Text("M\xFCll"), Value::Text("1999"), Value::Null()},
        {Value::Null(), Value::Null(), Value::Null(), Value::Null()},
        {Value::Null(), Value::Text("Zwei"), Value::Text("4"), Value::Null()},
    };
    // The cursor stands on the first record once opened. Three steps must bring it to the end,
    // which rules out a fourth record.
    for (const Expect& e : expected) {
        EXPECT_EQ(e.memo, c->Field("MEMO1"));
        EXPECT_EQ(e.name, c->Field("NAME"));
        EXPECT_EQ(e.jahr, c->Field("JAHR"));
        EXPECT_EQ(e.neu, c->Field("NEU"));
        c->Next();
    }
    EXPECT_TRUE(c->Eof());
}

} // namespace
