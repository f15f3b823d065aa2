// Record and open locks between processes and between cursors of one process; concurrent appends.
#include "engine/bulk_append.h"
#include "engine/error.h"
#include "engine/production_index.h"
#include "engine/session.h"
#include "support/child_process.h"
#include "support/error_of.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>

using engine::ShareMode;
using engine::Value;
using karto::test::Child;
using karto::test::ErrorOf;
using karto::test::Row;

namespace {

class LockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.CreateTable(path, karto::test::SampleDef());
        auto c = session.Open(path);
        for (const char* name : {"eins", "zwei"})
            karto::test::AppendRow(*c, {name});
    }

    karto::test::TempDir dir;
    std::string path = dir.file("lit.dbf");
    engine::Session session;
};

TEST_F(LockTest, EditInOneProcessRefusesEditOfThatRecordInAnotherUntilPost)
{
    Child child([&](Child& me) {
        engine::Session s;
        auto c = s.Open(path);
        c->Edit();
        c->SetField("NAME", Value::Text("vom Kind"));
        me.Send('e');
        me.Receive();
        c->Post();
        me.Send('p');
        me.Receive();
    });
    ASSERT_EQ('e', child.Receive());
    auto c = session.Open(path);
    EXPECT_EQ("Datensatz gesperrt", ErrorOf([&] { c->Edit(); }));
    EXPECT_EQ("Datensatz gesperrt", ErrorOf([&] { c->Delete(); }));
    c->Next();
    c->Edit(); // another record is free
    c->Cancel();
    child.Send('p');
    ASSERT_EQ('p', child.Receive());
    c->First();
    c->Edit(); // released by the post; the edit reads the record fresh
    EXPECT_EQ("vom Kind", c->Field("NAME").AsText());
    c->Cancel();
    child.Send('x');
    EXPECT_EQ(0, child.Wait());
}

TEST_F(LockTest, TwoCursorsOfOneProcessConflictLikeTwoProcesses)
{
    auto a = session.Open(path);
    auto b = session.Open(path);
    a->Edit();
    EXPECT_EQ("Datensatz gesperrt", ErrorOf([&] { b->Edit(); }));
    a->Cancel();
    b->Edit();
    EXPECT_EQ("Datensatz gesperrt", ErrorOf([&] { a->Delete(); }));
    b.reset(); // closing a cursor releases its lock
    a->Edit();
    a->Post();
}

TEST_F(LockTest, OpenModesConflictInThisAndAnotherProcess)
{
    struct Case {
        ShareMode holder, opener;
        const char* error; // "" when the open succeeds
    } cases[] = {
        {ShareMode::Shared, ShareMode::Shared, ""},
        {ShareMode::Shared, ShareMode::Exclusive, "Tabelle ist in Gebrauch"},
        {ShareMode::Exclusive, ShareMode::Shared, "Tabelle ist exklusiv geöffnet"},
        {ShareMode::Exclusive, ShareMode::Exclusive, "Tabelle ist in Gebrauch"},
    };
    for (const Case& k : cases) {
        for (bool other_process : {false, true}) {
            SCOPED_TRACE(std::to_string(&k - cases) + (other_process ? " other process" : " this process"));
            std::unique_ptr<engine::Cursor> held;
            std::unique_ptr<Child> child;
            if (other_process) {
                child = std::make_unique<Child>([&](Child& me) {
                    engine::Session s;
                    auto c = s.Open(path, k.holder);
                    me.Send('o');
                    me.Receive();
                });
                ASSERT_EQ('o', child->Receive());
            } else {
                held = session.Open(path, k.holder);
            }
            EXPECT_EQ(k.error, ErrorOf([&] { session.Open(path, k.opener); }));
            if (child) {
                child->Send('x');
                EXPECT_EQ(0, child->Wait());
            }
        }
    }
    // Delete, rename and re-create need the table closed everywhere.
    auto held = session.Open(path);
    EXPECT_EQ("Tabelle ist in Gebrauch", ErrorOf([&] { session.DeleteTable(path); }));
    EXPECT_EQ("Tabelle ist in Gebrauch", ErrorOf([&] { session.RenameTable(path, dir.file("neu")); }));
    EXPECT_EQ("Tabelle ist in Gebrauch",
              ErrorOf([&] { session.CreateTable(path, karto::test::SampleDef(), /*replace=*/true); }));
    EXPECT_EQ(2u, held->RecordCount());
}

TEST_F(LockTest, LocksDieWithTheirProcess)
{
    Child child([&](Child& me) {
        engine::Session s;
        auto excl = s.Open(path, ShareMode::Exclusive);
        excl.reset();
        auto c = s.Open(path);
        c->Edit();
        me.Send('e');
        me.Receive();
    });
    ASSERT_EQ('e', child.Receive());
    child.Kill();
    EXPECT_EQ(-SIGKILL, child.Wait());
    auto c = session.Open(path);
    c->Edit();
    c->Cancel();
    c.reset();
    session.Open(path, ShareMode::Exclusive);
}

TEST_F(LockTest, ConcurrentAppendsOfManyProcessesKeepEveryRecordOnce)
{
    constexpr int kProcesses = 4, kRecords = 60;
    std::vector<std::unique_ptr<Child>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<Child>([&, p](Child& me) {
            engine::Session s;
            auto c = s.Open(path);
            me.Receive(); // start together
            for (int i = 0; i < kRecords; ++i) {
                std::string id = "p" + std::to_string(p) + "-" + std::to_string(i);
                karto::test::AppendRow(*c, {id, p * 1000 + i, std::nullopt, "Memo von " + id});
                c->FlushTable();
            }
        }));
    }
    for (auto& child : children)
        child->Send('g');
    for (auto& child : children)
        EXPECT_EQ(0, child->Wait());

    std::set<std::string> seen;
    std::vector<Row> rows = karto::test::AllRows(session, path);
    ASSERT_EQ(2u + kProcesses * kRecords, rows.size());
    for (size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ("Memo von " + rows[i].name, rows[i].memo);
        EXPECT_TRUE(seen.insert(rows[i].name).second) << rows[i].name;
    }
    EXPECT_EQ(size_t{kProcesses * kRecords}, seen.size());
}

// A reader in another process that refreshes while a writer appends in bulk chunks sees only
// whole chunks: every record it can read is complete, with its memo, and the count grows by
// chunks.
TEST_F(LockTest, AReaderInAnotherProcessSeesOnlyWholeChunksOfABulkAppend)
{
    constexpr int kChunk = 25, kChunks = 40;
    auto row = [](int i) {
        return Row{"bulk " + std::to_string(i), i, std::nullopt, std::string(200 + i % 300, 'a' + i % 26)};
    };
    Child reader([&](Child& me) {
        engine::Session s;
        auto c = s.Open(path);
        me.Send('r');
        uint64_t last = 0;
        for (;;) {
            c->Refresh();
            const uint64_t n = c->RecordCount();
            if ((n - 2) % kChunk != 0 || n < last)
                ::_exit(3);
            uint64_t seen = 0;
            for (c->First(); !c->Eof(); c->Next()) {
                if (++seen <= 2)
                    continue;
                const Row got = karto::test::ReadRow(*c);
                const int i = static_cast<int>(seen) - 3;
                if (!(got == row(i)))
                    ::_exit(4);
            }
            if (seen != n)
                ::_exit(5);
            last = n;
            if (n == 2u + kChunk * kChunks)
                return;
        }
    });
    ASSERT_EQ('r', reader.Receive());
    {
        auto c = session.Open(path);
        engine::BulkAppend bulk(c->table(), kChunk * c->table().layout()->record_length());
        for (int i = 0; i < kChunk * kChunks; ++i) {
            const Row r = row(i);
            engine::Record record = bulk.NewRecord();
            record.Set(0, Value::Text(r.name));
            record.Set(1, Value::Integer(*r.jahr));
            record.Set(3, Value::Text(r.memo));
            bulk.Add(std::move(record));
        }
        bulk.Flush();
    }
    EXPECT_EQ(0, reader.Wait());
}

// Opens every file read-only, as for a user who may not write the table.
class ReadOnlyEnv : public engine::EnvWrapper {
public:
    using EnvWrapper::EnvWrapper;
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        if (mode != engine::OpenMode::ReadOnly)
            throw engine::Error("schreibgeschützt: " + path);
        return target().Open(path, mode);
    }
};

// A reader whose page cache is far smaller than the index reads pages from the file, without
// the lock, while a writer in another process fills leaves with runs of keys (splitting them)
// and empties them again (merging and freeing pages): every key that stays in the table is
// found on its own record, and no read fails. The reader may not write the table, so a page it
// took for damage would not be repaired but reported.
TEST_F(LockTest, AReaderFindsEveryStayingKeyWhileAnotherProcessSplitsAndMergesTheTree)
{
    const std::string tagged = dir.file("baum.dbf");
    const std::string done = dir.file("fertig");
    engine::TableDef def = karto::test::SampleDef();
    def.indexes = {{"NAME", "NAME"}};
    session.CreateTable(tagged, def);
    constexpr int kStaying = 4000; // a hundred leaves against a cache of 16 pages
    auto staying = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "Fest%04d", i);
        return std::string(name);
    };
    {
        auto c = session.Open(tagged);
        for (int i = 0; i < kStaying; ++i)
            karto::test::AppendRow(*c, {staying(i), i});
    }
    ReadOnlyEnv read_only(engine::Env::Default());
    engine::ProductionIndexProvider small(16 * 1024);
    engine::Session s(read_only, &small);
    auto reader = s.Open(tagged, ShareMode::Shared, "NAME");
    ASSERT_TRUE(reader->table().read_only());
    Child writer([&](Child&) {
        // The reader stops at the mark, whichever way the writer ends.
        struct MarkOnExit {
            const std::string& path;
            ~MarkOnExit() { std::fclose(std::fopen(path.c_str(), "w")); }
        } mark{done};
        engine::Session w;
        auto c = w.Open(tagged, ShareMode::Shared, "NAME");
        std::mt19937 rng(11);
        for (int round = 0; round < 12; ++round) {
            // A run of a hundred keys behind one staying key fills new leaves there, then goes.
            const std::string at = staying(static_cast<int>(rng() % kStaying));
            for (int k = 0; k < 100; ++k)
                karto::test::AppendRow(*c, {at + "-" + std::to_string(100 + k), -1});
            for (int k = 0; k < 100; ++k) {
                if (!c->FindKey(at + "-" + std::to_string(100 + k)))
                    throw std::runtime_error("nicht gefunden: " + at);
                c->Delete();
            }
        }
    });
    std::mt19937 rng(5);
    int lookups = 0;
    while (!std::filesystem::exists(done)) {
        const int i = static_cast<int>(rng() % kStaying);
        ASSERT_TRUE(reader->FindKey(staying(i))) << staying(i) << " after " << lookups;
        ASSERT_EQ(Value::Integer(i), reader->Field("JAHR")) << staying(i);
        ++lookups;
    }
    EXPECT_EQ(0, writer.Wait());
    EXPECT_GT(lookups, 100);
    reader->Refresh();
    for (int i = 0; i < kStaying; ++i)
        EXPECT_TRUE(reader->FindKey(staying(i))) << staying(i);
}

} // namespace
