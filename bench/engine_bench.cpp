// The engine (table, memo file and production index through Session and Cursor) against SQLite
// on the same generated literature records: the 32-field layout with its 20 tags, the 20
// tagged columns indexed in SQLite under the same collation. Each benchmark runs one workload
// on both and reports both times and the ratio (ours / SQLite; below 1: the engine is faster).
//
// Durability is the same on both sides: every record is handed to the operating system when it
// is stored, nothing is synced (pack: see BM_Pack). The engine writes through and FlushTable follows every
// post; SQLite commits every record in its own transaction with synchronous=OFF. KARTO_BENCH_RECORDS sets the
// number of records (default 100000).
#include "engine/cursor.h"
#include "engine/session.h"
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
using bench::Seconds;
using bench::Statement;
using engine::FieldDef;

// The literature table: fields in physical order, then its tags.
std::vector<FieldDef> LiteratureFields()
{
    std::vector<FieldDef> f = {
        FieldDef::Text("Bearb", 4),     FieldDef::Text("STATUS", 4),     FieldDef::Text("Autor", 72),
        FieldDef::Text("Autor1", 72),   FieldDef::Text("Titel", 72),     FieldDef::Text("Titel1", 182),
        FieldDef::Text("Zeitschr", 72), FieldDef::Text("Zeitschr1", 68), FieldDef::Text("Verlag", 30),
        FieldDef::Text("Band", 10),     FieldDef::Text("Jahrgang", 8),   FieldDef::Integer("Jahr"),
        FieldDef::Text("Ort", 32),      FieldDef::Text("Katalog", 22),   FieldDef::Text("Standort", 22),
        FieldDef::Text("Schlagw", 30)};
    for (int i = 0; i <= 8; ++i)
        f.push_back(FieldDef::Text("Schlagw" + std::to_string(i), 30));
    for (FieldDef d : {FieldDef::Text("ISBN", 14), FieldDef::Text("ISSN", 10), FieldDef::Integer("Sondernr"),
                       FieldDef::OfDate("Am"), FieldDef::Text("von", 12), FieldDef::Memo("Memo1"),
                       FieldDef::Integer("Auflage")})
        f.push_back(d);
    return f;
}

std::vector<std::string> LiteratureTags()
{
    std::vector<std::string> t = {"Autor",    "Titel",   "Zeitschr", "Band",   "Jahr",
                                  "Jahrgang", "Katalog", "Verlag",   "Schlagw"};
    for (int i = 0; i <= 8; ++i)
        t.push_back("Schlagw" + std::to_string(i));
    t.push_back("Standort");
    t.push_back("Status");
    return t;
}

// One generated record: a value per field (empty: null), cp1252.
using Row = std::vector<std::string>;

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::string Word()
    {
        // cp1252 syllables: mü ller mei er sch ä ber t stra ße an z ö ko
        static const char* const s[] = {"m\xFC",
                                        "ller",
                                        "mei",
                                        "er",
                                        "sch",
                                        "\xE4",
                                        "ber",
                                        "t",
                                        "stra",
                                        "\xDF"
                                        "e",
                                        "an",
                                        "z",
                                        "\xF6",
                                        "ko",
                                        "li",
                                        "te",
                                        "ra",
                                        "tur"};
        std::string w;
        for (int n = 2 + static_cast<int>(rng_() % 3); n > 0; --n)
            w += s[rng_() % std::size(s)];
        if (rng_() % 2 == 0 && w[0] != '\xDF')
            w[0] = static_cast<char>(w[0] - 32); // upper case, also for ä and ö
        return w;
    }
    std::string Words(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (i ? " " : "") + Word();
        return out;
    }
    // One of `n` values made once (journals, publishers, keywords recur).
    std::string Pick(std::vector<std::string>& pool, size_t n, int words)
    {
        if (pool.empty())
            for (size_t i = 0; i < n; ++i)
                pool.push_back(Words(words));
        return pool[rng_() % pool.size()];
    }
    bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
    uint32_t Number(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    Row Make(uint32_t i)
    {
        Row r(32);
        r[0] = "neu";
        r[1] = Chance(50) ? "A" : "B";
        r[2] = Word() + ", " + Word();
        r[3] = Chance(20) ? Word() + ", " + Word() : "";
        r[4] = Words(2 + static_cast<int>(Number(5)));
        r[5] = Chance(15) ? Words(8) : "";
        r[6] = Pick(journals_, 500, 2);
        r[7] = Chance(10) ? Words(3) : "";
        r[8] = Pick(publishers_, 200, 1);
        r[9] = std::to_string(1 + Number(80));
        r[10] = std::to_string(1950 + Number(50));
        r[11] = std::to_string(1900 + Number(100));
        r[12] = Pick(places_, 50, 1);
        r[13] = "K" + std::to_string(Number(100000));
        r[14] = Pick(shelves_, 30, 1);
        for (int k = 0; k < 10; ++k)
            r[15 + k] = Chance(75 - 7 * k) ? Pick(keywords_, 1000, 1) : "";
        r[25] = Chance(40) ? "3-" + std::to_string(100000 + Number(800000)) + "-X" : "";
        r[26] = Chance(20) ? std::to_string(1000 + Number(8000)) + "-12" : "";
        r[27] = std::to_string(i + 1);
        r[28] = std::to_string(19900101 + Number(10) * 10000 + Number(12) * 100 + Number(28));
        r[29] = "bench";
        r[30] = Chance(10) ? Words(20) : "";
        r[31] = std::to_string(1 + Number(5));
        return r;
    }

private:
    std::mt19937 rng_;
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
    std::vector<std::string> tags;
    engine::Session session;
    std::unique_ptr<engine::Cursor> cursor;
    sqlite3* db = nullptr;
};

World& TheWorld()
{
    static World world;
    return world;
}

std::string Column(const FieldDef& f)
{
    std::string name = engine::UpperAscii(f.name);
    if (f.type == engine::FieldType::Character)
        return name + " TEXT COLLATE DBWINUS0";
    return name + (f.type == engine::FieldType::Numeric ? " INTEGER" : " TEXT");
}

void BM_AppendWithAllTags(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        w.cursor.reset();
        double ours = Seconds([&] {
            engine::TableDef def;
            def.fields = w.fields;
            for (const std::string& t : w.tags)
                def.indexes.push_back({t, t, 0});
            w.session.CreateTable(w.Table(), def, /*replace=*/true);
            w.cursor = w.session.Open(w.Table());
            engine::Cursor& c = *w.cursor;
            for (const Row& row : w.rows) {
                c.Append();
                for (size_t f = 0; f < row.size(); ++f) {
                    if (row[f].empty())
                        continue;
                    if (w.fields[f].type == engine::FieldType::Numeric)
                        c.SetField(f, engine::Value::Integer(std::stoll(row[f])));
                    else if (w.fields[f].type == engine::FieldType::Date)
                        c.SetField(f, engine::Value::OfDate({std::stoi(row[f].substr(0, 4)),
                                                             std::stoi(row[f].substr(4, 2)),
                                                             std::stoi(row[f].substr(6, 2))}));
                    else
                        c.SetField(f, engine::Value::Text(row[f]));
                }
                c.Post();
                c.FlushTable();
            }
        });
        double theirs = Seconds([&] {
            sqlite3_close(w.db);
            std::filesystem::remove(w.dir / "lit.sqlite");
            w.db = bench::OpenSqlite((w.dir / "lit.sqlite").string());
            std::string create = "CREATE TABLE t(id INTEGER PRIMARY KEY";
            for (const FieldDef& f : w.fields)
                create += ", " + Column(f);
            Exec(w.db, create + ")");
            for (const std::string& t : w.tags)
                Exec(w.db, "CREATE INDEX i_" + t + " ON t(" + engine::UpperAscii(t) + ")");
            std::string insert = "INSERT INTO t VALUES(?";
            for (size_t f = 0; f < w.fields.size(); ++f)
                insert += ",?";
            Statement st(w.db, insert + ")");
            for (uint32_t r = 0; r < w.records; ++r) {
                sqlite3_bind_int64(st.stmt, 1, r + 1);
                for (size_t f = 0; f < w.fields.size(); ++f) {
                    const std::string& v = w.rows[r][f];
                    if (v.empty())
                        sqlite3_bind_null(st.stmt, static_cast<int>(f) + 2);
                    else if (w.fields[f].type == engine::FieldType::Numeric)
                        sqlite3_bind_int64(st.stmt, static_cast<int>(f) + 2, std::stoll(v));
                    else
                        sqlite3_bind_text(st.stmt, static_cast<int>(f) + 2, v.data(),
                                          static_cast<int>(v.size()), SQLITE_TRANSIENT);
                }
                if (sqlite3_step(st.stmt) != SQLITE_DONE)
                    throw std::runtime_error(sqlite3_errmsg(w.db));
                sqlite3_reset(st.stmt);
            }
        });
        Report(state, ours, theirs);
    }
}

// Search texts: authors of random records (exact), or those cut short by two characters
// (nearest: usually reaching a longer key).
std::vector<std::string> Probes(const World& w, bool nearest)
{
    std::mt19937 rng(3);
    std::vector<std::string> probes;
    for (int i = 0; i < 20000; ++i) {
        std::string v = w.rows[rng() % w.records][2];
        if (nearest)
            v.resize(v.size() > 2 ? v.size() - 2 : 0);
        probes.push_back(v);
    }
    return probes;
}

void SearchBench(benchmark::State& state, bool nearest)
{
    World& w = TheWorld();
    std::vector<std::string> probes = Probes(w, nearest);
    w.cursor->SetIndexTag("AUTOR");
    for (auto _ : state) {
        uint64_t found = 0;
        double ours = Seconds([&] {
            for (const std::string& p : probes) {
                bool hit = nearest ? w.cursor->FindNearest(p) : w.cursor->FindKey(p);
                found += hit && !w.cursor->Field(4).IsNull();
            }
        });
        double theirs = Seconds([&] {
            Statement st(w.db, nearest ? "SELECT * FROM t WHERE AUTOR >= ? ORDER BY AUTOR LIMIT 1"
                                       : "SELECT * FROM t WHERE AUTOR = ? ORDER BY AUTOR LIMIT 1");
            for (const std::string& p : probes) {
                sqlite3_bind_text(st.stmt, 1, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(st.stmt) == SQLITE_ROW)
                    found += sqlite3_column_bytes(st.stmt, 5) > 0;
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

BENCHMARK(BM_AppendWithAllTags)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalkInTagOrder)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOneTagOnTheFullTable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->Iterations(1)->Unit(benchmark::kMillisecond);
