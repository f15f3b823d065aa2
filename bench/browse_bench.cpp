// The browse grid over a large database: opening a table in tag order with its grid model and
// showing the first screen with the exact record count (the count panel), the count on its own,
// and jumping to a quick-search hit and showing the screen around it. They must cost the same at
// every size: the model reads only the rows shown.
//
// The tables have the 32-field literature layout with its 20 tags, built once per run in a
// private temporary directory (the records appended without tags, then every tag built at once).
// Sizes: 10000 and 100000 records, or KARTO_BENCH_RECORDS alone when it is set.
#include "common/literaturetable.h"
#include "engine/session.h"
#include "literature_data.h"
#include "platform/datasource.h"
#include "platform/gridmodel.h"
#include "platform/ttable.h"
#include "sqlite_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kScreenRows = 40;
constexpr int kAutor = 2, kTitel = 4, kVerlag = 8, kJahr = 11, kSchlagw = 15;

// The author of record i (0-based), the same in building and searching.
std::string AuthorOf(uint32_t i)
{
    bench::Words g(i + 1, {bench::kSyllables, 2, 3, 2, true});
    return g.Word() + ", " + g.Word();
}

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "browse_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

struct Fixture {
    std::filesystem::path dir;
    std::map<int, std::string> tables;

    Fixture()
    {
        char tmpl[] = "/tmp/browse_bench_XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    const std::string& Table(int records)
    {
        auto it = tables.find(records);
        if (it != tables.end())
            return it->second;
        std::string path = (dir / ("lit" + std::to_string(records) + ".dbf")).string();
        engine::Session& session = platform::DefaultSession();
        engine::TableDef def = LiteratureTable();
        const std::vector<engine::IndexDef> tags = def.indexes;
        def.indexes.clear();
        session.CreateTable(path, def, true);
        {
            auto c = session.Open(path, engine::ShareMode::Exclusive);
            bench::Words g(5, {bench::kSyllables, 2, 3, 2, true});
            for (int i = 0; i < records; ++i) {
                bench::Row row(def.fields.size());
                row[1].assign(1, i % 3 ? 'A' : 'B');
                row[kAutor] = AuthorOf(static_cast<uint32_t>(i));
                row[kTitel] = g.Phrase(2 + static_cast<int>(g.Number(5)));
                row[kVerlag] = g.Word();
                row[kJahr] = std::to_string(1900 + i % 120);
                for (int k = 0; k < 3; ++k)
                    row[kSchlagw + k] = g.Chance(60) ? g.Word() : "";
                c->Append();
                bench::SetFields(*c, def.fields, row);
                c->Post();
            }
            for (const engine::IndexDef& t : tags)
                c->AddIndex(t.name, t.expression);
        }
        return tables[records] = path;
    }
};

void Sizes(benchmark::internal::Benchmark* b)
{
    if (std::getenv("KARTO_BENCH_RECORDS"))
        b->Arg(static_cast<int64_t>(bench::RecordsToUse()));
    else
        b->Arg(10000)->Arg(100000);
}

Fixture& Tables()
{
    static Fixture fixture;
    return fixture;
}

void ShowScreen(const platform::DataGridModel& model, int first)
{
    for (int r = first; r < first + kScreenRows && r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            benchmark::DoNotOptimize(model.data(model.index(r, c)));
}

// A table open in AUTOR order with a grid model over it, as a browse window has them.
struct Browse {
    explicit Browse(const std::string& path)
    {
        table.SetTableName(path);
        table.SetIndexName(QStringLiteral("AUTOR"));
        table.Open();
        source.SetDataSet(&table);
        model.SetDataSource(&source);
    }
    TTable table;
    TDataSource source;
    platform::DataGridModel model;
};

// Open the table sorted by AUTOR, attach a grid model, show the first screen and the exact record
// count, close.
void BM_OpenFirstScreenAndCount(benchmark::State& state)
{
    EnsureApplication();
    const std::string& path = Tables().Table(static_cast<int>(state.range(0)));
    uint64_t rowsRead = 0;
    for (auto _ : state) {
        Browse b(path);
        ShowScreen(b.model, 0);
        rowsRead = b.model.RowsRead();
        benchmark::DoNotOptimize(b.model.rowCount());
        benchmark::DoNotOptimize(b.table.RecordCount());
    }
    state.counters["rows_read"] = static_cast<double>(rowsRead);
}
BENCHMARK(BM_OpenFirstScreenAndCount)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// With the table open: a nearest search on AUTOR (the quick search) and the screen around the hit.
void BM_QuickSearchJump(benchmark::State& state)
{
    EnsureApplication();
    const int records = static_cast<int>(state.range(0));
    Browse b(Tables().Table(records));
    TTable& table = b.table;
    platform::DataGridModel& model = b.model;
    ShowScreen(model, 0);
    std::mt19937 random(42);
    uint64_t before = model.RowsRead();
    for (auto _ : state) {
        QString key = QString::fromLatin1(AuthorOf(random() % static_cast<uint32_t>(records))).left(8);
        table.FindNearest(key);
        int row = model.CurrentRow();
        ShowScreen(model, std::max(0, row - kScreenRows / 2));
    }
    state.counters["rows_read_per_jump"] = benchmark::Counter(static_cast<double>(model.RowsRead() - before),
                                                              benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QuickSearchJump)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The first quick-search jump after opening: a fresh browse on the table, its first screen, then
// one nearest search on AUTOR and the screen around the hit (what the first jump costs, before
// anything of the tag is cached and before the event loop ran: the jump counts the entries of the
// tag's pages before the hit).
void BM_OpenAndFirstQuickSearchJump(benchmark::State& state)
{
    EnsureApplication();
    const int records = static_cast<int>(state.range(0));
    const std::string& path = Tables().Table(records);
    std::mt19937 random(7);
    for (auto _ : state) {
        Browse b(path);
        ShowScreen(b.model, 0);
        QString key = QString::fromLatin1(AuthorOf(random() % static_cast<uint32_t>(records))).left(8);
        b.table.FindNearest(key);
        ShowScreen(b.model, std::max(0, b.model.CurrentRow() - kScreenRows / 2));
    }
}
BENCHMARK(BM_OpenAndFirstQuickSearchJump)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The first quick-search jump after opening, once the window had its event loop for a moment (as
// a user typing a search term gives it): a fresh browse and its first screen, then the event loop
// run until the grid model has the tag's entry counts (not timed; the counters give, per opening,
// the passes of the event loop, the longest pass and the whole fill in ms), then one nearest search
// on AUTOR and the screen around the hit (timed).
void BM_FirstQuickSearchJumpAfterFill(benchmark::State& state)
{
    EnsureApplication();
    const int records = static_cast<int>(state.range(0));
    const std::string& path = Tables().Table(records);
    std::mt19937 random(7);
    double passes = 0, longest = 0, fill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Browse>(path);
        ShowScreen(b->model, 0);
        QElapsedTimer whole;
        whole.start();
        double longestHere = 0;
        while (b->model.PreparingRows()) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents();
            longestHere = std::max(longestHere, static_cast<double>(pass.nsecsElapsed()) / 1e6);
            ++passes;
        }
        longest += longestHere;
        fill += static_cast<double>(whole.nsecsElapsed()) / 1e6;
        QString key = QString::fromLatin1(AuthorOf(random() % static_cast<uint32_t>(records))).left(8);
        state.ResumeTiming();
        b->table.FindNearest(key);
        ShowScreen(b->model, std::max(0, b->model.CurrentRow() - kScreenRows / 2));
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fill_passes"] = passes / n;
    state.counters["longest_pass_ms"] = longest / n;
    state.counters["fill_ms"] = fill / n;
}
BENCHMARK(BM_FirstQuickSearchJumpAfterFill)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The part of opening that the count panel adds: the record count of the tag order.
void BM_OpenAndCount(benchmark::State& state)
{
    EnsureApplication();
    const std::string& path = Tables().Table(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Browse b(path);
        benchmark::DoNotOptimize(b.table.RecordCount());
    }
}
BENCHMARK(BM_OpenAndCount)->Apply(Sizes)->Unit(benchmark::kMillisecond);

} // namespace
