// A production index survives crashes of the processes that change or repair it, readers never
// take a stale index for the truth, a table another dBase program changed is repaired on open,
// and links planted at the engine's own file names are never written through.
#include "crashing_env.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/session.h"
#include "index_check.h"
#include "stress_harness.h"
#include "support/child_process.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;
using engine::ShareMode;
using engine::Value;
using karto::test::Child;
using karto::test::CrashingEnv;
using karto::test::ExpectEveryTagHoldsTheLiveRecords;
using karto::test::KillingEnv;

namespace {

constexpr int kTags = karto::test::kStressTags;
constexpr int kRecords = 12; // the last one deleted
using karto::test::TwentyTagDef;

std::vector<std::string> TagNames()
{
    std::vector<std::string> names;
    for (const engine::IndexDef& d : TwentyTagDef().indexes)
        names.push_back(d.name);
    return names;
}

void SetRecord(engine::Cursor& c, const std::string& name, uint32_t seed)
{
    c.SetField("NAME", Value::Text(name));
    std::mt19937 rng(seed);
    for (int i = 1; i < kTags; ++i)
        c.SetField("T" + std::to_string(i), Value::Text(std::string(1 + rng() % 5, char('a' + rng() % 26))));
}

void Append(engine::Cursor& c, const std::string& name, uint32_t seed)
{
    c.Append();
    SetRecord(c, name, seed);
    c.Post();
}

// Every live record's NAME, in record order.
std::vector<std::string> LiveNames(engine::Cursor& c)
{
    std::vector<std::string> names;
    engine::Table& t = c.table();
    for (uint32_t r = 1; r <= t.RecordCount(); ++r) {
        engine::Record rec = t.ReadRecord(r);
        if (!rec.deleted())
            names.push_back(rec.Get(0).AsText());
    }
    return names;
}

// The cursor's NAME tag walks every live record, and a key search finds each of them.
void ExpectTheNameTagFindsEveryLiveRecord(engine::Cursor& c)
{
    std::vector<std::string> live = LiveNames(c);
    c.SetIndexTag("NAME");
    size_t walked = 0;
    for (c.First(); !c.Eof(); c.Next())
        ++walked;
    EXPECT_EQ(live.size(), walked);
    for (const std::string& name : live)
        EXPECT_TRUE(c.FindKey(name)) << name;
}

class IndexRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(tmpl);
        session.CreateTable(tmpl + "/lit.dbf", TwentyTagDef());
        auto c = session.Open(tmpl + "/lit.dbf");
        for (int i = 0; i < kRecords; ++i)
            Append(*c, "Satz" + std::to_string(i), i);
        c->Last();
        c->Delete();
    }

    // A copy of the template table; its .dbf path.
    std::string Copy(const std::string& name)
    {
        std::string work = dir.file(name);
        fs::copy(tmpl, work);
        // With the table's time, so that the index's stamp still agrees.
        fs::last_write_time(work + "/lit.dbf", fs::last_write_time(tmpl + "/lit.dbf"));
        return work + "/lit.dbf";
    }

    karto::test::TempDir dir;
    const std::string tmpl = dir.file("vorlage");
    engine::Session session;
};

TEST_F(IndexRecoveryTest, ARepairKilledAtAnyOfItsWritesAfterACrashedCommitLeavesEveryTag)
{
    struct Case {
        const char* name;
        bool third_crashes; // a third process dies in its own repair as well
        bool reader_first;  // a reader has the table open before the crashes
    } cases[] = {
        {"second process dies in its repair", false, true},
        {"second and third process die in their repairs", true, false},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& k = cases[n];
        int repair_writes = 0;
        for (int crash_at = 1;; ++crash_at) {
            SCOPED_TRACE(std::string(k.name) + ", repair dies at change " + std::to_string(crash_at));
            const std::string path = Copy("fall" + std::to_string(n) + "-" + std::to_string(crash_at));
            engine::Session plain;
            std::unique_ptr<engine::Cursor> reader;
            if (k.reader_first)
                reader = plain.Open(path, ShareMode::Shared, "NAME");
            {
                // The first crash: an append dies at its 3rd write (index pages written, the
                // .dbf not yet).
                CrashingEnv env(engine::Env::Default(), 3, false);
                engine::Session a(env);
                EXPECT_THROW(Append(*a.Open(path), "Neu", 99), engine::Error);
            }
            bool repair_crashed;
            {
                CrashingEnv env(engine::Env::Default(), crash_at, true);
                engine::Session b(env);
                b.Open(path); // repairs; a crash leaves the index unusable for this open only
                repair_crashed = env.crashed();
            }
            if (k.third_crashes) {
                CrashingEnv env(engine::Env::Default(), 1 + crash_at / 2, false);
                engine::Session c(env);
                c.Open(path);
            }
            // Nobody tells this open which tags to expect: the tag list must have survived.
            auto c = plain.Open(path);
            ExpectEveryTagHoldsTheLiveRecords(*c, TagNames());
            ExpectTheNameTagFindsEveryLiveRecord(*c);
            EXPECT_FALSE(c->FindKey("Neu"));
            if (reader) {
                reader->Refresh();
                ExpectTheNameTagFindsEveryLiveRecord(*reader);
            }
            if (!repair_crashed) {
                repair_writes = crash_at;
                break;
            }
        }
        EXPECT_GT(repair_writes, kTags) << k.name; // every write of the rebuild was tried
    }
}

TEST_F(IndexRecoveryTest, AReaderOpenBeforeTheCrashesFindsEveryRecordAfterItsRefresh)
{
    const std::string path = Copy("leser");
    auto reader = session.Open(path, ShareMode::Shared, "NAME");
    reader->First();
    // A writer process is killed at the 3rd write of an append, a repairing one at a write in
    // the middle of its rebuild, a third one changes records after its own repair.
    for (int kill_at : {3, 25}) {
        Child killed([&](Child&) {
            KillingEnv env(engine::Env::Default(), kill_at);
            engine::Session s(env);
            auto c = s.Open(path);
            Append(*c, "Verloren", 7);
        });
        ASSERT_EQ(-SIGKILL, killed.Wait()) << kill_at;
    }
    Child writer([&](Child& me) {
        engine::Session s;
        auto c = s.Open(path, ShareMode::Shared, "NAME");
        for (int i = 0; i < 5; ++i)
            Append(*c, "Danach" + std::to_string(i), 100 + i);
        ASSERT_TRUE(c->FindKey("Satz3"));
        c->Delete();
        me.Send('d');
    });
    ASSERT_EQ('d', writer.Receive());
    ASSERT_EQ(0, writer.Wait());
    reader->Refresh();
    ExpectTheNameTagFindsEveryLiveRecord(*reader);
    EXPECT_EQ(kRecords - 1u + 5 - 1, reader->RecordCount());
    EXPECT_FALSE(reader->FindKey("Satz3"));
    EXPECT_FALSE(reader->FindKey("Verloren"));
    ExpectEveryTagHoldsTheLiveRecords(*reader, TagNames());
}

TEST_F(IndexRecoveryTest, AChangeByAnotherDbaseProgramIsRepairedOnOpen)
{
    // Another program rewrites bytes of the .dbf and the header's last-update date, and leaves
    // the engine's counter and the record count alone.
    auto foreign = [](const std::string& path,
                      const std::function<void(std::string&, size_t, size_t)>& change) {
        std::string dbf = karto::test::ReadFileBytes(path);
        size_t first = engine::GetLE16(dbf, engine::kHdrHeaderLength);
        size_t length = engine::GetLE16(dbf, engine::kHdrRecordLength);
        change(dbf, first, length);
        dbf[1] = 99; // 1999-01-01
        dbf[2] = 1;
        dbf[3] = 1;
        karto::test::WriteFileBytes(path, dbf);
    };
    struct Case {
        const char* name;
        std::function<void(std::string&, size_t, size_t)> change;
        const char* found;   // a key the repaired index finds
        const char* missing; // a key it no longer finds
    } cases[] = {
        {"a key field edited in place",
         [](std::string& dbf, size_t first, size_t length) {
             dbf.replace(first + 4 * length + 1, 16, "Zorn            ");
         },
         "Zorn", "Satz4"},
        {"a deleted record recalled",
         [](std::string& dbf, size_t first, size_t length) { dbf[first + (kRecords - 1) * length] = ' '; },
         "Satz11", nullptr},
        {"a record appended",
         [](std::string& dbf, size_t first, size_t length) {
             std::string record = " Fremd" + std::string(11, ' ');
             while (record.size() < length)
                 record += "x     ";
             dbf.insert(first + kRecords * length, record);
             engine::PutLE32(dbf, engine::kHdrRecordCount, kRecords + 1);
         },
         "Fremd", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = Copy(std::string(k.name).substr(2, 8));
        // A reader open before the change: when the record count moved, its refresh notices.
        auto reader = session.Open(path, ShareMode::Shared, "NAME");
        foreign(path, k.change);
        reader->Refresh();
        if (reader->table().RecordCount() != kRecords) {
            EXPECT_TRUE(reader->FindKey(k.found));
            ExpectEveryTagHoldsTheLiveRecords(*reader, TagNames());
        }
        reader.reset();
        auto c = session.Open(path, ShareMode::Shared, "NAME");
        EXPECT_TRUE(c->FindKey(k.found));
        if (k.missing) {
            EXPECT_FALSE(c->FindKey(k.missing));
        }
        ExpectEveryTagHoldsTheLiveRecords(*c, TagNames());
    }
}

// A session that may not write the index file it finds (another user's), until its own new
// file takes the name.
class OldIndexNotWritable : public engine::EnvWrapper {
public:
    OldIndexNotWritable(engine::Env& target, std::string mdx) : EnvWrapper(target), mdx_(std::move(mdx)) {}
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        if (path == mdx_ && mode == engine::OpenMode::ReadWrite && !replaced_)
            throw engine::Error("Zugriff verweigert: " + path);
        return target().Open(path, mode);
    }
    void Rename(const std::string& from, const std::string& to) override
    {
        target().Rename(from, to);
        replaced_ = replaced_ || to == mdx_;
    }

private:
    std::string mdx_;
    bool replaced_ = false;
};

// Another dBase program edits a key in place (the engine's counter stays as it was), so the
// next session to open the table builds a new index.
void EditKeyBehindTheIndex(const std::string& dbf)
{
    std::string bytes = karto::test::ReadFileBytes(dbf);
    size_t first = engine::GetLE16(bytes, engine::kHdrHeaderLength);
    size_t length = engine::GetLE16(bytes, engine::kHdrRecordLength);
    bytes.replace(first + 4 * length + 1, 16, "Zorn            ");
    bytes[1] = 99;
    karto::test::WriteFileBytes(dbf, bytes);
}

TEST_F(IndexRecoveryTest, AReaderReadsTheIndexFileNowUnderTheNameNotTheOneItOpened)
{
    auto inode = [](const std::string& p) {
        struct stat st {};
        EXPECT_EQ(0, ::stat(p.c_str(), &st));
        return st.st_ino;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& dbf, const std::string& mdx)> replace;
        const char* found;   // a key the new file holds
        const char* missing; // a key only the old file holds
    } cases[] = {
        {"rebuilt by the next session that opens the table",
         [](const std::string& dbf, const std::string&) {
             EditKeyBehindTheIndex(dbf);
             engine::Session other;
             ASSERT_TRUE(other.Open(dbf, ShareMode::Shared, "NAME")->FindKey("Zorn"));
         },
         "Zorn", "Satz4"},
        {"rebuilt by a session that may not write the old file",
         [](const std::string& dbf, const std::string& mdx) {
             EditKeyBehindTheIndex(dbf);
             OldIndexNotWritable env(engine::Env::Default(), mdx);
             engine::Session other(env);
             ASSERT_TRUE(other.Open(dbf, ShareMode::Shared, "NAME")->FindKey("Zorn"));
         },
         "Zorn", "Satz4"},
        {"renamed over by another program, then changed through the engine",
         [](const std::string& dbf, const std::string& mdx) {
             karto::test::WriteFileBytes(mdx + ".kopie", karto::test::ReadFileBytes(mdx));
             fs::rename(mdx + ".kopie", mdx);
             engine::Session other;
             Append(*other.Open(dbf, ShareMode::Shared, "NAME"), "Neu", 50);
         },
         "Neu", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = Copy("fall" + std::to_string(&k - cases));
        const std::string mdx = fs::path(path).replace_extension(".mdx").string();
        // Open before, with none of the tag's pages read yet: its first search reads from a file.
        auto reader = session.Open(path, ShareMode::Shared);
        const auto old_index = inode(mdx);
        k.replace(path, mdx);
        ASSERT_NE(old_index, inode(mdx)) << "the index was not replaced";
        reader->SetIndexTag("NAME");
        EXPECT_TRUE(reader->FindKey(k.found));
        if (k.missing) {
            EXPECT_FALSE(reader->FindKey(k.missing));
        }
        ExpectEveryTagHoldsTheLiveRecords(*reader, TagNames());
    }
}

TEST(PlantedLinks, NoFileTheEngineCreatesIsWrittenThroughALinkInASharedFolder)
{
    karto::test::TempDir dir;
    const std::string shared = dir.file("tmp");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string victim = dir.file("opfer.txt");
    const std::string kept = "nicht anfassen";
    engine::TableDef def = karto::test::SampleDef();
    def.indexes = {{"NAME", "NAME", 0}};
    // Each of the names a new table, its index rebuild and its pack write under.
    for (const char* name :
         {"neu.dbf", "neu.dbt", "neu.mdx", "neu.dbt.neu", "neu.mdx.neu", "neu.dbf.pk", "neu.dbt.pk"}) {
        SCOPED_TRACE(name);
        for (const auto& e : fs::directory_iterator(shared))
            fs::remove(e.path());
        karto::test::WriteFileBytes(victim, kept);
        const std::string link = shared + "/" + name;
        fs::create_symlink(victim, link);
        engine::Session s;
        std::string error;
        try {
            s.CreateTable(shared + "/neu.dbf", def);
            auto c = s.Open(shared + "/neu.dbf", ShareMode::Exclusive);
            karto::test::AppendRow(*c, {"eins", 1});
            c->Delete();
            c->Pack();
            c->table().index_hook()->Rebuild();
        } catch (const engine::Error& e) {
            error = e.what();
        }
        EXPECT_EQ(kept, karto::test::ReadFileBytes(victim));
        if (!error.empty()) {
            EXPECT_EQ("Datei ist eine symbolische Verknüpfung: " + link, error);
        }
    }
    // A link put at the index's name of a table whose index is gone, to a file that is an index
    // itself (an older state of this one, so it is rebuilt): the rebuild renames over the link
    // and writes nothing through it.
    for (const auto& e : fs::directory_iterator(shared))
        fs::remove(e.path());
    engine::Session s;
    s.CreateTable(shared + "/neu.dbf", def);
    const std::string index = karto::test::ReadFileBytes(shared + "/neu.mdx");
    karto::test::WriteFileBytes(victim, index);
    karto::test::AppendRow(*s.Open(shared + "/neu.dbf"), {"eins", 1});
    fs::remove(shared + "/neu.mdx");
    fs::create_symlink(victim, shared + "/neu.mdx");
    auto c = s.Open(shared + "/neu.dbf", ShareMode::Shared, "NAME");
    EXPECT_TRUE(c->FindKey("eins"));
    EXPECT_FALSE(fs::is_symlink(shared + "/neu.mdx"));
    EXPECT_EQ(index, karto::test::ReadFileBytes(victim));
}

TEST(StressTest, KilledWritersLoseNoAcknowledgedRecordAndLeaveEveryTagSound)
{
    karto::test::TempDir dir;
    karto::test::StressOptions options;
    options.processes = 3;
    options.operations = 240;
    options.kill_from = 5;
    options.kill_to = 120;
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        options.seed = seed;
        karto::test::StressFigures f =
            karto::test::RunStress(dir.file("stress" + std::to_string(seed) + ".dbf"), options);
        EXPECT_EQ(std::vector<std::string>{}, f.faults);
        EXPECT_EQ(0, f.lost);
        EXPECT_EQ(options.operations, f.operations);
        EXPECT_GT(f.kills, 10);
        EXPECT_EQ(kTags, f.tags_verified);
        EXPECT_GT(f.records_checked, 20);
    }
}

} // namespace
