// The seam a production index plugs into: every record change passes one commit point, a tag's
// order drives the cursor, pack and other sessions' changes reach the index.
#include "engine/error.h"
#include "engine/index_hook.h"
#include "engine/order.h"
#include "engine/session.h"
#include "engine/table.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

using engine::Value;

namespace {

// Record order backwards: stands in for a tag's key order.
class BackwardOrder final : public engine::Order {
public:
    // Each move is answered by its opposite in record order: with records 1 to 3, First gives 3
    // and Next(3) gives 2.
    explicit BackwardOrder(engine::Table& t) : forward_(t) {}
    uint32_t First() override { return forward_.Last(); }
    uint32_t Last() override { return forward_.First(); }
    uint32_t Next(uint32_t r) override { return forward_.Prior(r); }
    uint32_t Prior(uint32_t r) override { return forward_.Next(r); }
    uint64_t Count() override { return forward_.Count(); }
    uint64_t PositionOf(uint32_t r) override { return forward_.PositionOf(r); }
    uint32_t AtPosition(uint64_t p) override { return forward_.AtPosition(p); }

private:
    engine::RecordOrder forward_;
};

// Writes down what the table layer tells its index.
struct Journal {
    // One list shared by the provider and its hooks, so calls from several open tables appear in
    // the order they happened.
    std::vector<std::string> calls;
    // When set, OnCommit throws after noting the call, as an index does that rejects a duplicate
    // key.
    bool refuse = false;
};

class RecordingHook final : public engine::IndexHook {
public:
    RecordingHook(engine::Table& t, Journal& j) : table_(t), journal_(j) {}
    void Reload() override { journal_.calls.push_back("reload"); }
    void OnCommit(uint32_t recno, const engine::Record* before, const engine::Record& after) override
    {
        // Shows a record as its first field, NAME, with "*" in front when deleted and "-" for
        // null.
        auto state = [](const engine::Record& r) {
            Value v = r.Get(0);
            return (r.deleted() ? "*" : "") + (v.IsNull() ? std::string("-") : v.AsText());
        };
        // A null before means an appended record, hence "new"; deleting record 2 gives "commit 2 B
        // > *B".
        journal_.calls.push_back("commit " + std::to_string(recno) + " " + (before ? state(*before) : "new") +
                                 " > " + state(after));
        if (journal_.refuse)
            throw engine::Error("Schlüssel doppelt");
    }
    // The count at the moment of the call shows what the table holds when the rebuild starts.
    void Rebuild() override { journal_.calls.push_back("rebuild " + std::to_string(table_.RecordCount())); }
    void Flush() override { journal_.calls.push_back("flush"); }
    std::unique_ptr<engine::Order> OrderFor(const std::string& tag) override
    {
        // The tag is matched without regard to case, so "rueck" finds it; nullptr tells the caller
        // that there is no such tag.
        return engine::EqualsNoCase(tag, "RUECK") ? std::make_unique<BackwardOrder>(table_) : nullptr;
    }

private:
    // Both are references, so the table and the journal must outlive the hook.
    engine::Table& table_;
    Journal& journal_;
};

class RecordingProvider final : public engine::IndexProvider {
public:
    explicit RecordingProvider(Journal& j) : journal_(j) {}
    void Create(engine::Env&, const std::string&, const engine::TableDef& def) override
    {
        // at(0) throws for a definition without indexes, so this provider needs at least one.
        journal_.calls.push_back("create " + def.indexes.at(0).name);
    }
    std::unique_ptr<engine::IndexHook> Attach(engine::Table& table,
                                              const std::vector<engine::IndexDef>&) override
    {
        // Each attached table gets its own hook, but all write to the same journal.
        return std::make_unique<RecordingHook>(table, journal_);
    }

private:
    Journal& journal_;
};

class IndexHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::TableDef def = karto::test::SampleDef();
        def.indexes = {{"RUECK", "NAME", 0}};
        session.CreateTable(path, def);
    }

    // The order of these members matters: path needs dir, provider needs journal, and session
    // needs provider. Destruction runs the other way, so the session goes before what it uses.
    karto::test::TempDir dir;
    const std::string path = dir.file("lit.dbf");
    Journal journal;
    RecordingProvider provider{journal};
    engine::Session session{engine::Env::Default(), &provider};
};

TEST_F(IndexHookTest, EveryRecordChangePassesTheCommitPointAndTheTagOrderDrivesTheCursor)
{
    // SetUp has already created the table, and that is the only call so far.
    EXPECT_EQ(std::vector<std::string>{"create RUECK"}, journal.calls);

    auto c = session.Open(path, engine::ShareMode::Exclusive, "rueck");
    EXPECT_TRUE(c->table().production_index());
    for (const char* name : {"a", "b", "c"})
        karto::test::AppendRow(*c, {name});
    EXPECT_EQ(3u, c->RecNo());
    c->First(); // backwards: c, b, a
    EXPECT_EQ("c", c->Field("NAME").AsText());
    // From record 3 the tag's order leads to record 2, the one edited next.
    c->Next();
    c->Edit();
    c->SetField("NAME", Value::Text("B"));
    c->Post();
    EXPECT_EQ(2u, c->RecNo());
    c->Delete(); // moves on in the tag's order
    // Record order would have moved on to 3; the backward order gives 1.
    EXPECT_EQ(1u, c->RecNo());
    // Called on the table and not the cursor, yet it must pass the same commit point.
    c->table().Undelete(2);
    c->FlushTable();
    // Record 2 was recalled, so nothing is dropped and the rebuild sees 3 records.
    c->Pack();
    // Comparing the whole journal also catches a call too many or in the wrong order.
    EXPECT_EQ((std::vector<std::string>{"create RUECK", "commit 1 new > a", "commit 2 new > b",
                                        "commit 3 new > c", "commit 2 b > B", "commit 2 B > *B",
                                        "commit 2 *B > B", "flush", "rebuild 3"}),
              journal.calls);

    journal.calls.clear();
    journal.refuse = true;
    c->Edit();
    c->SetField("NAME", Value::Text("x"));
    // The hook's exception must come out of Post, and Cancel then gives up the pending edit.
    EXPECT_THROW(c->Post(), engine::Error);
    c->Cancel();
    EXPECT_THROW(karto::test::AppendRow(*c, {"y"}), engine::Error);
    // The exclusive cursor is closed before AllRows is given the same path.
    c.reset();
    EXPECT_EQ(3u, karto::test::AllRows(session, path).size()); // refused changes left no trace
    EXPECT_EQ("c", karto::test::AllRows(session, path)[2].name);
}

TEST_F(IndexHookTest, AnotherSessionsChangeMakesTheIndexReload)
{
    // Two cursors of one session stand in for two programs with the table open.
    auto a = session.Open(path);
    auto b = session.Open(path);
    // Drops what creating and opening wrote, so the list below begins with b's first append.
    journal.calls.clear();
    karto::test::AppendRow(*b, {"von b"});
    a->Refresh(); // sees the counter moved
    a->Refresh(); // nothing new
    karto::test::AppendRow(*b, {"noch"});
    karto::test::AppendRow(*a, {"von a"}); // reloads under the header lock before its own commit
    // Two reloads, one for each time a catches up with b: the second Refresh adds none, nor do b's
    // own appends.
    EXPECT_EQ((std::vector<std::string>{"commit 1 new > von b", "reload", "commit 2 new > noch", "reload",
                                        "commit 3 new > von a"}),
              journal.calls);
    // OrderFor returns nullptr for this name, which has to reach the caller as an error.
    EXPECT_THROW(a->SetIndexTag("FEHLT"), engine::Error);
}

} // namespace
