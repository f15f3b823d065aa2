// The production index against SQLite on the same data: 20 text keys per record (like the
// literature table's 20 tags), both sides ordered by the DBWINUS0 collation (registered with
// SQLite as a collation). Each benchmark runs one workload on both and reports the times and
// their ratio (index / SQLite; below 1 means the index is faster).
//
// Both sides hand every change to the operating system at once and neither syncs: the index
// writes through, SQLite commits each insert with synchronous=OFF.
// KARTO_BENCH_RECORDS sets the number of records (default 100000).
#include "engine/env.h"
#include "engine/mdx.h"
#include "literature_data.h"
#include "sqlite_peer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::Exec;
using bench::Report;
using bench::Seconds;
using bench::Statement;

// Together with kWidth this fixes the record layout: byte 0 stays blank and field f starts at 1 +
// f * 30, so field 2 covers bytes 61 to 90 and a record is 601 bytes long.
constexpr int kTags = 20;
constexpr uint32_t kWidth = 30;

// The data and both databases, built once by the insert benchmark and shared by the others.
struct World {
    World()
    {
        records = bench::RecordsToUse();
        // The process id in the name keeps two runs at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("karto-index-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // One to four syllables (mü .. ko), one in three words capitalised.
        bench::Words g(1, {std::span(bench::kSyllables).first(14), 1, 4, 3, true});
        for (uint32_t r = 0; r < records; ++r) {
            std::string rec(1 + kTags * kWidth, ' ');
            for (int f = 0; f < kTags; ++f) {
                // One draw in four skips the field. The word is then not drawn either, so changing
                // this test shifts all data generated after it.
                if (g.Number(4) == 0)
                    continue; // an empty field, as many keyword fields are
                std::string v = g.Word();
                // Replaces as many bytes as it writes, so the record keeps its 601 bytes and later
                // fields stay in place. The longest word here is four syllables of four bytes, 16
                // in all, well inside the width.
                rec.replace(1 + f * kWidth, std::min<size_t>(v.size(), kWidth), v.substr(0, kWidth));
            }
            rows.push_back(rec);
        }
        for (int f = 0; f < kTags; ++f) {
            std::string name(1, 'F'); // appended, not concatenated: GCC's release build misjudges that
            name += std::to_string(f);
            fields.push_back({name, 'C', uint32_t(1 + f * kWidth), kWidth});
            // Tag f is built on field f, so the tag numbers passed to the index match the SQLite
            // columns and indexes of the same number.
            tags.push_back({name, name});
        }
    }
    ~World()
    {
        // Members are destroyed only after this body, so the index has to be released by hand
        // before its directory is deleted. The error_code overload keeps a failed removal from
        // throwing out of the destructor.
        mdx.reset();
        sqlite3_close(db);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Takes a row counted from 0 and returns all 30 bytes, padding included; callers trim it
    // before handing it to SQLite.
    std::string Field(uint32_t r, int f) const { return rows[r].substr(1 + f * kWidth, kWidth); }

    uint32_t records;
    std::filesystem::path dir;
    std::vector<std::string> rows;
    std::vector<engine::IndexField> fields;
    std::vector<engine::TagSpec> tags;
    std::unique_ptr<engine::Mdx> mdx;
    sqlite3* db = nullptr;
};

World& TheWorld()
{
    // Built at the first call, which each benchmark makes ahead of its timers, so generating the
    // rows is not measured.
    static World world;
    return world;
}

void BM_InsertWithAllTags(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        double ours = Seconds([&] {
            w.mdx = engine::Mdx::Create(engine::Env::Default(), (w.dir / "b.mdx").string(), "B", w.fields,
                                        w.tags);
            for (uint32_t r = 0; r < w.records; ++r) {
                std::vector<std::string> keys = w.mdx->ExtractKeys(w.rows[r]);
                // Row r becomes record r + 1, the same number SQLite gets as its id.
                w.mdx->Update(r + 1, nullptr, &keys);
            }
        });
        double theirs = Seconds([&] {
            // The old connection is closed before its file is removed; on the first pass the
            // handle is null and closing it does nothing.
            sqlite3_close(w.db);
            std::filesystem::remove(w.dir / "b.sqlite");
            w.db = bench::OpenSqlite((w.dir / "b.sqlite").string());
            std::string create = "CREATE TABLE t(id INTEGER PRIMARY KEY";
            // The collation belongs to the column, so the indexes, the comparisons and the ORDER
            // BY on it use it without naming it.
            for (int f = 0; f < kTags; ++f)
                create += ", f" + std::to_string(f) + " TEXT COLLATE DBWINUS0";
            Exec(w.db, create + ")");
            // Created while the table is empty, so that each insert has to maintain all 20
            // indexes, as the other side does.
            for (int f = 0; f < kTags; ++f)
                Exec(w.db, "CREATE INDEX i" + std::to_string(f) + " ON t(f" + std::to_string(f) + ")");
            std::string insert = "INSERT INTO t VALUES(?";
            for (int f = 0; f < kTags; ++f)
                insert += ",?";
            Statement st(w.db, insert + ")");
            for (uint32_t r = 0; r < w.records; ++r) {
                sqlite3_bind_int64(st.stmt, 1, r + 1);
                for (int f = 0; f < kTags; ++f) {
                    std::string v(engine::TrimTrailingBlanks(w.Field(r, f)));
                    // Parameter 1 is the id, so field 0 binds to 2 and field 19 to 21. The text is
                    // gone at the end of this pass, before the step, hence SQLITE_TRANSIENT, which
                    // makes SQLite copy it. An empty field is stored as an empty text, not as
                    // null.
                    sqlite3_bind_text(st.stmt, f + 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                }
                sqlite3_step(st.stmt);
                sqlite3_reset(st.stmt);
            }
        });
        Report(state, ours, theirs);
    }
}

// Draws the probes from field 0 once, outside the timers, and puts the same list to both sides.
// The fixed seed repeats the choice on every run; blank fields give empty probes.
void SearchBench(benchmark::State& state, bool nearest)
{
    World& w = TheWorld();
    std::mt19937 rng(3);
    std::vector<std::string> probes;
    for (int i = 0; i < 20000; ++i) {
        std::string v(engine::TrimTrailingBlanks(w.Field(rng() % w.records, 0)));
        if (nearest && !v.empty())
            v.pop_back(); // a prefix: the nearest key is usually a longer one
        probes.push_back(v);
    }
    for (auto _ : state) {
        uint64_t found = 0;
        double ours = Seconds([&] {
            for (const std::string& p : probes)
                found += (nearest ? w.mdx->FindNearest(0, p) : w.mdx->Find(0, p)).has_value();
        });
        double theirs = Seconds([&] {
            // Short words recur in many records, so id breaks the tie between equal keys. A SQLite
            // index ends in the rowid, which id stands for, so index i0 already delivers this
            // order without a sort.
            Statement st(w.db, nearest ? "SELECT id FROM t WHERE f0 >= ? ORDER BY f0, id LIMIT 1"
                                       : "SELECT id FROM t WHERE f0 = ? ORDER BY f0, id LIMIT 1");
            for (const std::string& p : probes) {
                sqlite3_bind_text(st.stmt, 1, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
                found += sqlite3_step(st.stmt) == SQLITE_ROW;
                // A statement must be reset before it can take the next binding.
                sqlite3_reset(st.stmt);
            }
        });
        benchmark::DoNotOptimize(found);
        Report(state, ours, theirs);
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

void BM_FullWalk(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        // Needs 64 bits: with 100000 records SQLite's ids alone add up to 5,000,050,000.
        uint64_t sum = 0;
        double ours = Seconds([&] {
            w.mdx->Scan(0, nullptr, true, [&](const engine::IndexEntry& e) {
                sum += e.recno;
                return true;
            });
        });
        double theirs = Seconds([&] {
            // Both columns are in index i0, so SQLite can answer from the index without reading
            // the table.
            Statement st(w.db, "SELECT id FROM t ORDER BY f0, id");
            while (sqlite3_step(st.stmt) == SQLITE_ROW)
                sum += static_cast<uint64_t>(sqlite3_column_int64(st.stmt, 0));
        });
        benchmark::DoNotOptimize(sum);
        Report(state, ours, theirs);
    }
}

void BM_BulkBuildAllTags(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        double ours = Seconds([&] {
            for (int f = 0; f < kTags; ++f) {
                std::vector<engine::IndexEntry> entries;
                // Entries are collected in record order, one tag at a time, so memory holds a
                // single tag's list. Extracting the keys counts towards the measured time.
                entries.reserve(w.records);
                for (uint32_t r = 0; r < w.records; ++r)
                    entries.push_back({w.mdx->ExtractKey(f, w.rows[r]), r + 1});
                w.mdx->BuildTag(f, std::move(entries));
            }
        });
        double theirs = Seconds([&] {
            for (int f = 0; f < kTags; ++f) {
                // The index from the insert benchmark still holds the name and has to go first.
                Exec(w.db, "DROP INDEX i" + std::to_string(f));
                Exec(w.db, "CREATE INDEX i" + std::to_string(f) + " ON t(f" + std::to_string(f) + ")");
            }
        });
        Report(state, ours, theirs);
    }
}

} // namespace

// Has to stay first: benchmarks run in the order registered, and the index and the SQLite handle
// are null until this one has filled them.
BENCHMARK(BM_InsertWithAllTags)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalk)->Iterations(1)->Unit(benchmark::kMillisecond);
// Comes last so that the searches and the walk measure the index as the single inserts left it,
// not a freshly built one.
BENCHMARK(BM_BulkBuildAllTags)->Iterations(1)->Unit(benchmark::kMillisecond);
