// The engine (table, memo file and production index through Session and Cursor) against SQLite
// on the same generated literature records: the 32-field layout with its 20 tags, the 20
// tagged columns indexed in SQLite under the same collation. Each benchmark runs one workload
// on both and reports both times and the ratio (ours / SQLite; below 1: the engine is faster).
//
// Durability is the same on both sides unless a benchmark says otherwise: the engine hands every
// write to the operating system before the call returns and syncs nothing (pack syncs: see
// BM_Pack); SQLite runs with the write-ahead log, a 64 MB page cache and synchronous=OFF
// (bench/sqlite_peer.h). KARTO_BENCH_RECORDS sets the number of records (default 100000; the
// figures are taken at 10000, 100000 and 1000000).
#include "common/literaturetable.h"
#include "engine/batch_copy.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "literature_data.h"
#include "sqlite_peer.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::Exec;
using bench::Report;
using bench::Row;
using bench::Seconds;
using bench::Statement;
using engine::FieldDef;

// The literature records: words of two to four syllables, every other one capitalised.
class Generator {
public:
    explicit Generator(uint32_t seed) : g_(seed, {bench::kSyllables, 2, 3, 2, true}) {}

    Row Make(uint32_t i)
    {
        bench::Words& g = g_;
        Row r(32);
        r[0] = "neu";
        r[1] = g.Chance(50) ? "A" : "B";
        r[2] = g.Word() + ", " + g.Word();
        r[3] = g.Chance(20) ? g.Word() + ", " + g.Word() : "";
        r[4] = g.Phrase(2 + static_cast<int>(g.Number(5)));
        r[5] = g.Chance(15) ? g.Phrase(8) : "";
        r[6] = g.Pick(journals_, 500, 2);
        r[7] = g.Chance(10) ? g.Phrase(3) : "";
        r[8] = g.Pick(publishers_, 200, 1);
        r[9] = std::to_string(1 + g.Number(80));
        r[10] = std::to_string(1950 + g.Number(50));
        r[11] = std::to_string(1900 + g.Number(100));
        r[12] = g.Pick(places_, 50, 1);
        r[13] = "K" + std::to_string(g.Number(100000));
        r[14] = g.Pick(shelves_, 30, 1);
        for (int k = 0; k < 10; ++k)
            r[15 + k] = g.Chance(75 - 7 * k) ? g.Pick(keywords_, 1000, 1) : "";
        r[25] = g.Chance(40) ? "3-" + std::to_string(100000 + g.Number(800000)) + "-X" : "";
        r[26] = g.Chance(20) ? std::to_string(1000 + g.Number(8000)) + "-12" : "";
        r[27] = std::to_string(i + 1);
        r[28] = std::to_string(19900101 + g.Number(10) * 10000 + g.Number(12) * 100 + g.Number(28));
        r[29] = "bench";
        r[30] = g.Chance(10) ? g.Phrase(20) : "";
        r[31] = std::to_string(1 + g.Number(5));
        return r;
    }

private:
    bench::Words g_;
    std::vector<std::string> journals_, publishers_, places_, shelves_, keywords_;
};

// The records and both databases, built once by the append benchmark and used by the others.
struct World {
    World()
    {
        records = bench::RecordsToUse();
        dir = std::filesystem::temp_directory_path() / ("karto-engine-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        Generator g(1);
        for (uint32_t i = 0; i < records; ++i)
            rows.push_back(g.Make(i));
        fields = LiteratureFields();
        tags = LiteratureTags();
    }
    ~World()
    {
        cursor.reset();
        sqlite3_close(db);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Table() const { return (dir / "lit.dbf").string(); }

    uint32_t records;
    std::filesystem::path dir;
    std::vector<Row> rows;
    std::vector<FieldDef> fields;
    std::vector<engine::IndexDef> tags;
    engine::Session session;
    std::unique_ptr<engine::Cursor> cursor;
    sqlite3* db = nullptr;
};

World& TheWorld()
{
    static World world;
    return world;
}

// Every record appended and posted on its own; each post writes the record, the header and the
// changed index pages through to the file (there is nothing left for FlushTable to do). SQLite:
// each insert is its own transaction (autocommit). Runs of a few seconds are repeated (five rounds
// at 10,000 records, three at 100,000; one above), each on new files; the last round's files serve
// the benchmarks that follow.
void BM_AppendEachRecordWrittenThrough(benchmark::State& state)
{
    World& w = TheWorld();
    const int rounds = w.records <= 10000 ? 5 : w.records <= 100000 ? 3 : 1;
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        for (int round = 0; round < rounds; ++round) {
            // The last round's files go untimed on both sides.
            w.cursor.reset();
            if (std::filesystem::exists(w.Table()))
                w.session.DeleteTable(w.Table());
            sqlite3_close(w.db);
            w.db = nullptr;
            std::filesystem::remove(w.dir / "lit.sqlite");
            ours.push_back(Seconds([&] {
                engine::TableDef def;
                def.fields = w.fields;
                def.indexes = w.tags;
                w.session.CreateTable(w.Table(), def, /*replace=*/true);
                w.cursor = w.session.Open(w.Table());
                engine::Cursor& c = *w.cursor;
                for (const Row& row : w.rows) {
                    c.Append();
                    bench::SetFields(c, w.fields, row);
                    c.Post();
                }
            }));
            theirs.push_back(Seconds([&] {
                w.db = bench::OpenSqlite((w.dir / "lit.sqlite").string());
                Exec(w.db, bench::SqliteCreate("t", w.fields, true));
                for (const engine::IndexDef& t : w.tags)
                    Exec(w.db, "CREATE INDEX i_" + t.name + " ON t(" + t.expression + ")");
                Statement st(w.db, bench::SqliteInsert("t", w.fields.size()));
                for (uint32_t r = 0; r < w.records; ++r) {
                    sqlite3_bind_int64(st.stmt, 1, r + 1);
                    bench::BindRow(st.stmt, w.fields, w.rows[r]);
                    if (sqlite3_step(st.stmt) != SQLITE_DONE)
                        throw std::runtime_error(sqlite3_errmsg(w.db));
                    sqlite3_reset(st.stmt);
                }
            }));
        }
        bench::ReportRounds(state, ours, theirs);
    }
}

// Search texts: authors of random records (exact), or those cut short by two characters
// (nearest: usually reaching a longer key). Each round of a search benchmark draws its own.
std::vector<std::string> Probes(const World& w, bool nearest, uint32_t round)
{
    std::mt19937 rng(3 + round);
    std::vector<std::string> probes;
    for (int i = 0; i < 20000; ++i) {
        std::string v = w.rows[rng() % w.records][2];
        if (nearest)
            v.resize(v.size() > 2 ? v.size() - 2 : 0);
        probes.push_back(v);
    }
    return probes;
}

// 20,000 searches a round, five rounds (a round takes well under a second).
void SearchBench(benchmark::State& state, bool nearest)
{
    World& w = TheWorld();
    const std::string sqlite = (w.dir / "lit.sqlite").string();
    bench::ReadThrough({w.Table(), (w.dir / "lit.mdx").string(), sqlite, sqlite + "-wal"});
    w.cursor->SetIndexTag("AUTOR");
    for (auto _ : state) {
        uint64_t found = 0;
        std::vector<double> ours, theirs;
        for (uint32_t round = 0; round < 5; ++round) {
            const std::vector<std::string> probes = Probes(w, nearest, round);
            ours.push_back(Seconds([&] {
                for (const std::string& p : probes) {
                    bool hit = nearest ? w.cursor->FindNearest(p) : w.cursor->FindKey(p);
                    found += hit && !w.cursor->Field(4).IsNull();
                }
            }));
            theirs.push_back(Seconds([&] {
                Statement st(w.db, nearest ? "SELECT * FROM t WHERE AUTOR >= ? ORDER BY AUTOR LIMIT 1"
                                           : "SELECT * FROM t WHERE AUTOR = ? ORDER BY AUTOR LIMIT 1");
                for (const std::string& p : probes) {
                    sqlite3_bind_text(st.stmt, 1, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
                    if (sqlite3_step(st.stmt) == SQLITE_ROW)
                        found += sqlite3_column_bytes(st.stmt, 5) > 0;
                    sqlite3_reset(st.stmt);
                }
            }));
        }
        benchmark::DoNotOptimize(found);
        bench::ReportRounds(state, ours, theirs);
    }
}

void BM_ExactSearch(benchmark::State& state)
{
    SearchBench(state, false);
}
void BM_NearestSearch(benchmark::State& state)
{
    SearchBench(state, true);
}

void BM_FullWalkInTagOrder(benchmark::State& state)
{
    World& w = TheWorld();
    w.cursor->SetIndexTag("AUTOR");
    for (auto _ : state) {
        uint64_t bytes = 0;
        double ours = Seconds([&] {
            engine::Cursor& c = *w.cursor;
            for (c.First(); !c.Eof(); c.Next()) {
                engine::Value v = c.Field(2);
                bytes += v.IsNull() ? 0 : v.AsText().size();
            }
        });
        double theirs = Seconds([&] {
            Statement st(w.db, "SELECT * FROM t ORDER BY AUTOR");
            while (sqlite3_step(st.stmt) == SQLITE_ROW)
                bytes += static_cast<uint64_t>(sqlite3_column_bytes(st.stmt, 3));
        });
        benchmark::DoNotOptimize(bytes);
        Report(state, ours, theirs);
    }
}

// Every record, in record order, copied into a new table of the literature layout with its 20
// tags (as the batch copy between two databases does). SQLite: INSERT ... SELECT into a table
// with the same 20 indexes, one statement.
void BM_BatchCopyAllRecords(benchmark::State& state)
{
    World& w = TheWorld();
    const std::string target = (w.dir / "kopie.dbf").string();
    engine::TableDef layout;
    layout.fields = w.fields;
    layout.indexes = w.tags;
    for (auto _ : state) {
        w.cursor->SetIndexTag("");
        uint64_t copied = 0;
        double ours =
            Seconds([&] { copied = engine::BatchCopy(w.session, *w.cursor, target, &layout, true); });
        double theirs = Seconds([&] {
            Exec(w.db, "DROP TABLE IF EXISTS kopie");
            Exec(w.db, bench::SqliteCreate("kopie", w.fields, true));
            for (const engine::IndexDef& t : w.tags)
                Exec(w.db, "CREATE INDEX k_" + t.name + " ON kopie(" + t.expression + ")");
            Exec(w.db, "INSERT INTO kopie SELECT * FROM t");
        });
        if (copied != w.records)
            state.SkipWithError("not every record copied");
        w.session.DeleteTable(target);
        Exec(w.db, "DROP TABLE kopie");
        Report(state, ours, theirs);
    }
}

// One publisher's name changed in every record that has it (about one record in 200), found
// through the VERLAG tag, each record edited and posted on its own; then changed back (not timed).
// SQLite: one UPDATE through the VERLAG index.
void BM_SystemWideRename(benchmark::State& state)
{
    World& w = TheWorld();
    const std::string from = w.rows[0][8], to = "Umbenannt Verlag";
    auto rename = [&](const std::string& a, const std::string& b) {
        uint64_t changed = 0;
        engine::Cursor& c = *w.cursor;
        c.SetIndexTag("VERLAG");
        while (c.FindKey(a)) {
            c.Edit();
            c.SetField(8, engine::Value::Text(b));
            c.Post();
            ++changed;
        }
        return changed;
    };
    for (auto _ : state) {
        uint64_t changed = 0;
        double ours = Seconds([&] { changed = rename(from, to); });
        Statement st(w.db, "UPDATE t SET VERLAG = ? WHERE VERLAG = ?");
        double theirs = Seconds([&] {
            sqlite3_bind_text(st.stmt, 1, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
            sqlite3_bind_text(st.stmt, 2, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
            if (sqlite3_step(st.stmt) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(w.db));
        });
        const uint64_t sqliteChanged = static_cast<uint64_t>(sqlite3_changes(w.db));
        rename(to, from);
        Exec(w.db, "UPDATE t SET VERLAG = '" + from + "' WHERE VERLAG = '" + to + "'");
        if (changed != sqliteChanged || changed == 0)
            state.SkipWithError("different records renamed");
        state.counters["records_renamed"] = static_cast<double>(changed);
        Report(state, ours, theirs);
    }
}

void BM_AddOneTagOnTheFullTable(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        w.cursor.reset();
        double ours = Seconds([&] {
            auto c = w.session.Open(w.Table(), engine::ShareMode::Exclusive);
            c->AddIndex("ORT", "ORT");
        });
        double theirs = Seconds([&] { Exec(w.db, "CREATE INDEX i_ort ON t(ORT)"); });
        Report(state, ours, theirs);
    }
}

// Every tenth record deleted beforehand (not timed); then the files are rewritten without them,
// every index regenerated. Pack syncs its new files before they replace the old ones (its commit
// protocol), so SQLite's VACUUM runs with synchronous=FULL here: both sides wait for the disk.
void BM_Pack(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        w.cursor.reset();
        auto c = w.session.Open(w.Table(), engine::ShareMode::Exclusive);
        for (uint32_t r = 1; r <= w.records; r += 10) {
            c->GotoRecord(r);
            c->Delete();
        }
        Exec(w.db, "DELETE FROM t WHERE id % 10 = 1");
        state.ResumeTiming();
        double ours = Seconds([&] { c->Pack(); });
        Exec(w.db, "PRAGMA synchronous=FULL");
        double theirs = Seconds([&] { Exec(w.db, "VACUUM"); });
        Report(state, ours, theirs);
    }
}

} // namespace

BENCHMARK(BM_AppendEachRecordWrittenThrough)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalkInTagOrder)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchCopyAllRecords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemWideRename)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOneTagOnTheFullTable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->Iterations(1)->Unit(benchmark::kMillisecond);
