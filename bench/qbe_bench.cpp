// The QBE scan against reading the file with grep -F and against SQLite on the same data: a
// literature table of generated records, queried for a word in the title (title or its
// continuation, letter case ignored) and a year range, as the query builder writes it.
//
// Reported per benchmark: the times of each side and their ratios (ours / theirs; below 1 means
// ours is faster). Baselines: reading the file in large blocks; a plain C scan of the file for
// the same query (128 KiB blocks); grep -F as a subprocess printing
// every match, over the .dbf itself and over a copy with a line break after each record (a file
// without line breaks is one line to grep, which it must hold whole); SQLite with the same records
// in one table (LIKE, which also ignores letter case). Each side keeps what it keeps between
// queries in a program: SQLite its page cache, the engine's session the map of the file it
// scanned last (so the best of the runs is a scan of mapped pages, against SQLite's cached ones).
// KARTO_BENCH_RECORDS sets the number of records (default 100000).
#include "common/literaturetable.h"
#include "engine/qbe_run.h"
#include "engine/session.h"
#include "literature_data.h"
#include "sqlite_peer.h"

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using bench::Exec;
using bench::Seconds;

// Fields of the literature table by number.
constexpr int kAutor = 2, kTitel = 4, kTitel1 = 5, kJahr = 11, kMemo = 30;
const std::string kWord = "Faust"; // in about 1 % of the titles or their continuations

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

// A plain C scan of the same file for the same query, reading every byte, for comparison:
// read in 128 KiB blocks, per record the deletion mark, the word in the title or its continuation
// (ASCII letter case ignored) and the year range. Returns the records found.
size_t PlainScan(const std::string& file, const std::string& word)
{
    const std::vector<engine::FieldDef> fields = LiteratureFields();
    std::vector<size_t> offset(fields.size());
    size_t at = 1;
    for (size_t f = 0; f < fields.size(); ++f) {
        offset[f] = at;
        at += fields[f].width;
    }
    int fd = ::open(file.c_str(), O_RDONLY);
    unsigned char head[32];
    if (::read(fd, head, sizeof head) != sizeof head)
        throw std::runtime_error("short read");
    const size_t header = head[8] | head[9] << 8, length = head[10] | head[11] << 8;
    const size_t count = head[4] | head[5] << 8 | head[6] << 16 | size_t{head[7]} << 24;
    ::lseek(fd, static_cast<off_t>(header), SEEK_SET);
    std::vector<char> block((128 * 1024 / length) * length);
    auto contains = [&](const char* text, size_t width) {
        const size_t n = word.size();
        for (size_t i = 0; i + n <= width; ++i) {
            size_t k = 0;
            while (k < n && (text[i + k] | 0x20) == (word[k] | 0x20))
                ++k;
            if (k == n)
                return true;
        }
        return false;
    };
    size_t found = 0, seen = 0;
    for (ssize_t got; seen < count && (got = ::read(fd, block.data(), block.size())) > 0;) {
        for (size_t r = 0; r + length <= static_cast<size_t>(got) && seen < count; r += length, ++seen) {
            const char* rec = block.data() + r;
            if (rec[0] == '*')
                continue;
            long year = 0;
            for (const char* d = rec + offset[kJahr]; d < rec + offset[kJahr] + fields[kJahr].width; ++d)
                if (*d >= '0' && *d <= '9')
                    year = year * 10 + (*d - '0');
            if (year <= 1980 || year >= 2000)
                continue;
            if (contains(rec + offset[kTitel], fields[kTitel].width) ||
                contains(rec + offset[kTitel1], fields[kTitel1].width))
                ++found;
        }
    }
    ::close(fd);
    return found;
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
    const std::vector<engine::FieldDef> fields = LiteratureFields();
    std::string text = "Query\r\n";
    for (int f = 0; f < kLiteratureFieldCount; ++f) {
        text += table + " | " + fields[f].name + " |\r\n";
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

// The query for the large answer: year after 1960, about half the records (years 1900..2020).
std::string HalfQueryText(const std::string& table)
{
    const std::vector<engine::FieldDef> fields = LiteratureFields();
    std::string text = "Query\r\n";
    for (int f = 0; f < kLiteratureFieldCount; ++f) {
        text += table + " | " + fields[f].name + " |\r\n";
        text += std::string("|CHECK ") + (f == kJahr ? " >1960" : "") + "|\r\n\r\n";
    }
    return text + "EndQuery\r\n";
}

const char* const kSqlWhere =
    " WHERE (titel LIKE '%faust%' OR titel1 LIKE '%faust%') AND jahr > 1980 AND jahr < 2000";

struct World {
    World()
    {
        records = bench::RecordsToUse();
        dir = std::filesystem::temp_directory_path() / ("karto-qbe-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        dbf = (dir / "lit.dbf").string();

        engine::TableDef def = LiteratureTable();
        def.indexes.clear();
        session.CreateTable(dbf, def);
        const std::vector<engine::FieldDef>& fields = def.fields;

        db = bench::OpenSqlite((dir / "lit.sqlite").string());
        Exec(db, bench::SqliteCreate("lit", fields, false));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, bench::SqliteInsert("lit", fields.size()).c_str(), -1, &st, nullptr);
        Exec(db, "BEGIN");

        // One to three syllables, one in two words capitalised (a..z only).
        bench::Words g(7, {bench::kSyllablesNeDu, 1, 3, 2, false});
        auto words = [&](size_t width, int count) { return g.Phrase(count).substr(0, width); };
        auto c = session.Open(dbf);
        for (uint32_t r = 0; r < records; ++r) {
            bench::Row v(kLiteratureFieldCount);
            v[0] = "B" + std::to_string(r % 1000);
            v[kAutor] = g.Word() + ", " + g.Word();
            v[kTitel] = words(72, 2 + static_cast<int>(g.Number(6)));
            if (g.Number(3) == 0)
                v[kTitel1] = words(182, 3 + static_cast<int>(g.Number(10)));
            if (g.Number(100) == 0) {
                const int f = g.Number(3) == 0 ? kTitel1 : kTitel;
                v[f] = (kWord + " " + v[f]).substr(0, fields[f].width);
            }
            if (g.Number(3) == 0)
                v[6] = words(72, 3);
            v[8] = words(30, 2);
            v[12] = words(32, 1);
            for (int k = 15; k < 15 + static_cast<int>(g.Number(5)); ++k)
                v[k] = words(30, 1);
            v[25] = "3-" + std::to_string(g.Number(1000000000));
            if (g.Number(10) == 0)
                v[kMemo] = words(1000, 40);
            v[kJahr] = std::to_string(1900 + static_cast<int>(g.Number(121)));

            c->Append();
            bench::SetFields(*c, fields, v);
            c->Post();
            sqlite3_bind_int64(st, 1, r + 1);
            bench::BindRow(st, fields, v);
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
        size_t plain_hits = 0;
        times.Add("cscan", Seconds([&] { plain_hits = PlainScan(w.dbf, kWord); }));
        if (plain_hits != hits)
            state.SkipWithError("the plain scan found other records");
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

// A query whose answer holds about half the records: scan and answer table; against SQLite writing
// the same records into a new table. Neither side syncs.
void BM_QueryHalfIntoAnswerTable(benchmark::State& state)
{
    World& w = TheWorld();
    const std::string text = HalfQueryText(w.dbf);
    const std::string answer = (w.dir / "antwort").string();
    Times times;
    size_t ours = 0, theirs = 0;
    for (auto _ : state) {
        times.Add("qbe", Seconds([&] { ours = engine::RunQbe(w.session, text, answer).recnos.size(); }));
        times.Add("sqlite", Seconds([&] {
                      Exec(w.db, "DROP TABLE IF EXISTS antwort");
                      Exec(w.db, "CREATE TABLE antwort AS SELECT * FROM lit WHERE jahr > 1960");
                  }));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.db, "SELECT count(*) FROM antwort", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            theirs = static_cast<size_t>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        if (ours != theirs)
            state.SkipWithError("different answers");
    }
    state.counters["answer_records"] = static_cast<double>(ours);
    times.Report(state, "qbe");
}

} // namespace

BENCHMARK(BM_ScanContainsAndYearRange)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryIntoAnswerTable)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryHalfIntoAnswerTable)->Iterations(3)->Unit(benchmark::kMillisecond);
