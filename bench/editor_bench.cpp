// The record editor's two costs that a user waits for, on a database of 100,000 records with its
// 20 tags and an author table of 10,000 authors:
//  - the look-up when an author field is left: the reference table kept open and refreshed, a
//    nearest search and the exact-match test (half of the typed texts are exact, half open the
//    list); and, for comparison, the same with the table opened and closed for every look-up;
//  - saving: a new record (duplicate-title search on TITEL, append, 31 fields, post, FlushTable,
//    refresh, the record count for the count panel), and a changed record (edit by record
//    number, post, FlushTable, refresh).
// The steps are those of RecordEditor and ReferenceLookup, taken at the engine's level.
// KARTO_BENCH_RECORDS sets the number of records (default 100000); authors are a tenth of it.
#include "common/literaturetable.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "literature_data.h"
#include "sqlite_peer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::FieldDef;
using engine::Value;

using Words = bench::Words;

// The editor's words: two to four syllables, a..z capitalised in every word.
constexpr bench::WordStyle kEditorWords{bench::kSyllables, 2, 3, 1, false};

// One record's fields as the editor writes them.
void WriteRecord(engine::Cursor& c, Words& g, const std::vector<std::string>& authors, uint32_t i)
{
    c.SetField(0, Value::Text("neu"));
    c.SetField(2, Value::Text(authors[g.Number(static_cast<uint32_t>(authors.size()))]));
    c.SetField(4, Value::Text(g.Phrase(2 + static_cast<int>(g.Number(4)))));
    c.SetField(6, Value::Text(g.Phrase(2)));
    c.SetField(8, Value::Text(g.Word()));
    c.SetField(9, Value::Text(std::to_string(1 + g.Number(80))));
    c.SetField(11, Value::Integer(1900 + g.Number(100)));
    c.SetField(12, Value::Text(g.Word()));
    std::string signature = "K";
    signature += std::to_string(i);
    c.SetField(13, Value::Text(signature));
    c.SetField(14, Value::Text(g.Word()));
    for (int k = 0; k < 4; ++k)
        c.SetField(15 + static_cast<size_t>(k), Value::Text(g.Word()));
    c.SetField(28, Value::OfDate({2024, 3, 5}));
    c.SetField(29, Value::Text("bench"));
    c.SetField(31, Value::Integer(1));
}

struct World {
    World() : g(7, kEditorWords)
    {
        records = bench::RecordsToUse();
        dir = std::filesystem::temp_directory_path() / ("karto-editor-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        for (uint32_t i = 0; i < std::max<uint32_t>(records / 10, 1); ++i)
            authors.push_back(g.Word() + ", " + g.Word() + " " + std::to_string(i));

        engine::TableDef ref;
        ref.fields = {FieldDef::Text("Autor", 72)};
        ref.indexes = {{"Autor", "AUTOR", 0}};
        session.CreateTable(AuthorTable(), ref, true);
        {
            auto c = session.Open(AuthorTable());
            c->Append();
            c->Post(); // the empty first record
            for (const std::string& a : authors) {
                c->Append();
                c->SetField(0, Value::Text(a));
                c->Post();
            }
            c->FlushTable();
        }
        engine::TableDef def;
        def.fields = LiteratureFields();
        def.indexes = LiteratureTags();
        session.CreateTable(Database(), def, true);
        auto c = session.Open(Database());
        for (uint32_t i = 0; i < records; ++i) {
            c->Append();
            WriteRecord(*c, g, authors, i);
            c->Post();
        }
        c->FlushTable();
    }
    ~World()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Database() const { return (dir / "lit.dbf").string(); }
    std::string AuthorTable() const { return (dir / "Autor.dbf").string(); }

    uint32_t records;
    std::filesystem::path dir;
    std::vector<std::string> authors;
    engine::Session session;
    Words g;
};

World& TheWorld()
{
    static World world;
    return world;
}

// Typed texts: every other one an author of the table, the others a prefix of one.
std::string Typed(World& w, uint64_t n)
{
    const std::string& a = w.authors[(n * 7919) % w.authors.size()];
    return n % 2 == 0 ? a : a.substr(0, a.size() / 2);
}

void BM_LookupOnLeavingAuthorField(benchmark::State& state)
{
    World& w = TheWorld();
    auto table = w.session.Open(w.AuthorTable(), engine::ShareMode::Shared, "AUTOR");
    uint64_t n = 0, exact = 0;
    for (auto _ : state) {
        table->Refresh();
        exact += table->FindNearestExact(Typed(w, n++));
        benchmark::DoNotOptimize(table->Field(0));
    }
    state.counters["authors"] = static_cast<double>(w.authors.size());
    state.counters["exact_share"] = static_cast<double>(exact) / static_cast<double>(n);
}
BENCHMARK(BM_LookupOnLeavingAuthorField)->Unit(benchmark::kMicrosecond);

void BM_LookupOpeningTheTableEachTime(benchmark::State& state)
{
    World& w = TheWorld();
    uint64_t n = 0;
    for (auto _ : state) {
        auto table = w.session.Open(w.AuthorTable(), engine::ShareMode::Shared, "AUTOR");
        benchmark::DoNotOptimize(table->FindNearestExact(Typed(w, n++)));
    }
}
BENCHMARK(BM_LookupOpeningTheTableEachTime)->Unit(benchmark::kMicrosecond);

void BM_SaveNewRecord(benchmark::State& state)
{
    World& w = TheWorld();
    auto c = w.session.Open(w.Database(), engine::ShareMode::Shared, "TITEL");
    Words g(11, kEditorWords);
    uint32_t i = w.records;
    for (auto _ : state) {
        // The duplicate-title question: the records of that title.
        std::string title = g.Phrase(3);
        if (c->FindNearest(title))
            for (; !c->Eof() && c->Field(4) == Value::Text(title); c->Next())
                benchmark::DoNotOptimize(c->Field(5));
        c->Append();
        WriteRecord(*c, g, w.authors, i++);
        c->SetField(4, Value::Text(title));
        c->Post();
        c->FlushTable();
        c->Refresh();
        benchmark::DoNotOptimize(c->RecordCount());
    }
    state.counters["records"] = static_cast<double>(c->RecordCount());
}
BENCHMARK(BM_SaveNewRecord)->Unit(benchmark::kMicrosecond);

void BM_SaveChangedRecord(benchmark::State& state)
{
    World& w = TheWorld();
    auto c = w.session.Open(w.Database(), engine::ShareMode::Shared, "TITEL");
    Words g(13, kEditorWords);
    uint32_t n = 0;
    for (auto _ : state) {
        c->GotoRecord(1 + (n++ * 7919) % w.records); // the record the editor shows
        c->Edit();
        WriteRecord(*c, g, w.authors, n);
        c->Post();
        c->FlushTable();
        c->Refresh();
        benchmark::DoNotOptimize(c->RecordCount());
    }
}
BENCHMARK(BM_SaveChangedRecord)->Unit(benchmark::kMicrosecond);

} // namespace
