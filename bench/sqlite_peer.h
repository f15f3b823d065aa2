#pragma once
// What the benchmarks share: SQLite as the peer (with the DBWINUS0 collation registered), a
// stopwatch, and the report of both times and their ratio (ours / SQLite; below 1 means the
// engine is faster).
#include "engine/collation.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline int SqliteCollate(void*, int n1, const void* p1, int n2, const void* p2)
{
    return engine::Collate({static_cast<const char*>(p1), size_t(n1)},
                           {static_cast<const char*>(p2), size_t(n2)});
}

inline void Exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : "sqlite error";
        sqlite3_free(err);
        throw std::runtime_error(message);
    }
}

// A database file opened as a fair peer of the engine: the collation registered, write-ahead log
// (readers do not block the writer, as with the engine's locks), a 64 MB page cache (the engine
// keeps up to 64 MB of index pages) and synchronous=OFF: like the engine's ordinary writes, every
// commit is handed to the operating system and none waits for the disk. Benchmarks whose engine
// side syncs (pack) switch SQLite to synchronous=FULL for that part.
inline sqlite3* OpenSqlite(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("sqlite open failed");
    sqlite3_create_collation(db, "DBWINUS0", SQLITE_UTF8, nullptr, SqliteCollate);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=OFF");
    Exec(db, "PRAGMA cache_size=-65536");
    return db;
}

struct Statement {
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* stmt = nullptr;
};

inline double Seconds(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads files through once, untimed, so that their data is in the system's file cache. The machine
// the figures come from pages out file data left unused for a minute, and one side's long append
// leaves the other side's files unused for minutes: a search right after it would be measured
// partly reading from the disk on one side only. A missing write-ahead log is passed over (SQLite
// may have folded it in); any other missing file is an error, so no side goes unread unnoticed.
inline void ReadThrough(std::initializer_list<std::string> paths)
{
    std::string block(1 << 20, '\0');
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (path.ends_with("-wal"))
                continue;
            throw std::runtime_error("cannot read " + path);
        }
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        }
    }
}

inline void Report(benchmark::State& state, double ours, double sqlite)
{
    state.counters["ours_s"] = ours;
    state.counters["sqlite_s"] = sqlite;
    state.counters["ratio"] = sqlite > 0 ? ours / sqlite : 0;
}

// A run of a second or less varies by a quarter or more from one run to the next on the machine
// the figures come from. Such benchmarks take several rounds, each side once per round, and report
// each side's median.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

inline void ReportRounds(benchmark::State& state, const std::vector<double>& ours,
                         const std::vector<double>& sqlite)
{
    Report(state, Median(ours), Median(sqlite));
    state.counters["rounds"] = static_cast<double>(ours.size());
    // The spread between the rounds, to be read beside the medians.
    if (!ours.empty() && !sqlite.empty()) {
        state.counters["ours_fastest_s"] = *std::min_element(ours.begin(), ours.end());
        state.counters["ours_slowest_s"] = *std::max_element(ours.begin(), ours.end());
        state.counters["sqlite_fastest_s"] = *std::min_element(sqlite.begin(), sqlite.end());
        state.counters["sqlite_slowest_s"] = *std::max_element(sqlite.begin(), sqlite.end());
    }
}

// KARTO_BENCH_RECORDS (10000, 100000 or 1000000 are the sizes the figures are taken at), else the
// default.
inline uint32_t RecordsToUse(uint32_t fallback = 100000)
{
    const char* n = std::getenv("KARTO_BENCH_RECORDS");
    return n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : fallback;
}

} // namespace bench
