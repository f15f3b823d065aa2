// A crash may lose the change being written, never an older record.
#include "crashing_env.h"
#include "engine/bulk_append.h"
#include "engine/error.h"
#include "engine/session.h"
#include "index_check.h"
#include "support/child_process.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using engine::Value;
using karto::test::Child;
using karto::test::CrashingEnv;
using karto::test::Row;

namespace {

const std::vector<Row> kRows = {
    {"eins", 1, engine::Date{2001, 1, 1}, std::string(700, '1')},
    {"zwei", 2, std::nullopt, "zweites Memo"},
    {"drei", 3, engine::Date{2003, 3, 3}, ""},
};

TEST(CrashTest, ACrashAtAnyWriteKeepsEveryOlderRecord)
{
    karto::test::TempDir dir;
    const std::string tmpl = dir.file("vorlage");
    std::filesystem::create_directory(tmpl);
    {
        engine::Session s;
        s.CreateTable(tmpl + "/lit.dbf", karto::test::SampleDef());
        auto c = s.Open(tmpl + "/lit.dbf");
        // A deleted record first, so that pack moves the records and their memo blocks.
        karto::test::AppendRow(*c, {"weg", 4, std::nullopt, std::string(600, 'w')});
        c->Delete();
        for (const Row& r : kRows)
            karto::test::AppendRow(*c, r);
    }
    const Row added{"neu", 9, engine::Date{2009, 9, 9}, std::string(900, 'n')};
    std::vector<Row> appended = kRows, edited = kRows, removed = kRows;
    appended.push_back(added);
    edited[0] = added;
    removed.erase(removed.begin() + 1);

    struct Case {
        const char* name;
        std::function<void(engine::Session&, const std::string&)> change;
        std::vector<Row> done; // the rows when the change got through; before it: kRows
        bool torn;             // also when the write that crashes is half done
    } cases[] = {
        {"append",
         [&](engine::Session& s, const std::string& p) { karto::test::AppendRow(*s.Open(p), added); },
         appended, true},
        {"edit",
         [&](engine::Session& s, const std::string& p) {
             auto c = s.Open(p);
             c->Edit();
             c->SetField("NAME", Value::Text(added.name));
             c->SetField("JAHR", Value::Integer(*added.jahr));
             c->SetField("AM", Value::OfDate(*added.am));
             c->SetField("MEMO1", Value::Text(added.memo));
             c->Post();
         },
         edited, false}, // a torn record is the one being written
        {"delete",
         [](engine::Session& s, const std::string& p) {
             auto c = s.Open(p);
             c->Next();
             c->Delete();
         },
         removed, true},
        {"pack",
         [](engine::Session& s, const std::string& p) { s.Open(p, engine::ShareMode::Exclusive)->Pack(); },
         kRows, true},
    };
    for (const Case& k : cases) {
        for (bool torn : {false, true}) {
            if (torn && !k.torn)
                continue;
            int crash_at = 1;
            for (;; ++crash_at) {
                SCOPED_TRACE(std::string(k.name) + (torn ? " torn" : "") + ", crash at change " +
                             std::to_string(crash_at));
                const std::string work =
                    dir.file(std::string(k.name) + (torn ? "-t" : "-") + std::to_string(crash_at));
                std::filesystem::copy(tmpl, work);
                const std::string path = work + "/lit.dbf";
                CrashingEnv env(engine::Env::Default(), crash_at, torn);
                engine::Session crashing(env);
                try {
                    k.change(crashing, path);
                } catch (const engine::Error&) {
                }
                engine::Session s;
                std::vector<Row> rows = karto::test::AllRows(s, path);
                EXPECT_TRUE(rows == kRows || rows == k.done) << rows.size() << " rows";
                EXPECT_EQ(rows.size(), s.Open(path)->RecordCount()); // the header's count is never wrong
                karto::test::AppendRow(*s.Open(path), {"danach"});   // still a sound table
                EXPECT_EQ(rows.size() + 1, karto::test::AllRows(s, path).size());
                if (!env.crashed()) {
                    EXPECT_EQ(k.done, rows);
                    break;
                }
            }
            EXPECT_GT(crash_at, 2) << k.name;
        }
    }
}

// A bulk append in chunks of two records, cut short at every change it makes (also half
// written): the table keeps every record of each chunk written before, whole chunks only, and
// its tag, count and memos agree with the records. On a shared open the index changes with
// every chunk; on an exclusive open it may be left to the end (built once after the last chunk).
TEST(CrashTest, ACrashAtAnyWriteOfABulkAppendKeepsEveryCompletedChunk)
{
    karto::test::TempDir dir;
    const std::string tmpl = dir.file("vorlage");
    std::filesystem::create_directory(tmpl);
    engine::TableDef def = karto::test::SampleDef();
    def.indexes = {{"NAME", "NAME", 0}, {"JAHR", "JAHR", 0}};
    {
        engine::Session s;
        s.CreateTable(tmpl + "/lit.dbf", def);
        auto c = s.Open(tmpl + "/lit.dbf");
        for (const Row& r : kRows)
            karto::test::AppendRow(*c, r);
    }
    std::vector<Row> added;
    int jahr = 7;
    for (const char* name : {"m", "b", "x", "a", "k"})
        added.push_back({name, jahr--, std::nullopt, std::string(300, name[0])});

    struct Mode {
        const char* name;
        engine::ShareMode share;
        engine::IndexWork index;
    } modes[] = {{"index with each chunk", engine::ShareMode::Shared, engine::IndexWork::Now},
                 {"index at the end", engine::ShareMode::Exclusive, engine::IndexWork::Later}};
    for (const Mode& mode : modes) {
        for (bool torn : {false, true}) {
            int crash_at = 1;
            for (;; ++crash_at) {
                SCOPED_TRACE(std::string(mode.name) + (torn ? ", torn" : "") + ", crash at change " +
                             std::to_string(crash_at));
                const std::string work =
                    dir.file("bulk" + std::string(mode.index == engine::IndexWork::Later ? "-l" : "-n") +
                             (torn ? "-t" : "-") + std::to_string(crash_at));
                std::filesystem::copy(tmpl, work);
                const std::string path = work + "/lit.dbf";
                CrashingEnv env(engine::Env::Default(), crash_at, torn);
                {
                    engine::Session crashing(env);
                    try {
                        auto c = crashing.Open(path, mode.share);
                        engine::BulkAppend bulk(c->table(), 2 * c->table().layout()->record_length(),
                                                mode.index);
                        for (const Row& r : added) {
                            engine::Record record = bulk.NewRecord();
                            record.Set(0, Value::Text(r.name));
                            record.Set(1, Value::Integer(*r.jahr));
                            record.Set(3, Value::Text(r.memo));
                            bulk.Add(std::move(record));
                        }
                        bulk.Flush();
                    } catch (const engine::Error&) {
                    }
                }
                engine::Session s;
                std::vector<Row> rows = karto::test::AllRows(s, path);
                ASSERT_GE(rows.size(), kRows.size());
                const size_t kept = rows.size() - kRows.size();
                EXPECT_TRUE(kept == 0 || kept == 2 || kept == 4 || kept == 5) << kept << " records kept";
                std::vector<Row> expected = kRows;
                expected.insert(expected.end(), added.begin(),
                                added.begin() + static_cast<long>(std::min(kept, added.size())));
                EXPECT_EQ(expected, rows);
                auto c = s.Open(path);
                EXPECT_EQ(rows.size(), c->RecordCount());
                karto::test::ExpectEveryTagHoldsTheLiveRecords(*c, {"NAME", "JAHR"});
                if (!env.crashed()) {
                    EXPECT_EQ(kRows.size() + added.size(), rows.size());
                    break;
                }
            }
            EXPECT_GT(crash_at, 3);
        }
    }
}

// Several locked records deleted as one change (a batch move's sources once their copies are
// written), cut short at every change it makes (also half written): every record stays whole,
// deleted or live, only records of the batch are gone, and the count and every tag agree with
// the records. A record already deleted is passed over.
TEST(CrashTest, ACrashAtAnyWriteOfABatchDeleteLeavesEveryRecordWholeAndTheIndexRight)
{
    karto::test::TempDir dir;
    std::vector<Row> all = kRows;
    all.push_back({"vier", 4, std::nullopt, "viertes Memo"});
    all.push_back({"fuenf", 5});
    const std::vector<uint32_t> batch = {1, 2, 4, 5};
    // With tags, and without (then only the header's deleted count tells the live records).
    for (bool indexed : {true, false}) {
        const std::string tmpl = dir.file(indexed ? "vorlage-i" : "vorlage");
        std::filesystem::create_directory(tmpl);
        engine::TableDef def = karto::test::SampleDef();
        if (indexed)
            def.indexes = {{"NAME", "NAME", 0}, {"JAHR", "JAHR", 0}};
        {
            engine::Session s;
            s.CreateTable(tmpl + "/lit.dbf", def);
            auto c = s.Open(tmpl + "/lit.dbf");
            for (const Row& r : all)
                karto::test::AppendRow(*c, r);
            c->GotoRecord(2); // deleted before the batch
            c->Delete();
        }
        for (bool torn : {false, true}) {
            int crash_at = 1;
            for (;; ++crash_at) {
                SCOPED_TRACE(std::string(indexed ? "tags, " : "") + (torn ? "torn, " : "") +
                             "crash at change " + std::to_string(crash_at));
                const std::string work = tmpl + (torn ? "-t" : "-") + std::to_string(crash_at);
                std::filesystem::copy(tmpl, work);
                const std::string path = work + "/lit.dbf";
                CrashingEnv env(engine::Env::Default(), crash_at, torn);
                {
                    engine::Session crashing(env);
                    try {
                        auto c = crashing.Open(path);
                        for (uint32_t r : batch)
                            ASSERT_TRUE(c->table().TryLockRecord(r));
                        c->table().DeleteRecords(batch);
                    } catch (const engine::Error&) {
                    }
                }
                engine::Session s;
                std::vector<Row> rows = karto::test::AllRows(s, path);
                // Whole records in their order; record 3 (outside the batch) stays, record 2
                // stays deleted.
                std::vector<Row> kept;
                for (const Row& r : all)
                    if (std::find(rows.begin(), rows.end(), r) != rows.end())
                        kept.push_back(r);
                EXPECT_EQ(kept, rows);
                EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), all[2]));
                EXPECT_EQ(rows.end(), std::find(rows.begin(), rows.end(), all[1]));
                auto c = s.Open(path);
                EXPECT_EQ(rows.size(), c->RecordCount()); // the header's count is never wrong
                if (indexed)
                    karto::test::ExpectEveryTagHoldsTheLiveRecords(*c, {"NAME", "JAHR"});
                if (!env.crashed()) {
                    EXPECT_EQ(std::vector<Row>{all[2]}, rows);
                    break;
                }
            }
            EXPECT_GT(crash_at, 3);
        }
    }
}

TEST(CrashTest, AKilledWriterLeavesEveryRecordItHadFlushed)
{
    karto::test::TempDir dir;
    const std::string path = dir.file("lit.dbf");
    engine::Session session;
    session.CreateTable(path, karto::test::SampleDef());
    auto row = [](int i) {
        return Row{"Satz " + std::to_string(i), i, std::nullopt, std::string(100 + i % 700, 'a' + i % 26)};
    };
    Child writer([&](Child& me) {
        engine::Session s;
        auto c = s.Open(path);
        for (int i = 0;; ++i) {
            karto::test::AppendRow(*c, row(i));
            c->FlushTable();
            me.Send('+');
        }
    });
    int flushed = 0;
    while (flushed < 300 && writer.Receive() == '+')
        ++flushed;
    writer.Kill();
    EXPECT_EQ(-SIGKILL, writer.Wait());
    while (writer.Receive() == '+') // reported before it died
        ++flushed;

    std::vector<Row> rows = karto::test::AllRows(session, path);
    ASSERT_GE(rows.size(), size_t(flushed));
    ASSERT_LE(rows.size(), size_t(flushed) + 1);
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(row(static_cast<int>(i)), rows[i]);
}

} // namespace
