// The QBE scan against reading the file with grep -F and against SQLite on the same data: a
// literature table of generated records, queried for a word in the title (title or its
// continuation, letter case ignored) and a year range, as the query builder writes it.
//
// Reported per benchmark: the times of each side and their ratios (ours / theirs; below 1 means
// ours is faster). Baselines: reading the file in large blocks; grep -F as a subprocess printing
// every match, over the .dbf itself and over a copy with a line break after each record (a file
// without line breaks is one line to grep, which it must hold whole); SQLite with the same records
// in one table (LIKE, which also ignores letter case).
// KARTO_BENCH_RECORDS sets the number of records (default 100000).
#include "engine/qbe_run.h"
#include "engine/session.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The literature table's fields: name and width (0: integer, -1: date, -2: memo).
struct Field {
    const char* name;
    int width;
};
constexpr Field kFields[32] = {{"BEARB", 4},     {"STATUS", 4},    {"AUTOR", 72},    {"AUTOR1", 72},
                               {"TITEL", 72},    {"TITEL1", 182},  {"ZEITSCHR", 72}, {"ZEITSCHR1", 68},
                               {"VERLAG", 30},   {"BAND", 10},     {"JAHRGANG", 8},  {"JAHR", 0},
                               {"ORT", 32},      {"KATALOG", 22},  {"STANDORT", 22}, {"SCHLAGW", 30},
                               {"SCHLAGW0", 30}, {"SCHLAGW1", 30}, {"SCHLAGW2", 30}, {"SCHLAGW3", 30},
                               {"SCHLAGW4", 30}, {"SCHLAGW5", 30}, {"SCHLAGW6", 30}, {"SCHLAGW7", 30},
                               {"SCHLAGW8", 30}, {"ISBN", 14},     {"ISSN", 10},     {"SONDERNR", 0},
                               {"AM", -1},       {"VON", 12},      {"MEMO1", -2},    {"AUFLAGE", 0}};
constexpr int kAutor = 2, kTitel = 4, kTitel1 = 5, kJahr = 11, kMemo = 30;
const std::string kWord = "Faust"; // in about 1 % of the titles or their continuations

void Exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : "sqlite error";
        sqlite3_free(err);
        throw std::runtime_error(message);
    }
}

double Seconds(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the whole file in 512 KiB blocks: the speed of reading it.
double ReadSeconds(const std::string& file)
{
    std::vector<char> buffer(512 * 1024);
    return Seconds([&] {
        int fd = ::open(file.c_str(), O_RDONLY);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    });
}

// Runs grep -F over the file as its own process, its matches written to `out` (not /dev/null:
// grep stops at the first match when its output goes nowhere).
double GrepSeconds(const std::string& needle, const std::string& file, const std::string& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> args = {"grep", "-F", "-a", "-o", "--", needle, file};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    double s = Seconds([&] {
        if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("grep not started");
        waitpid(pid, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("grep failed");
    return s;
}

// The query builder's text for: title contains kWord, 1980 < year < 2000 (two example rows, the
// second with the word in the title's continuation).
std::string QueryText(const std::string& table)
{
    std::string text = "Query\r\n";
    for (int f = 0; f < 32; ++f) {
        text += table + " | " + kFields[f].name + " |\r\n";
        for (int row = 0; row < 2; ++row) {
            std::string cell;
            if (f == (row == 0 ? kTitel : kTitel1))
                cell = " ..\"" + kWord + "\".. ";
            else if (f == kJahr)
                cell = " >1980, <2000";
            text += "|CHECK " + cell + "|\r\n";
        }
        text += "\r\n";
    }
    return text + "EndQuery\r\n";
}

const char* const kSqlWhere =
    " WHERE (titel LIKE '%faust%' OR titel1 LIKE '%faust%') AND jahr > 1980 AND jahr < 2000";

struct World {
    World()
    {
        const char* n = std::getenv("KARTO_BENCH_RECORDS");
        records = n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : 100000;
        dir = std::filesystem::temp_directory_path() / ("karto-qbe-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        dbf = (dir / "lit.dbf").string();

        engine::TableDef def;
        for (const Field& f : kFields)
            def.fields.push_back(f.width > 0 ? engine::FieldDef::Text(f.name, static_cast<uint8_t>(f.width))
                                 : f.width == 0  ? engine::FieldDef::Integer(f.name)
                                 : f.width == -1 ? engine::FieldDef::OfDate(f.name)
                                                 : engine::FieldDef::Memo(f.name));
        def.language_driver = "DBWINUS0";
        session.CreateTable(dbf, def);

        sqlite3_open((dir / "lit.sqlite").string().c_str(), &db);
        Exec(db, "PRAGMA synchronous=OFF");
        std::string create = "CREATE TABLE lit(id INTEGER PRIMARY KEY";
        std::string insert = "INSERT INTO lit VALUES(?";
        for (const Field& f : kFields) {
            create += std::string(", ") + f.name + (f.width == 0 ? " INTEGER" : " TEXT");
            insert += ",?";
        }
        Exec(db, create + ")");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
        Exec(db, "BEGIN");

        std::mt19937 rng(7);
        const char* syllables[] = {"m\xFC",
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
                                   "ne",
                                   "ra",
                                   "du"};
        auto word = [&] {
            std::string w;
            for (int s = 1 + static_cast<int>(rng() % 3); s > 0; --s)
                w += syllables[rng() % std::size(syllables)];
            if (rng() % 2 == 0 && w[0] >= 'a')
                w[0] = static_cast<char>(w[0] - 32);
            return w;
        };
        auto words = [&](size_t width, int count) {
            std::string t;
            for (int i = 0; i < count; ++i)
                t += (t.empty() ? "" : " ") + word();
            return t.substr(0, width);
        };
        auto c = session.Open(dbf);
        for (uint32_t r = 0; r < records; ++r) {
            std::vector<std::string> v(32);
            v[0] = "B" + std::to_string(r % 1000);
            v[kAutor] = word() + ", " + word();
            v[kTitel] = words(72, 2 + static_cast<int>(rng() % 6));
            if (rng() % 3 == 0)
                v[kTitel1] = words(182, 3 + static_cast<int>(rng() % 10));
            if (rng() % 100 == 0) {
                const int f = rng() % 3 == 0 ? kTitel1 : kTitel;
                v[f] = (kWord + " " + v[f]).substr(0, static_cast<size_t>(kFields[f].width));
            }
            if (rng() % 3 == 0)
                v[6] = words(72, 3);
            v[8] = words(30, 2);
            v[12] = words(32, 1);
            for (int k = 15; k < 15 + static_cast<int>(rng() % 5); ++k)
                v[k] = words(30, 1);
            v[25] = "3-" + std::to_string(rng() % 1000000000);
            if (rng() % 10 == 0)
                v[kMemo] = words(1000, 40);
            const int year = 1900 + static_cast<int>(rng() % 121);

            c->Append();
            sqlite3_bind_int64(st, 1, r + 1);
            for (int f = 0; f < 32; ++f) {
                if (f == kJahr) {
                    c->SetField(f, engine::Value::Integer(year));
                    sqlite3_bind_int(st, f + 2, year);
                } else if (!v[f].empty()) {
                    c->SetField(f, engine::Value::Text(v[f]));
                    sqlite3_bind_text(st, f + 2, v[f].data(), static_cast<int>(v[f].size()),
                                      SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_null(st, f + 2);
                }
            }
            c->Post();
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec(db, "COMMIT");
        file_mb = static_cast<double>(std::filesystem::file_size(dbf)) / 1e6;

        // The same bytes with a line break after every record: grep reads a file without line
        // breaks as one line, which it has to hold whole.
        std::string bytes(std::filesystem::file_size(dbf), '\0');
        {
            int fd = ::open(dbf.c_str(), O_RDONLY);
            if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                throw std::runtime_error("short read");
            ::close(fd);
        }
        const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9])
                                                                         << 8;
        const size_t length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11])
                                                                          << 8;
        for (size_t at = header + length - 1; at < bytes.size(); at += length)
            bytes[at] = '\n';
        lines = (dir / "lit.lines").string();
        int fd = ::open(lines.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("short write");
        ::close(fd);
    }
    ~World()
    {
        sqlite3_close(db);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    uint32_t records;
    std::filesystem::path dir;
    std::string dbf;
    std::string lines; // the .dbf with a line break after each record
    double file_mb = 0;
    engine::Session session;
    sqlite3* db = nullptr;
};

World& TheWorld()
{
    static World world;
    return world;
}

// The best time of each side over the iterations (the machine is shared), and the ratios of
// ours to each of the others.
class Times {
public:
    void Add(const std::string& side, double seconds)
    {
        auto [it, fresh] = best_.emplace(side, seconds);
        if (!fresh && seconds < it->second)
            it->second = seconds;
    }
    void Report(benchmark::State& state, const std::string& ours) const
    {
        for (const auto& [side, seconds] : best_) {
            state.counters[side + "_s"] = seconds;
            if (side != ours)
                state.counters["ratio_" + side] = best_.at(ours) / seconds;
        }
    }

private:
    std::map<std::string, double> best_;
};

// Scan only: the records found, no answer table; against reading the file, grep over it and a
// SQLite select.
void BM_ScanContainsAndYearRange(benchmark::State& state)
{
    World& w = TheWorld();
    const std::string text = QueryText(w.dbf);
    const std::string out = (w.dir / "grep.out").string();
    Times times;
    size_t hits = 0;
    for (auto _ : state) {
        times.Add("qbe", Seconds([&] { hits = engine::RunQbe(w.session, text, "").recnos.size(); }));
        times.Add("read", ReadSeconds(w.dbf));
        times.Add("grep", GrepSeconds(kWord, w.dbf, out));
        times.Add("grep_lines", GrepSeconds(kWord, w.lines, out));
        size_t sqlite_hits = 0;
        times.Add("sqlite", Seconds([&] {
                      sqlite3_stmt* st = nullptr;
                      sqlite3_prepare_v2(w.db, (std::string("SELECT * FROM lit") + kSqlWhere).c_str(), -1,
                                         &st, nullptr);
                      while (sqlite3_step(st) == SQLITE_ROW)
                          ++sqlite_hits;
                      sqlite3_finalize(st);
                  }));
        if (hits != sqlite_hits)
            state.SkipWithError("different answers");
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["file_MB"] = w.file_mb;
    times.Report(state, "qbe");
}

// The whole query: scan and answer table; against SQLite writing the answer into a new table.
void BM_QueryIntoAnswerTable(benchmark::State& state)
{
    World& w = TheWorld();
    const std::string text = QueryText(w.dbf);
    const std::string answer = (w.dir / "antwort").string();
    Times times;
    for (auto _ : state) {
        times.Add("qbe", Seconds([&] { engine::RunQbe(w.session, text, answer); }));
        times.Add("sqlite", Seconds([&] {
                      Exec(w.db, "DROP TABLE IF EXISTS antwort");
                      Exec(w.db, std::string("CREATE TABLE antwort AS SELECT * FROM lit") + kSqlWhere);
                  }));
    }
    times.Report(state, "qbe");
}

} // namespace

BENCHMARK(BM_ScanContainsAndYearRange)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryIntoAnswerTable)->Iterations(5)->Unit(benchmark::kMillisecond);
