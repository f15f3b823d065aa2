// Cursor semantics over real table files: navigation, edit states, field values, memos.
#include "engine/cursor.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/session.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using engine::Date;
using engine::Value;
using karto::test::AppendRow;
using karto::test::ReadRow;
using karto::test::Row;

namespace {

// Gives each test its own directory and session. The directory is declared first, so it outlives
// the session whose files it holds.
class CursorTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name = "lit.dbf") { return dir.file(name); }

    // Creates lit.dbf and appends the rows in order, so the first row is record 1. The file name
    // is fixed: a test that calls this more than once has to remove the files in between.
    std::unique_ptr<engine::Cursor> CreateWith(const std::vector<Row>& rows)
    {
        session.CreateTable(Path(), karto::test::SampleDef());
        auto c = session.Open(Path());
        for (const Row& r : rows)
            AppendRow(*c, r);
        return c;
    }

    karto::test::TempDir dir;
    engine::Session session;
};

TEST_F(CursorTest, EofOnlyAfterNextFromLastAndBofOnlyAfterPriorFromFirst)
{
    auto c = CreateWith({{"a"}, {"b"}, {"c"}, {"d"}});
    ASSERT_TRUE(c->GotoRecord(3));
    c->Delete(); // visible: 1, 2, 4

    enum Op { First, Last, Next, Prior };
    // Arriving at the last record is not yet Eof; only a further Next sets it, and the cursor
    // still stands on record 4. That is why the Prior after it goes to 2, past the deleted 3, and
    // not to 4. The front mirrors this: after Bof on record 1, Next goes to 2.
    struct Step {
        Op op;
        uint32_t recno;
        bool bof, eof;
    } steps[] = {
        {First, 1, false, false}, {Next, 2, false, false}, {Next, 4, false, false},
        {Next, 4, false, true},   {Next, 4, false, true},  {Prior, 2, false, false},
        {Prior, 1, false, false}, {Prior, 1, true, false}, {Prior, 1, true, false},
        {Next, 2, false, false},  {Last, 4, false, false}, {Prior, 2, false, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        switch (s.op) {
        case First:
            c->First();
            break;
        case Last:
            c->Last();
            break;
        case Next:
            c->Next();
            break;
        case Prior:
            c->Prior();
            break;
        }
        EXPECT_EQ(s.recno, c->RecNo()) << "step " << i;
        EXPECT_EQ(s.bof, c->Bof()) << "step " << i;
        EXPECT_EQ(s.eof, c->Eof()) << "step " << i;
    }
    EXPECT_EQ(3u, c->RecordCount());
}

TEST_F(CursorTest, EmptyTableIsBofAndEofAndShowsNullFields)
{
    auto c = CreateWith({});
    // With no record to stand on, the number is 0 and a field reads as null instead of throwing.
    // This must hold after every move, so the check is repeated with the name of the move just
    // made.
    auto expect_nothing = [&](const char* after) {
        EXPECT_TRUE(c->Bof() && c->Eof()) << after;
        EXPECT_EQ(0u, c->RecNo()) << after;
        EXPECT_TRUE(c->Field("NAME").IsNull()) << after;
    };
    expect_nothing("open");
    c->First();
    expect_nothing("First");
    EXPECT_FALSE(c->Next());
    expect_nothing("Next");
    EXPECT_FALSE(c->Prior());
    expect_nothing("Prior");
    c->Last();
    expect_nothing("Last");
    EXPECT_EQ(0u, c->RecordCount());
}

TEST_F(CursorTest, DeleteHidesTheRecordAndMovesOnOrBackAtTheEnd)
{
    auto c = CreateWith({{"a"}, {"b"}, {"c"}});
    c->First();
    c->Delete();
    // Deleting record 1 puts the cursor on the next live record, so a loop that deletes must not
    // call Next as well.
    EXPECT_EQ(2u, c->RecNo());
    EXPECT_FALSE(c->Eof());
    c->Last();
    c->Delete(); // the last one: back to the prior, at the end
    EXPECT_EQ(2u, c->RecNo());
    EXPECT_TRUE(c->Eof());
    EXPECT_EQ(1u, c->RecordCount());
    // A deleted record cannot be reached by its number either.
    EXPECT_FALSE(c->GotoRecord(1));
    EXPECT_EQ(std::vector<Row>{{"b"}}, karto::test::AllRows(session, Path()));

    // The recall goes through the table by record number, as the cursor cannot stand on a record
    // it does not show. The cursor is then refreshed before its count is checked.
    c->table().Undelete(3);
    c->Refresh();
    EXPECT_EQ(2u, c->RecordCount());
    EXPECT_TRUE(c->GotoRecord(3));
}

TEST_F(CursorTest, PostStaysOnThePostedRecord)
{
    auto c = CreateWith({{"a"}, {"b"}, {"c"}});
    ASSERT_TRUE(c->GotoRecord(2));
    c->Edit();
    c->SetField("NAME", Value::Text("B2"));
    c->Post();
    EXPECT_EQ(2u, c->RecNo());
    EXPECT_EQ("B2", c->Field("NAME").AsText());

    // Going to the first record before Insert shows that the position does not matter: the new
    // record still becomes number 4.
    c->First();
    c->Insert(); // dBase inserts at the end
    c->SetField("NAME", Value::Text("d"));
    c->Post();
    EXPECT_EQ(4u, c->RecNo());
    EXPECT_FALSE(c->Eof());
    // The posted record is the last one, so there is nowhere to go from it, although Eof was not
    // set before this call.
    EXPECT_FALSE(c->Next());
}

TEST_F(CursorTest, CancelRestoresTheRecordAndThePosition)
{
    auto c = CreateWith({{"a"}, {"b"}});
    c->Last();
    c->Edit();
    c->SetField("NAME", Value::Text("x"));
    c->Cancel();
    EXPECT_EQ("b", c->Field("NAME").AsText());
    // Appending from record 1 and cancelling must lead back to record 1, not to the end, and must
    // leave the count at 2.
    c->First();
    c->Append();
    c->SetField("NAME", Value::Text("y"));
    c->Cancel();
    EXPECT_EQ(1u, c->RecNo());
    EXPECT_EQ(2u, c->RecordCount());
    EXPECT_EQ(engine::CursorState::Browse, c->State());
    // After Cancel the cursor is browsing again, and a field can be set only between Edit, Insert
    // or Append and the Post or Cancel that ends it.
    EXPECT_THROW(c->SetField("NAME", Value::Text("z")), engine::Error);
}

TEST_F(CursorTest, NavigatingWhileEditingPostsFirst)
{
    auto c = CreateWith({{"a"}, {"b"}});
    c->First();
    c->Edit();
    c->SetField("NAME", Value::Text("a2"));
    // Leaving the record posts the pending change instead of dropping it. AllRows reads the table
    // anew, so this also shows that the change went beyond the cursor's own buffer.
    c->Next();
    EXPECT_EQ(engine::CursorState::Browse, c->State());
    EXPECT_EQ((std::vector<Row>{{"a2"}, {"b"}}), karto::test::AllRows(session, Path()));
}

TEST_F(CursorTest, FieldValuesRoundTripWithNullsCutAndTypes)
{
    const std::string big(5000, '\x1A'); // several memo blocks, bytes readers stop at in other layouts
    // Text loses trailing blanks but keeps leading ones, is cut at 20 characters, and reads as
    // null when nothing is left. JAHR is 11 wide: -2147483648 just fits with its sign, while the
    // twelve digits of 123456789012 must be refused, not cut. Memos keep zero bytes and control
    // characters, but take no number.
    struct Case {
        const char* field;
        Value in;
        Value out; // Null with `fails` set: Set must throw
        bool fails;
    } cases[] = {
        {"NAME",
         Value::Text("M\xFCller-L\xFC"
                     "denscheid"),
         Value::Text("M\xFCller-L\xFC"
                     "denscheid"),
         false},
        {"NAME", Value::Text("  links   "), Value::Text("  links"), false},
        {"NAME", Value::Text("123456789012345678901234"), Value::Text("12345678901234567890"), false},
        {"NAME", Value::Text(""), Value::Null(), false},
        {"NAME", Value::Text("     "), Value::Null(), false},
        {"NAME", Value::Null(), Value::Null(), false},
        {"NAME", Value::Integer(42), Value::Text("42"), false},
        {"JAHR", Value::Integer(1999), Value::Integer(1999), false},
        {"JAHR", Value::Integer(-2147483648LL), Value::Integer(-2147483648LL), false},
        {"JAHR", Value::Integer(0), Value::Integer(0), false},
        {"JAHR", Value::Text(" 77 "), Value::Integer(77), false},
        {"JAHR", Value::Text(""), Value::Null(), false},
        {"JAHR", Value::Integer(123456789012LL), Value::Null(), true},
        {"JAHR", Value::Text("12a"), Value::Null(), true},
        {"JAHR", Value::OfDate({2000, 1, 1}), Value::Null(), true},
        {"AM", Value::OfDate({2024, 2, 29}), Value::OfDate({2024, 2, 29}), false},
        {"AM", Value::OfDate({2023, 2, 29}), Value::Null(), true},
        {"AM", Value::Null(), Value::Null(), false},
        {"MEMO1", Value::Text(std::string("a\0b\r\n\x1F", 6)), Value::Text(std::string("a\0b\r\n\x1F", 6)),
         false},
        {"MEMO1", Value::Text(big), Value::Text(big), false},
        {"MEMO1", Value::Text(""), Value::Null(), false},
        {"MEMO1", Value::Integer(1), Value::Null(), true},
    };
    // All cases write to this one record. Its fields start out filled, so a null read back means
    // the field was really cleared.
    auto c = CreateWith({{"start", 1, Date{1990, 5, 6}, "alt"}});
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " case " + std::to_string(&k - cases));
        c->First();
        c->Edit();
        if (k.fails) {
            EXPECT_THROW(c->SetField(k.field, k.in), engine::Error);
            // SetField threw while the record was in edit state. Cancel ends that state, so the
            // next case starts from an unchanged record.
            c->Cancel();
            continue;
        }
        c->SetField(k.field, k.in);
        c->Post();
        EXPECT_EQ(k.out, c->Field(k.field));
        // The second cursor reads the value from the table, where the first might still show what
        // it was given.
        auto fresh = session.Open(Path());
        EXPECT_EQ(k.out, fresh->Field(k.field));
    }
}

TEST_F(CursorTest, FieldsAreFoundCaseBlindAndByPosition)
{
    auto c = CreateWith({{"x", 5}});
    // Positions count from 0, so JAHR, the second field, is 1. For an unknown name FieldIndex
    // answers -1, while Field throws.
    EXPECT_EQ(1, c->FieldIndex("jahr"));
    EXPECT_EQ("JAHR", c->layout().field(1).name);
    EXPECT_EQ(5, c->Field(1).AsInteger());
    EXPECT_EQ(-1, c->FieldIndex("fehlt"));
    EXPECT_THROW(c->Field("fehlt"), engine::Error);
}

TEST_F(CursorTest, MemoGoesToAndComesFromAFileByteExact)
{
    // The length is given because the text has a zero byte in the middle, where a plain conversion
    // would stop. The 24 bytes are the 23 written out and the literal's own closing zero, so the
    // memo also has to keep a zero at its end.
    const std::string bytes("Zeile 1\r\nZeile \xE4\xF6\xFC\0Ende", 24);
    auto c = CreateWith({{"a"}});
    karto::test::WriteFileBytes(dir.file("in.txt"), bytes);
    c->Edit();
    c->MemoFromFile("memo1", dir.file("in.txt"));
    c->Post();
    c->MemoToFile("MEMO1", dir.file("out.txt"));
    EXPECT_EQ(bytes, karto::test::ReadFileBytes(dir.file("out.txt")));

    // An empty file makes the memo null, the same as setting empty text.
    karto::test::WriteFileBytes(dir.file("leer.txt"), "");
    c->Edit();
    c->MemoFromFile("MEMO1", dir.file("leer.txt"));
    c->Post();
    EXPECT_TRUE(c->Field("MEMO1").IsNull());
    // out.txt still holds the 24 bytes from before, so a null memo must empty an existing file and
    // not merely skip the write.
    c->MemoToFile("MEMO1", dir.file("out.txt"));
    EXPECT_EQ("", karto::test::ReadFileBytes(dir.file("out.txt")));
    EXPECT_THROW(c->MemoToFile("NAME", dir.file("out.txt")), engine::Error);
}

// The count every order shows stays exact through deletes, recalls and appends of this and
// another session, in a fresh open (which takes it from the header) as in the ones that made the
// changes; a header another tool rewrote without the count falls back to counting the marks.
TEST_F(CursorTest, RecordCountStaysExactThroughDeletesRecallsAndOtherSessions)
{
    engine::TableDef def = karto::test::SampleDef();
    def.indexes = {{"NAME", "NAME", 0}};
    session.CreateTable(Path(), def);
    auto a = session.Open(Path());
    engine::Session other;
    auto b = other.Open(Path());
    for (const char* name : {"a", "b", "c", "d", "e"})
        AppendRow(*a, {name});

    // The steps run in this order and build on each other; live is the total expected after the
    // step, not the change it makes.
    struct Step {
        const char* what;
        std::function<void()> change;
        uint64_t live;
    } steps[] = {
        {"appended", [] {}, 5},
        {"a deletes 2",
         [&] {
             a->GotoRecord(2);
             a->Delete();
         },
         4},
        {"b deletes 4 and 5",
         [&] {
             b->Refresh();
             b->GotoRecord(4);
             b->Delete();
             b->GotoRecord(5);
             b->Delete();
         },
         2},
        {"a recalls 4", [&] { a->table().Undelete(4); }, 3},
        {"b appends two",
         [&] {
             AppendRow(*b, {"f"});
             AppendRow(*b, {"g"});
         },
         5},
        {"a recalls a live record", [&] { a->table().Undelete(1); }, 5},
        {"another tool appends a deleted record without the count",
         [&] {
             // Both cursors are closed before the file is changed behind the engine's back and
             // opened again afterwards, so they read the changed header.
             a.reset();
             b.reset();
             auto f = engine::Env::Default().Open(Path(), engine::OpenMode::ReadWrite);
             std::string header(32, '\0');
             f->ReadAt(0, header.data(), header.size());
             const uint32_t count = engine::GetLE32(header, engine::kHdrRecordCount);
             const uint32_t length = engine::GetLE16(header, engine::kHdrRecordLength);
             const uint32_t start = engine::GetLE16(header, engine::kHdrHeaderLength);
             // A record of blanks whose first byte, the delete mark, is set to '*'. The end mark
             // is added because the record is written over the old one.
             std::string record(length, ' ');
             record[0] = '*';
             record += '\x1A';
             // Seven records exist by now, so the new one starts at start + 7 * length and becomes
             // record 8.
             f->WriteAt(start + uint64_t{count} * length, record.data(), record.size());
             // Only the record count goes from 7 to 8. The rest of the 32 bytes is written back as
             // it was read and knows nothing of the extra deleted record. That one is not live, so
             // the expected count stays 5.
             engine::PutLE32(header, engine::kHdrRecordCount, count + 1);
             f->WriteAt(0, header.data(), header.size());
             f.reset();
             a = session.Open(Path());
             b = other.Open(Path());
         },
         5},
        {"a deletes after that",
         [&] {
             a->GotoRecord(1);
             a->Delete();
         },
         4},
        {"another tool recalls the deleted record in place, the header left alone",
         [&] {
             a.reset();
             b.reset();
             auto f = engine::Env::Default().Open(Path(), engine::OpenMode::ReadWrite);
             std::string header(32, '\0');
             f->ReadAt(0, header.data(), header.size());
             const uint32_t count = engine::GetLE32(header, engine::kHdrRecordCount);
             const uint32_t length = engine::GetLE16(header, engine::kHdrRecordLength);
             const uint32_t start = engine::GetLE16(header, engine::kHdrHeaderLength);
             // One blank over the delete mark brings record 8 back: with count 8 it starts at
             // start + 7 * length. The live records are then 3, 4, 6, 7 and 8.
             f->WriteAt(start + uint64_t{count - 1} * length, " ", 1);
             f.reset();
             a = session.Open(Path());
             b = other.Open(Path());
         },
         5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        a->Refresh();
        b->Refresh();
        // A new session for each step has no count of its own to go by, so it has to get it from
        // the files.
        engine::Session fresh;
        auto c = fresh.Open(Path());
        for (engine::Cursor* cursor : {a.get(), b.get(), c.get()}) {
            // The empty tag is the order of the record numbers. Counting and walking are checked
            // in both orders, also after the two changes made by hand, which never touch the
            // index.
            for (const char* tag : {"", "NAME"}) {
                cursor->SetIndexTag(tag);
                EXPECT_EQ(step.live, cursor->RecordCount()) << "tag " << tag;
                uint64_t walked = 0;
                for (cursor->First(); !cursor->Eof(); cursor->Next())
                    ++walked;
                EXPECT_EQ(step.live, walked) << "tag " << tag;
            }
        }
    }
}

TEST_F(CursorTest, RefreshShowsAnotherCursorsChanges)
{
    auto a = CreateWith({{"a"}});
    auto b = session.Open(Path());
    AppendRow(*b, {"b"});
    b->First();
    b->Edit();
    b->SetField("NAME", Value::Text("a2"));
    b->Post();
    // Until it is refreshed a cursor keeps the count it knew, even though the other cursor belongs
    // to the same session.
    EXPECT_EQ(1u, a->RecordCount());
    a->Refresh();
    EXPECT_EQ(2u, a->RecordCount());
    EXPECT_EQ("a2", a->Field("NAME").AsText());
    a->Last();
    EXPECT_EQ("b", a->Field("NAME").AsText());
}

// Two users on one table: B stands on a record that A deletes. B's refresh must not move B onto
// a neighbour, or B's next delete or edit would hit a record B never chose.
TEST_F(CursorTest, RefreshKeepsACursorOnTheRecordAnotherSessionDeleted)
{
    struct Case {
        const char* name;
        uint32_t current;    // B's record, deleted by A
        uint32_t afterNext;  // where Next goes from it (0: nowhere, Eof)
        uint32_t afterPrior; // where Prior goes from it (0: nowhere, Bof)
    } cases[] = {
        {"middle", 2, 3, 1},
        {"last", 3, 0, 2},
        {"first", 1, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto a = CreateWith({{"a"}, {"b"}, {"c"}});
        // The cursors stand for the two users although they share one session. Two are needed on
        // the record, because b moves away with Next and Prior has to be tried from the deleted
        // record as well.
        auto b = session.Open(Path());
        auto b2 = session.Open(Path());
        ASSERT_TRUE(b->GotoRecord(k.current));
        ASSERT_TRUE(b2->GotoRecord(k.current));
        ASSERT_TRUE(a->GotoRecord(k.current));
        a->Delete();

        // True means that something changed. The cursor keeps its record number, and RecordGone
        // tells that the record under it is deleted.
        EXPECT_TRUE(b->Refresh());
        EXPECT_EQ(k.current, b->RecNo());
        EXPECT_TRUE(b->RecordGone());
        EXPECT_EQ(2u, b->RecordCount());
        // Acting on it is refused; nothing else is touched.
        EXPECT_THROW(b->Delete(), engine::RecordDeletedError);
        EXPECT_THROW(b->Edit(), engine::RecordDeletedError);
        // The refused Edit must not leave the cursor in edit state, or its next move would try to
        // post.
        EXPECT_EQ(engine::CursorState::Browse, b->State());
        EXPECT_EQ(k.current, b->RecNo());
        EXPECT_EQ(2u, karto::test::AllRows(session, Path()).size());
        // Nothing changed since: the refresh says so and B stays where it is.
        EXPECT_FALSE(b->Refresh());
        EXPECT_TRUE(b->RecordGone());

        // Moving on is B's own choice and works from there, both ways.
        if (k.afterNext) {
            EXPECT_TRUE(b->Next());
            EXPECT_EQ(k.afterNext, b->RecNo());
            EXPECT_FALSE(b->RecordGone());
        } else {
            EXPECT_FALSE(b->Next());
            EXPECT_TRUE(b->Eof());
        }
        // b2 has to learn of the delete first, so that its Prior also starts from a record it
        // knows to be gone.
        b2->Refresh();
        if (k.afterPrior) {
            EXPECT_TRUE(b2->Prior());
            EXPECT_EQ(k.afterPrior, b2->RecNo());
        } else {
            EXPECT_FALSE(b2->Prior());
            EXPECT_TRUE(b2->Bof());
        }
        // All three cursors are closed before the files are removed, so that the next case can
        // create lit.dbf again with three live records.
        a.reset();
        b.reset();
        b2.reset();
        for (const char* ext : {".dbf", ".dbt"})
            std::filesystem::remove(dir.file(std::string("lit") + ext));
    }
}

// The cheap look of a grid: the header's counter tells another session's append, edit and delete,
// and only a refresh makes this open see them.
TEST_F(CursorTest, ChangedElsewhereSeesOtherSessionsChangesUntilTheRefresh)
{
    auto a = CreateWith({{"a"}, {"b"}});
    auto b = session.Open(Path());
    EXPECT_FALSE(b->table().ChangedElsewhere());
    // The cases run in order on one table: the edit changes record 1, and the delete takes the
    // record that the append added.
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"append", [&] { AppendRow(*a, {"c"}); }},
        {"edit",
         [&] {
             a->First();
             a->Edit();
             a->SetField("NAME", Value::Text("a2"));
             a->Post();
         }},
        {"delete",
         [&] {
             a->Last();
             a->Delete();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.change();
        EXPECT_TRUE(b->table().ChangedElsewhere());
        EXPECT_TRUE(b->table().ChangedElsewhere()); // looking changes nothing
        EXPECT_TRUE(b->Refresh());
        // The refresh takes over the state of the header, so the same change is not reported a
        // second time.
        EXPECT_FALSE(b->table().ChangedElsewhere());
        // Its own changes are no one else's.
        b->Last();
        b->Edit();
        // Posting without having set a field still counts as a change for the other cursor, as the
        // check on a below shows.
        b->Post();
        EXPECT_FALSE(b->table().ChangedElsewhere());
        EXPECT_TRUE(a->table().ChangedElsewhere());
        // Brings a up to date again, so that the next case starts with neither cursor behind.
        a->Refresh();
    }
}

// A delete through a cursor that has not refreshed since another session deleted the record
// fails instead of quietly moving on: the caller meant that record.
TEST_F(CursorTest, DeletingARecordDeletedMeanwhileWithoutRefreshIsRefused)
{
    auto a = CreateWith({{"a"}, {"b"}, {"c"}});
    auto b = session.Open(Path());
    ASSERT_TRUE(b->GotoRecord(2));
    ASSERT_TRUE(a->GotoRecord(2));
    a->Delete();
    // b has not refreshed and still takes record 2 for live, so the refusal has to come from
    // looking at the record itself at the time of the delete.
    EXPECT_THROW(b->Delete(), engine::RecordDeletedError);
    EXPECT_EQ(2u, b->RecNo());
    EXPECT_THROW(b->Edit(), engine::RecordDeletedError);
    EXPECT_EQ((std::vector<Row>{{"a"}, {"c"}}), karto::test::AllRows(session, Path()));
    // A record held by the other is refused as locked, not as deleted.
    ASSERT_TRUE(a->GotoRecord(3));
    // Edit locks record 3 and keeps it locked until the Cancel below. Meanwhile b is refused both
    // Edit and Delete, with the error for a lock.
    a->Edit();
    ASSERT_TRUE(b->GotoRecord(3));
    EXPECT_THROW(b->Edit(), engine::RecordLockedError);
    EXPECT_THROW(b->Delete(), engine::RecordLockedError);
    a->Cancel();
}

TEST_F(CursorTest, PackRemovesDeletedRecordsAndUnusedMemoBlocks)
{
    std::vector<Row> rows;
    // Forty records with distinct memos of 700 to 739 bytes, so a memo attached to the wrong
    // record after the pack would show up.
    for (int i = 0; i < 40; ++i)
        rows.push_back(
            {"r" + std::to_string(i), i, Date{2000, 1, 1 + i % 28}, std::string(700 + i, 'a' + i % 26)});
    {
        auto c = CreateWith(rows);
        // The loop has no step of its own, because Delete already moves on to the next record and
        // a Next after it would skip one. The last record, 39, is deleted too; the cursor is then
        // at Eof and the loop ends.
        for (c->First(); !c->Eof();) {
            if (c->Field("JAHR").AsInteger() % 3 == 0)
                c->Delete();
            else
                c->Next();
        }
        // Record 0 is deleted, so the first live one is the record with JAHR 1. It becomes
        // expected[0] further down.
        c->First();
        c->Edit(); // an edited memo leaves its old blocks unused
        c->SetField("MEMO1", Value::Text("neu"));
        c->Post();
    }
    std::vector<Row> expected;
    for (const Row& r : rows)
        if (*r.jahr % 3 != 0)
            expected.push_back(r);
    expected[0].memo = "neu";
    uint64_t dbt_before = karto::test::ReadFileBytes(dir.file("lit.dbt")).size();
    {
        auto c = session.Open(Path());
        // Packing moves records, so it is refused unless the table is open exclusively. The block
        // closes this shared open before the exclusive one is tried.
        EXPECT_THROW(c->Pack(), engine::Error); // shared open
    }
    auto c = session.Open(Path(), engine::ShareMode::Exclusive);
    c->Pack();
    // 14 of the 40 records had a JAHR divisible by 3, so 26 are left.
    EXPECT_EQ(expected.size(), c->table().RecordCount());
    EXPECT_EQ(1u, c->RecNo());
    // Appending through the same cursor shows that it writes to the packed files and not to the
    // ones they replaced.
    AppendRow(*c, {"danach", 1, {}, "m"}); // the packed files are this open's files
    c.reset();
    expected.push_back({"danach", 1, {}, "m"});
    EXPECT_EQ(expected, karto::test::AllRows(session, Path()));
    uint64_t dbt_after = karto::test::ReadFileBytes(dir.file("lit.dbt")).size();
    // 26 of 40 memos remain, about two thirds, and one of them is now short. The limit of three
    // quarters leaves room for block rounding and the memo added after the pack.
    EXPECT_LT(dbt_after, dbt_before * 3 / 4);
    EXPECT_FALSE(engine::Env::Default().Exists(dir.file("lit.dbf.pk")));
}

} // namespace
