// The long form of the engine's crash stress run: KARTO_STRESS_PROCESSES processes (default 8)
// share KARTO_STRESS_OPERATIONS mixed operations (default 16000: appends, edits under the record
// lock, deletes, key searches) on one table of 20 tags, each process killed at a write drawn from
// 5..150 and started again. Reports the operations, kills, records checked, records or updates
// lost (must be 0) and tags verified (must be 20); a fault fails the run.
#include "tests/engine/stress_harness.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

int FromEnv(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

void BM_KilledWriters(benchmark::State& state)
{
    karto::test::StressOptions options;
    options.processes = FromEnv("KARTO_STRESS_PROCESSES", 8);
    options.operations = FromEnv("KARTO_STRESS_OPERATIONS", 16000);
    options.kill_from = 5;
    options.kill_to = 150;
    for (auto _ : state) {
        auto dir =
            std::filesystem::temp_directory_path() / ("karto-stress-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        karto::test::StressFigures f = karto::test::RunStress((dir / "stress.dbf").string(), options);
        std::filesystem::remove_all(dir);
        state.counters["operations"] = f.operations;
        state.counters["kills"] = f.kills;
        state.counters["records_checked"] = f.records_checked;
        state.counters["lost"] = f.lost;
        state.counters["tags_verified"] = f.tags_verified;
        for (const std::string& fault : f.faults)
            std::fprintf(stderr, "%s\n", fault.c_str());
        if (!f.faults.empty() || f.lost != 0 || f.tags_verified != karto::test::kStressTags)
            state.SkipWithError("the stress run found faults");
    }
}
BENCHMARK(BM_KilledWriters)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
