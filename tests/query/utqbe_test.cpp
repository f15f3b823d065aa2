// The query data set on a literature table: tree -> QBE text -> TQBE -> answer table.
#include "query/utqbe.h"

#include "common/settings.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "platform/tempfile.h"
#include "query/q_util.h"

#include "query_fixture.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace query_test;
namespace fs = std::filesystem;

namespace {

using Values = std::map<int, engine::Value>;

// A plain char pointer carries no length, so this suits only text without a zero byte. The memo of
// r1 has one inside and is therefore built from a std::string with its length of 11 given.
engine::Value T(const char* s)
{
    return engine::Value::Text(s);
}

// r1..r6 in record order (BEARB holds the name); r4 is deleted.
const std::vector<Values> kRecords = {
    {{BEARB, T("r1")},
     {AUTOR, T("Meyer, Hans")},
     {TITEL, T("Faust")},
     {JAHR, engine::Value::Integer(1995)},
     {ORT, T("Berlin")},
     {SCHLAGW, T("Drama")},
     {SCHLAGW3, T("Klassik")},
     {MEMO1, engine::Value::Text(std::string("Notiz\0\x1A\x1F\r\n\xE4", 11))}},
    {{BEARB, T("r2")},
     {AUTOR, T("Schulz")},
     {AUTOR1, T("Meyer, Eva")},
     {TITEL, T("Chemie")},
     {TITEL1, T("und Faust")},
     {JAHR, engine::Value::Integer(1985)},
     {SCHLAGW0, T("Klassik")}},
    {{BEARB, T("r3")},
     {AUTOR, T("M\xFCller")},
     {TITEL, T("Er sagte \"Ja\" | nein")},
     {SCHLAGW8, T("Drama")},
     {AM, engine::Value::OfDate({1990, 2, 1})},
     {MEMO1, engine::Value::Text(std::string(2000, 'x'))}},
    {{BEARB, T("r4")}, {AUTOR, T("Meyer, Tot")}, {TITEL, T("Faust")}, {JAHR, engine::Value::Integer(1995)}},
    {{BEARB, T("r5")},
     {AUTOR, T("\xC4rger, Karl")},
     {TITEL, T("Chemie")},
     {TITEL1, T("Faust II")},
     {JAHR, engine::Value::Integer(2001)}},
    {{BEARB, T("r6")},
     {AUTOR, T("Hans Sachs")},
     {AUTOR1, T("Meyer")},
     {SCHLAGW, T("Drama")},
     {SCHLAGW1, T("Lyrik")}},
};

// Every line gets its CR LF, the last one too, because the result is compared byte for byte with
// watch.qbe.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Gives each test a fresh temp directory, a literature table with six records, one of them
// deleted, and a query object set to dBASE answers. The tests compare both the returned names and
// the files left behind.
class TQBETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings has to exist before the assignments below, so these two calls come first.
        InitSettingsUnit();
        AllocSettingsBuffers();
        fs::create_directory(temp_);
        // Answer tables and watch.qbe go below this directory, which lets TempFiles see everything
        // a query leaves.
        Settings->TempDir = QString::fromStdString(temp_);
        Settings->DebugQuery = 1;
        MakeLiterature(db_);
        // A new TQBE starts with the Paradox type, and opening with that type throws, so the tests
        // that produce an answer need this.
        qbe_.SetAnswerType(TTableType::ttDBase);
    }
    void TearDown() override { DoneSettingsUnit(); }

    void MakeLiterature(const std::string& path)
    {
        session_.CreateTable(path, LiteratureDef());
        auto c = session_.Open(path);
        // The position in kRecords plus one becomes the record number. Fields missing from a map
        // are never set and stay empty, which the tests on years and keywords rely on.
        for (const Values& record : kRecords) {
            c->Append();
            for (const auto& [field, value] : record)
                c->SetField(static_cast<size_t>(field), value);
            c->Post();
        }
        // Record numbers start at 1, so this is r4. Deleting it leaves the numbers of r5 and r6 as
        // they are: the last test still expects r6 as record 6.
        ASSERT_TRUE(c->GotoRecord(4));
        c->Delete();
    }

    // The BEARB values of a table's records, in record order.
    std::vector<std::string> Names(const std::string& path)
    {
        // The path may be given without its extension, as the answer names are. The cursor is
        // local, so the table is no longer held when the caller goes on to reopen or replace it.
        std::vector<std::string> names;
        auto c = session_.Open(path);
        for (c->First(); !c->Eof(); c->Next())
            names.push_back(c->Field(BEARB).AsText());
        return names;
    }

    // The files below the temp directory, by their paths relative to it.
    std::set<std::string> TempFiles() const
    {
        // Directories are skipped, so an empty private temp directory still counts as no files
        // left.
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(temp_))
            if (e.is_regular_file())
                names.insert(fs::relative(e.path(), temp_).string());
        return names;
    }
    // Where watch.qbe goes, relative to the temp directory.
    std::string Watch() const
    {
        return fs::relative(platform::PrivateTempDir(temp_), temp_).string() + "/watch.qbe";
    }

    // The order of these members matters: both paths are built from dir_, and qbe_ refers to
    // session_, so each must come after what it uses. Destruction then runs the other way, with
    // the directory going last.
    karto::test::TempDir dir_;
    const std::string temp_ = dir_.file("tmp");
    const std::string db_ = dir_.file("Literatur.dbf");
    engine::Session session_;
    TQBE qbe_{session_};
};

// Runs each tree through StartQbeQuery and compares the answer table row by row with the source
// records it was taken from.
TEST_F(TQBETest, QueryTreesGiveTheirRecordsInRecordOrderWithAllValues)
{
    // The first two numbers of a condition are its column and its row. Rows of one column must all
    // hold, columns are alternatives: year 2001 or place Berlin gives r5 and r1, listed as r1, r5.
    // The collation cases fail under byte order: there the umlaut in r3 would sort after "Mz" and
    // the one in r5 after "M".
    struct Case {
        const char* name;
        QueryTree tree;
        std::vector<std::string> names;
    } cases[] = {
        {"equal", Tree({{1, 1, AUTOR, kEqual, "Schulz"}}), {"r2"}},
        {"smaller by the collation: umlauts beside their letter",
         Tree({{1, 1, AUTOR, kSmaller, "M"}}),
         {"r5", "r6"}},
        {"greater by the collation", Tree({{1, 1, AUTOR, kBigger, "Mz"}}), {"r2"}},
        {"begins, deleted records left out", Tree({{1, 1, AUTOR, kBegins, "mey"}}), {"r1"}},
        {"author contains finds either author field",
         Tree({{1, 1, AUTOR, kContains, "meyer"}}),
         {"r1", "r2", "r6"}},
        {"title contains finds the continuation",
         Tree({{1, 1, TITEL, kContains, "FAUST"}}),
         {"r1", "r2", "r5"}},
        {"author and title contains in one column",
         Tree({{1, 1, AUTOR, kContains, "meyer"}, {1, 2, TITEL, kContains, "faust"}}),
         {"r1", "r2"}},
        {"one keyword in any keyword field", Tree({{1, 1, SCHLAGW, kEqual, "Drama"}}), {"r1", "r3", "r6"}},
        {"two keywords in one column, each in any field",
         Tree({{1, 1, SCHLAGW, kEqual, "Drama"}, {1, 2, SCHLAGW, kEqual, "Klassik"}}),
         {"r1"}},
        {"year range", Tree({{1, 1, JAHR, kBigger, "1980"}, {1, 2, JAHR, kSmaller, "2000"}}), {"r1", "r2"}},
        {"date", Tree({{1, 1, AM, kEqual, "01.02.1990"}}), {"r3"}},
        {"quotes and a bar in the text", Tree({{1, 1, TITEL, kEqual, "Er sagte \"Ja\" | nein"}}), {"r3"}},
        {"columns are alternatives",
         Tree({{1, 1, JAHR, kEqual, "2001"}, {2, 1, ORT, kEqual, "Berlin"}}),
         {"r1", "r5"}},
        {"the worked example", WorkedExample(), {"r1"}},
        {"an empty answer is an empty table", Tree({{1, 1, TITEL, kEqual, "Nichts"}}), {}},
    };
    // Stays open over all cases, so every query also runs while another cursor has the source
    // table open.
    auto source = session_.Open(db_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string means success. Everything below reads the answer, so a failure ends the
        // test here.
        ASSERT_EQ("", StartQbeQuery(qbe_, c.tree, db_));
        EXPECT_TRUE(qbe_.Active());
        EXPECT_EQ(0, Settings->QueryFailed);
        const std::string answer = Settings->AnswerTablePath.toStdString();
        EXPECT_EQ(answer, qbe_.AnswerTable());
        EXPECT_EQ(fs::path(temp_), fs::path(answer).parent_path());
        EXPECT_EQ(Joined(qbe_.QBE()),
                  karto::test::ReadFileBytes(platform::PrivateTempDir(temp_) + "/watch.qbe"));

        // Closed after the copy: the browse window opens it exclusively.
        auto out = session_.Open(answer + ".dbf", engine::ShareMode::Exclusive);
        EXPECT_EQ(source->layout().fields(), out->layout().fields());
        EXPECT_EQ(engine::kDbWinUs0, out->table().language_driver());
        EXPECT_FALSE(out->table().production_index());
        // A wrong count has to stop the test, since the loop uses the row number as an index into
        // AnswerRecNos.
        ASSERT_EQ(c.names.size(), qbe_.RecordCount());
        size_t i = 0;
        for (out->First(); !out->Eof(); out->Next(), ++i) {
            ASSERT_LT(i, c.names.size());
            EXPECT_EQ(c.names[i], out->Field(BEARB).AsText());
            // AnswerRecNos holds the source record number of each answer row, which places the
            // source cursor on the original. For the case with 2001 and Berlin these are 1 and 5.
            ASSERT_TRUE(source->GotoRecord(qbe_.AnswerRecNos()[i]));
            // Goes by position over 32 fields; a field added to the definition beyond these would
            // not be compared.
            for (size_t f = 0; f < 32; ++f)
                EXPECT_EQ(source->Field(f), out->Field(f)) << kNames[f]; // memo bytes and nulls included
        }
        EXPECT_EQ(c.names.size(), i);
        // The exclusive hold has to end before the files are deleted. Close does not delete the
        // answer, so both files are removed by hand and the next case starts without them.
        out.reset();
        qbe_.Close();
        fs::remove(answer + ".dbf");
        fs::remove(answer + ".dbt");
    }
}

TEST_F(TQBETest, AFailedStartReportsItsMessageAndLeavesNoAnswer)
{
    // The expected files show how far each start came. The first two are refused before watch.qbe
    // is written; the missing database is noticed only afterwards, so that file remains. The text
    // of 81 characters is one over the limit of 80.
    struct Case {
        const char* name;
        QueryTree tree;
        std::string db;
        std::string error;
        std::set<std::string> files; // in the temp directory afterwards
    } cases[] = {
        {"an over-long text is refused before anything runs",
         Tree({{1, 1, TITEL, kContains, std::string(81, 'a')}}),
         db_,
         "länger als 80",
         {}},
        {"a year that is no number", Tree({{1, 1, JAHR, kEqual, "neunzehn"}}), db_, "keine ganze Zahl", {}},
        {"a database that does not exist",
         Tree({{1, 1, TITEL, kEqual, "Faust"}}),
         dir_.file("fehlt.dbf"),
         "Tabelle nicht gefunden",
         {Watch()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a watch.qbe left by an earlier case, which would otherwise be counted for this
        // one.
        fs::remove_all(platform::PrivateTempDir(temp_));
        std::string error = StartQbeQuery(qbe_, c.tree, c.db);
        // Only part of the message is compared, so the text around it may vary.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        EXPECT_FALSE(qbe_.Active());
        EXPECT_EQ(1, Settings->QueryFailed);
        EXPECT_EQ(c.files, TempFiles());
    }
}

TEST_F(TQBETest, ReopeningReplacesTheAnswerAndAnOpenAnswerIsNotReplaced)
{
    QbeTextBuilder builder;
    const std::string answer = temp_ + "/ANTWORT";
    qbe_.SetAnswerTable(answer);
    // The text goes to qbe_ directly instead of through StartQbeQuery, so no watch.qbe is written
    // and the directory should hold just the two answer files.
    qbe_.SetQBE(builder.Build(Tree({{1, 1, AUTOR, kContains, "meyer"}}), db_).lines);
    qbe_.Open();
    EXPECT_EQ((std::vector<std::string>{"r1", "r2", "r6"}), Names(answer));

    qbe_.Close();
    EXPECT_TRUE(fs::exists(answer + ".dbf")); // closing keeps the answer
    qbe_.SetQBE(builder.Build(Tree({{1, 1, TITEL, kEqual, "Chemie"}}), db_).lines);
    qbe_.Open();
    // r1 and r6 of the first answer are gone, so the second run replaced the table and did not
    // append to it.
    EXPECT_EQ((std::vector<std::string>{"r2", "r5"}), Names(answer));
    EXPECT_EQ((std::set<std::string>{"ANTWORT.dbf", "ANTWORT.dbt"}), TempFiles());

    qbe_.Close();
    // Stands for a browse window that still shows the answer. Open must then throw before it
    // touches the old table, whose rows are read again at the end.
    auto browse = session_.Open(answer);
    EXPECT_THROW(qbe_.Open(), engine::Error);
    EXPECT_FALSE(qbe_.Active());
    browse.reset();
    EXPECT_EQ((std::vector<std::string>{"r2", "r5"}), Names(answer));
}

TEST_F(TQBETest, AFailureWhileCopyingLeavesNoAnswerTable)
{
    // r3's memo pointer names a block past the end of the memo file.
    std::string bytes = karto::test::ReadFileBytes(db_);
    const engine::Layout layout(LiteratureDef().fields);
    // The memo pointer of r3 lies after the header and two whole records, at the offset of MEMO1
    // within the third. It is ten characters wide, so the number is padded with five spaces;
    // another length would shift all bytes behind it.
    bytes.replace(engine::GetLE16(bytes, engine::kHdrHeaderLength) + 2 * layout.record_length() +
                      layout.offset(MEMO1),
                  10, "     99999");
    karto::test::WriteFileBytes(db_, bytes);

    // The keyword matches r1, r3 and r6. r1 precedes the broken memo, so the failure comes when
    // the answer table has already been started and has to be removed again.
    const std::string error = StartQbeQuery(qbe_, Tree({{1, 1, SCHLAGW, kEqual, "Drama"}}), db_);
    EXPECT_NE(std::string::npos, error.find("Memodatei")) << error;
    EXPECT_EQ(1, Settings->QueryFailed);
    EXPECT_EQ((std::set<std::string>{Watch()}), TempFiles());
}

TEST_F(TQBETest, PropertiesAnswerTypesAndAliases)
{
    // A separate object is needed to see the defaults, because SetUp has already changed the
    // answer type of qbe_.
    TQBE fresh(session_);
    EXPECT_TRUE(fresh.QBE().empty());
    EXPECT_EQ("", fresh.AnswerTable());
    EXPECT_EQ(TTableType::ttParadox, fresh.AnswerType());
    EXPECT_FALSE(fresh.BlankasZero() || fresh.AuxTables() || fresh.RequestLive() || fresh.Active());

    // Stored in small letters and looked up below as WORK and Work, so letter case must not
    // matter. LEER is known but has an empty path, which gives a different error from an unknown
    // alias.
    fresh.SetAliasPath("work", temp_);
    fresh.SetAliasPath("LEER", "");
    // An alias is the text between two colons, and anything before the first is dropped:
    // "x:Work:ANSW" becomes ANSW in the temp directory. One colon, as in a drive path, or an empty
    // alias leaves the name unchanged.
    struct Case {
        std::string name, expanded, error;
    } names[] = {
        {temp_ + "/a", temp_ + "/a", ""},
        {"C:\\DATA\\ANSW", "C:\\DATA\\ANSW", ""},
        {":WORK:ANSW", temp_ + "/ANSW", ""},
        {"x:Work:ANSW", temp_ + "/ANSW", ""},
        {"::ANSW", "::ANSW", ""},
        {":NIRGENDS:ANSW", "", "Alias NIRGENDS doesnt exist"},
        {":LEER:ANSW", "", "Alias path from LEER invalid"},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        if (c.error.empty()) {
            EXPECT_EQ(c.expanded, fresh.ExpandAliasTableName(c.name));
            continue;
        }
        try {
            fresh.ExpandAliasTableName(c.name);
            // Reached only when nothing was thrown; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const engine::Error& e) {
            EXPECT_EQ(c.error, e.what());
        }
    }

    QbeTextBuilder builder;
    // No stored year is below 1. Records 3 and 6 have no year, so they match only once blanks
    // count as 0, as in the last row.
    fresh.SetQBE(builder.Build(Tree({{1, 1, JAHR, kSmaller, "1"}}), db_).lines);
    // The default type goes by the extension: ".db" is refused, no extension gives a dBASE table.
    // With the dBASE type given, B.txt keeps its name and its memo file becomes B.dbt.
    struct Type {
        TTableType type;
        std::string answer;
        bool blankAsZero;
        bool opens;
        std::vector<uint32_t> recnos;
    } types[] = {
        {TTableType::ttParadox, ":WORK:A", false, false, {}},
        {TTableType::ttASCII, ":WORK:A", false, false, {}},
        {TTableType::ttDefault, ":WORK:A.db", false, false, {}},
        {TTableType::ttDefault, ":WORK:A", false, true, {}},
        {TTableType::ttDBase, ":WORK:B.txt", false, true, {}},
        {TTableType::ttDefault, "", true, true, {3, 6}}, // empty years count as 0; no table written
    };
    for (const Type& t : types) {
        SCOPED_TRACE(t.answer);
        fresh.SetAnswerType(t.type);
        fresh.SetAnswerTable(t.answer);
        fresh.SetBlankasZero(t.blankAsZero);
        // The same object goes on to the next row, so a refused Open must also leave it usable.
        if (!t.opens) {
            EXPECT_THROW(fresh.Open(), engine::Error);
            EXPECT_FALSE(fresh.Active());
            continue;
        }
        fresh.Open();
        EXPECT_TRUE(fresh.Active());
        EXPECT_EQ(t.recnos, fresh.AnswerRecNos());
        EXPECT_EQ(db_, fresh.SourceTable());
        fresh.Close();
    }
    // Nothing is deleted between rows, so this covers all of them: the refused types and the query
    // without an answer name added no file.
    EXPECT_EQ((std::set<std::string>{"A.dbf", "A.dbt", "B.txt", "B.dbt"}), TempFiles());
}

} // namespace
