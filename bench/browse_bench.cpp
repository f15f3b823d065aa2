// The browse grid over a large database: opening a table in tag order with its grid model and
// showing the first screen, and jumping to a quick-search hit and showing the screen around it.
// Both must cost the same for 10,000 and 100,000 records: the model reads only the rows shown.
//
// The tables (AUTOR, TITEL text 72, JAHR integer; tags AUTOR and TITEL) are built once per run in
// a private temporary directory.
#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/datasource.h"
#include "platform/gridmodel.h"
#include "platform/ttable.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int kScreenRows = 40;

const char* const kNames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner",
                              "Becker", "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter"};

std::string AuthorOf(uint32_t i)
{
    return std::string(kNames[i % std::size(kNames)]) + ", " + std::to_string((i * 7919u) % 1000003u);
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
        engine::TableDef def;
        def.fields = {engine::FieldDef::Text("AUTOR", 72), engine::FieldDef::Text("TITEL", 72),
                      engine::FieldDef::Integer("JAHR")};
        def.indexes = {{"AUTOR", "AUTOR", 0}, {"TITEL", "TITEL", 0}};
        def.language_driver = "DBWINUS0";
        session.CreateTable(path, def, true);
        auto c = session.Open(path);
        for (int i = 0; i < records; ++i) {
            c->Append();
            c->SetField("AUTOR", engine::Value::Text(platform::Utf8ToCp1252(AuthorOf(static_cast<uint32_t>(i)))));
            c->SetField("TITEL", engine::Value::Text("Titel " + std::to_string(records - i)));
            c->SetField("JAHR", engine::Value::Integer(1900 + i % 100));
            c->Post();
        }
        c->FlushTable();
        return tables[records] = path;
    }
};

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

// Open the table sorted by AUTOR, attach a grid model, show the first screen, close.
void BM_OpenAndFirstScreen(benchmark::State& state)
{
    EnsureApplication();
    const std::string& path = Tables().Table(static_cast<int>(state.range(0)));
    uint64_t rowsRead = 0;
    for (auto _ : state) {
        Browse b(path);
        ShowScreen(b.model, 0);
        rowsRead = b.model.RowsRead();
        benchmark::DoNotOptimize(b.model.rowCount());
    }
    state.counters["rows_read"] = static_cast<double>(rowsRead);
}
BENCHMARK(BM_OpenAndFirstScreen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
        QString key = QString::fromStdString(AuthorOf(random() % static_cast<uint32_t>(records))).left(12);
        table.FindNearest(key);
        int row = model.CurrentRow();
        ShowScreen(model, std::max(0, row - kScreenRows / 2));
    }
    state.counters["rows_read_per_jump"] =
        benchmark::Counter(static_cast<double>(model.RowsRead() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QuickSearchJump)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_OpenAndCount)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
