// The production index kept by the table layer: several processes changing one table, pack,
// repair of a damaged index on open, tags added and deleted, rename.
#include "engine/bulk_append.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/mdx_key.h"
#include "engine/production_index.h"
#include "engine/session.h"
#include "index_check.h"
#include "support/child_process.h"
#include "support/error_of.h"
#include "table_fixture.h"
#include "tests/engine/cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

using engine::ShareMode;
using engine::Value;
using karto::test::Child;
using karto::test::Cp1252;
using karto::test::ErrorOf;
using karto::test::ExpectEveryTagHoldsTheLiveRecords;

namespace {

engine::TableDef IndexedDef()
{
    engine::TableDef def = karto::test::SampleDef();
    def.indexes = {{"NAME", "Name", 0}, {"JAHR", "JAHR", 0}, {"Am", "am", 0}};
    return def;
}

std::string RandomName(std::mt19937& rng)
{
    static const char* const syllables[] = {"mü",   "ller", "Mei", "er", "sch", "ä",  "ber", "T",
                                            "stra", "ße",   "an",  "Z",  "ö",   "ko", "É"};
    if (rng() % 8 == 0)
        return {};
    std::string s;
    for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n)
        s += Cp1252(syllables[rng() % std::size(syllables)]);
    return s;
}

void SetRandomFields(engine::Cursor& c, std::mt19937& rng)
{
    std::string name = RandomName(rng);
    c.SetField("NAME", name.empty() ? Value::Null() : Value::Text(name));
    int64_t jahr = static_cast<int64_t>(rng() % 3000) - 500;
    c.SetField("JAHR", rng() % 6 == 0 ? Value::Null() : Value::Integer(jahr));
    engine::Date d{1900 + static_cast<int>(rng() % 200), 1 + static_cast<int>(rng() % 12),
                   1 + static_cast<int>(rng() % 28)};
    c.SetField("AM", rng() % 5 == 0 ? Value::Null() : Value::OfDate(d));
}

// Appends, edits, deletes and recalls at random, in random tag orders; locked records (held by
// the other process) are skipped.
void RandomChanges(engine::Cursor& c, uint32_t seed, int steps)
{
    std::mt19937 rng(seed);
    const char* orders[] = {"", "NAME", "jahr", "AM"};
    for (int i = 0; i < steps; ++i) {
        if (rng() % 50 == 0)
            c.SetIndexTag(orders[rng() % 4]);
        if (rng() % 20 == 0)
            c.Refresh();
        unsigned op = rng() % 10;
        try {
            if (op < 4 || c.RecordCount() == 0) {
                c.Append();
                SetRandomFields(c, rng);
                c.Post();
            } else if (op < 7) {
                c.GotoPosition(rng() % c.RecordCount());
                c.Edit();
                SetRandomFields(c, rng);
                c.Post();
            } else if (op < 9) {
                c.GotoPosition(rng() % c.RecordCount());
                c.Delete();
            } else {
                c.table().Undelete(1 + rng() % c.table().RecordCount());
            }
        } catch (const engine::Error& e) {
            std::string why = e.what();
            if (why != "Datensatz gesperrt" && why != "Datensatz wurde gelöscht")
                throw;
            c.Cancel();
        }
    }
}

class ProductionIndexTest : public ::testing::Test {
protected:
    void SetUp() override { session.CreateTable(path, IndexedDef()); }

    void Fill(int n)
    {
        auto c = session.Open(path);
        for (int i = 0; i < n; ++i)
            karto::test::AppendRow(
                *c, {Cp1252(i % 3 ? "Müller" : "Abel") + std::to_string(i % 17), 1990 + i % 11});
    }

    karto::test::TempDir dir;
    const std::string path = dir.file("lit.dbf");
    const std::string mdx = dir.file("lit.mdx");
    engine::Session session;
    const std::vector<std::string> tags = {"NAME", "JAHR", "AM"};
};

TEST_F(ProductionIndexTest, EveryTagWalksTheLiveRecordsAfterRandomChangesOfTwoProcessesAndAfterPack)
{
    Child child([&](Child& me) {
        engine::Session s;
        auto c = s.Open(path, ShareMode::Shared, "am");
        me.Send('r');
        RandomChanges(*c, 7, 1500);
        me.Send('d');
        me.Receive();
    });
    ASSERT_EQ('r', child.Receive());
    auto c = session.Open(path, ShareMode::Shared, "NAME");
    RandomChanges(*c, 11, 1000);
    {
        // Walking and placing while the other process writes: no error.
        auto reader = session.Open(path, ShareMode::Shared, "NAME");
        for (int round = 0; round < 3; ++round) {
            reader->Refresh();
            ASSERT_NO_THROW({
                for (reader->First(); !reader->Eof(); reader->Next())
                    reader->Field("NAME");
                reader->GotoPosition(reader->RecordCount() / 2);
                reader->Position();
            });
        }
    }
    RandomChanges(*c, 12, 500);
    ASSERT_EQ('d', child.Receive());
    child.Send('x');
    ASSERT_EQ(0, child.Wait());

    ExpectEveryTagHoldsTheLiveRecords(*c, tags);
    c.reset();
    auto x = session.Open(path, ShareMode::Exclusive);
    uint32_t live = static_cast<uint32_t>(x->RecordCount());
    x->Pack();
    EXPECT_EQ(live, x->table().RecordCount());
    ExpectEveryTagHoldsTheLiveRecords(*x, tags);
}

TEST_F(ProductionIndexTest, AnIndexFarLargerThanItsPageCacheStaysRightThroughChangesAndLookups)
{
    // A cache of 16 pages against an index of hundreds: every change and lookup evicts and
    // re-reads pages, so nothing may live only in the cache.
    engine::ProductionIndexProvider small(16 * 1024);
    engine::Session s(engine::Env::Default(), &small);
    auto c = s.Open(path, ShareMode::Shared, "NAME");
    RandomChanges(*c, 5, 8000);
    auto* index = dynamic_cast<engine::ProductionIndex*>(c->table().index_hook());
    ASSERT_NE(nullptr, index);
    EXPECT_GT(c->RecordCount(), 1500u);
    EXPECT_LE(index->Index().CachedPages(), 16u + 8u);

    ExpectEveryTagHoldsTheLiveRecords(*c, tags);
    // That walked the tags one after another. Pages of every tag take one size of memory, so
    // each tag's pages reused the memory of the one walked before: the memory stays near what a
    // full cache of the largest pages takes.
    // (The pages the cache may hold, at 1 KiB of page, room for two keys and the node each.)
    EXPECT_LE(index->Index().CacheMemoryBytes(), (16u + 8u) * 1536u);
    // Every live record's name leads a key search to the first record holding that name.
    c->SetIndexTag("NAME");
    std::vector<std::pair<std::string, uint32_t>> walk;
    for (c->First(); !c->Eof(); c->Next())
        walk.emplace_back(c->Field("NAME").IsNull() ? "" : c->Field("NAME").AsText(), c->RecNo());
    for (size_t i = 0; i < walk.size(); ++i) {
        if (i > 0 && walk[i - 1].first == walk[i].first)
            continue;
        ASSERT_TRUE(c->FindKey(walk[i].first)) << walk[i].first;
        EXPECT_EQ(walk[i].second, c->RecNo()) << walk[i].first;
    }
    // Another session with the default cache reads the same index from the file.
    auto other = session.Open(path, ShareMode::Shared, "NAME");
    ExpectEveryTagHoldsTheLiveRecords(*other, tags);
}

// Writers of many records track the records they handed over but that are not yet written (a
// moved record's source is deleted once its copy is written): when written() moves during Add,
// every record handed over so far, the last one included, must be in the table.
TEST_F(ProductionIndexTest, ABulkAppendThatWritesDuringAddHasWrittenEveryRecordHandedOver)
{
    auto c = session.Open(path);
    engine::BulkAppend bulk(c->table(), 3 * c->table().layout()->record_length());
    uint64_t added = 0, writes = 0;
    for (int i = 0; i < 10; ++i) {
        engine::Record r = bulk.NewRecord();
        r.Set(0, Value::Text("Satz " + std::to_string(i)));
        const uint64_t before = bulk.written();
        bulk.Add(std::move(r));
        ++added;
        if (bulk.written() != before) {
            ++writes;
            EXPECT_EQ(added, bulk.written()) << "after record " << i;
            EXPECT_EQ(added, c->table().RecordCount()) << "after record " << i;
        }
    }
    EXPECT_EQ(3u, writes);
    bulk.Flush();
    EXPECT_EQ(10u, c->table().RecordCount());
}

// Records appended in chunks with the index left to the end (an exclusive open) or changed
// with every chunk (a shared open, where it cannot lag): a read through a tag between chunks
// sees every record written so far, and after the last chunk every tag holds the live records
// in order and the next open trusts the index as it stands.
TEST_F(ProductionIndexTest, BulkAppendsLeavingTheIndexToTheEndGiveEveryTagItsRecords)
{
    for (ShareMode mode : {ShareMode::Exclusive, ShareMode::Shared}) {
        SCOPED_TRACE(mode == ShareMode::Exclusive ? "exclusive" : "shared");
        session.CreateTable(path, IndexedDef(), /*replace=*/true);
        Fill(4);
        std::mt19937 rng(11);
        {
            auto c = session.Open(path, mode);
            const size_t length = c->table().layout()->record_length();
            engine::BulkAppend bulk(c->table(), 3 * length, engine::IndexWork::Later);
            for (int i = 0; i < 20; ++i) {
                engine::Record r = bulk.NewRecord();
                const std::string name = RandomName(rng);
                r.Set(0, name.empty() ? Value::Null() : Value::Text(name));
                r.Set(1, rng() % 6 == 0 ? Value::Null()
                                        : Value::Integer(static_cast<int64_t>(rng() % 3000) - 500));
                r.Set(2, Value::OfDate(
                             {1900 + static_cast<int>(rng() % 200), 1 + static_cast<int>(rng() % 12), 1}));
                r.Set(3, i % 4 ? Value::Null() : Value::Text(std::string(600 + i, 'a' + i % 26)));
                r.set_deleted(i % 7 == 3);
                bulk.Add(std::move(r));
                if (i == 10) { // three chunks written
                    ASSERT_EQ(13u, c->table().RecordCount());
                    c->SetIndexTag("NAME");
                    ASSERT_TRUE(c->FindKey(Cp1252("Müller") + "1"));
                    ExpectEveryTagHoldsTheLiveRecords(*c, tags);
                    c->SetIndexTag("");
                }
            }
            bulk.Flush();
            EXPECT_EQ(24u, c->table().RecordCount());
            ExpectEveryTagHoldsTheLiveRecords(*c, tags);
        }
        const auto before = std::filesystem::last_write_time(mdx);
        engine::Session other;
        auto c = other.Open(path);
        EXPECT_EQ(before, std::filesystem::last_write_time(mdx)) << "the index was rebuilt on open";
        ExpectEveryTagHoldsTheLiveRecords(*c, tags);
        EXPECT_EQ(24u - 3u, c->RecordCount());
        EXPECT_EQ(std::string(600, 'a'), karto::test::AllRows(other, path)[4].memo);
    }
}

TEST_F(ProductionIndexTest, AnIndexThatDisagreesWithItsTableIsRebuiltOnOpen)
{
    Fill(300);
    const std::string good = karto::test::ReadFileBytes(mdx);
    const std::string dbf = karto::test::ReadFileBytes(path);
    auto older = [&] {
        // The index of a table with one record less: pages and header sound, contents stale.
        auto c = session.Open(path);
        c->Last();
        c->Delete();
        return karto::test::ReadFileBytes(mdx);
    }();
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<engine::IndexDef> expected; // the caller's tags
        std::vector<std::string> tags_after;
    } cases[] = {
        {"truncated after the header and tag table",
         [&] { karto::test::WriteFileBytes(mdx, good.substr(0, 2048)); },
         {},
         tags},
        {"truncated in the middle",
         [&] { karto::test::WriteFileBytes(mdx, good.substr(0, good.size() / 2)); },
         {},
         tags},
        {"a tag header overwritten",
         [&] {
             std::string bad = good;
             std::fill(bad.begin() + 6144, bad.begin() + 6144 + 1024, '\x5A');
             karto::test::WriteFileBytes(mdx, bad);
         },
         {},
         tags},
        {"a tree page overwritten (found when read)",
         [&] {
             std::string bad = good;
             std::fill(bad.end() - 1024, bad.end(), '\x5A');
             karto::test::WriteFileBytes(mdx, bad);
         },
         {},
         tags},
        {"stale but sound", [&] { karto::test::WriteFileBytes(mdx, older); }, {}, tags},
        {"header unreadable, tags expected",
         [&] { karto::test::WriteFileBytes(mdx, std::string(100, '\xFF')); }, IndexedDef().indexes, tags},
        {"missing, tags expected", [&] { std::filesystem::remove(mdx); }, {{"Name", "NAME", 0}}, {"NAME"}},
        {"missing, nothing expected", [&] { std::filesystem::remove(mdx); }, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        karto::test::WriteFileBytes(path, dbf);
        karto::test::WriteFileBytes(mdx, good);
        k.damage();
        auto c = session.Open(path, ShareMode::Shared, "", k.expected);
        EXPECT_EQ(300u, c->RecordCount());
        if (k.tags_after.empty()) {
            EXPECT_TRUE(c->IndexDefs().empty());
            EXPECT_EQ("Index nicht gefunden: NAME", ErrorOf([&] { c->SetIndexTag("NAME"); }));
            continue;
        }
        ExpectEveryTagHoldsTheLiveRecords(*c, k.tags_after);
        // The repaired index is trusted by the next open and kept current.
        karto::test::AppendRow(*c, {"Zuletzt", 1});
        c.reset();
        auto again = session.Open(path, ShareMode::Shared, "name");
        again->Last();
        EXPECT_EQ("Zuletzt", again->Field("NAME").AsText());
        ExpectEveryTagHoldsTheLiveRecords(*again, k.tags_after);
    }
}

TEST_F(ProductionIndexTest, ARecordChangedBehindTheIndexIsRepairedByTheNextChange)
{
    Fill(50);
    auto c = session.Open(path, ShareMode::Shared, "NAME");
    // A foreign tool rewrites record 1 in place, leaving count and counter alone.
    std::string dbf = karto::test::ReadFileBytes(path);
    size_t at = engine::GetLE16(dbf, 8) + 1;
    dbf.replace(at, 4, "Zorn");
    karto::test::WriteFileBytes(path, dbf);
    c->Refresh();
    ASSERT_TRUE(c->GotoRecord(1));
    c->Edit(); // the update finds Zorn's old key missing: the index is rebuilt, then updated
    c->SetField("NAME", Value::Text("Aachen"));
    c->Post();
    ExpectEveryTagHoldsTheLiveRecords(*c, tags);
}

TEST_F(ProductionIndexTest, TagsAreAddedAndDeletedOnAnExclusiveOpen)
{
    Fill(120);
    auto shared = session.Open(path);
    EXPECT_EQ("Tabelle ist nicht exklusiv geöffnet", ErrorOf([&] { shared->AddIndex("MEMO", "NAME"); }));
    shared.reset();

    auto c = session.Open(path, ShareMode::Exclusive, "jahr");
    c->GotoRecord(7);
    c->AddIndex("Name2", "name");
    EXPECT_EQ(7u, c->RecNo());
    EXPECT_EQ("JAHR", c->IndexTag());
    struct Bad {
        const char* tag;
        const char* field;
    } bad[] = {
        {"NAME", "JAHR"}, {"Memo1", "MEMO1"}, {"X", "FEHLT"}, {"ZU_LANGER_NAME", "NAME"}, {"", "NAME"}};
    for (const Bad& b : bad)
        EXPECT_THROW(c->AddIndex(b.tag, b.field), engine::Error) << b.tag;
    ExpectEveryTagHoldsTheLiveRecords(*c, {"NAME", "JAHR", "AM", "NAME2"});

    c->SetIndexTag("jahr");
    c->DeleteIndex("JAHR");
    EXPECT_EQ("", c->IndexTag()); // the current tag went: record order
    EXPECT_EQ("Index nicht gefunden: jahr", ErrorOf([&] { c->DeleteIndex("jahr"); }));
    ExpectEveryTagHoldsTheLiveRecords(*c, {"NAME", "AM", "NAME2"});
    c.reset();

    // The last tag takes the file and the table's flag with it; a new tag brings both back.
    c = session.Open(path, ShareMode::Exclusive);
    for (const char* t : {"NAME", "AM", "NAME2"})
        c->DeleteIndex(t);
    EXPECT_FALSE(std::filesystem::exists(mdx));
    EXPECT_FALSE(c->table().production_index());
    c.reset();
    c = session.Open(path, ShareMode::Exclusive);
    EXPECT_TRUE(c->IndexDefs().empty());
    c->AddIndex("JAHR", "JAHR");
    EXPECT_TRUE(c->table().production_index());
    c.reset();
    c = session.Open(path, ShareMode::Shared, "JAHR");
    ExpectEveryTagHoldsTheLiveRecords(*c, {"JAHR"});
}

TEST_F(ProductionIndexTest, RenameTakesTheNewNameIntoTheCompanionHeaders)
{
    Fill(3);
    session.RenameTable(path, dir.file("Neuname.dbf"));
    std::string dbt = karto::test::ReadFileBytes(dir.file("Neuname.dbt"));
    EXPECT_EQ(std::string("NEUNAME\0", 8), dbt.substr(8, 8));
    std::string m = karto::test::ReadFileBytes(dir.file("Neuname.mdx"));
    EXPECT_EQ(std::string("NEUNAME\0\0\0\0\0\0\0\0\0", 16), m.substr(4, 16));
    auto c = session.Open(dir.file("neuname"), ShareMode::Shared, "NAME");
    EXPECT_EQ(3u, c->RecordCount());
}

} // namespace
