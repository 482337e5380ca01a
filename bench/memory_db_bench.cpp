// Memory database: opening and migrating a new file, and settings reads and
// writes per second through the store.

#include "Base/tests/TestSupport.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

namespace {

using namespace vesk::memory;

/// A fresh folder for the benchmark's files, removed at the end.
class BenchFolder : public vesk::testing::TemporaryFolder {
public:
    BenchFolder() : TemporaryFolder("vesk-memory-bench") {}
};

void BM_OpenAndMigrateNewDatabase(benchmark::State& state) {
    BenchFolder folder;
    int n = 0;
    for (auto _ : state) {
        const std::string path = folder.file("vesk-" + std::to_string(n++) + ".db");
        auto pool = VeskDatabase::open(path);
        benchmark::DoNotOptimize(pool);
        state.PauseTiming();
        pool->close();
        pool.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndMigrateNewDatabase)->Unit(benchmark::kMillisecond);

void BM_ReopenCurrentDatabase(benchmark::State& state) {
    BenchFolder folder;
    const std::string path = folder.file("vesk.db");
    VeskDatabase::open(path)->close();
    for (auto _ : state) {
        auto pool = VeskDatabase::open(path);
        benchmark::DoNotOptimize(pool);
        pool->close();
    }
}
BENCHMARK(BM_ReopenCurrentDatabase)->Unit(benchmark::kMillisecond);

void BM_SettingWrites(benchmark::State& state) {
    BenchFolder folder;
    SQLiteMemoryStore store(VeskDatabase::open(folder.file("vesk.db")));
    std::int64_t n = 0;
    for (auto _ : state) {
        store.setSetting("bench.key." + std::to_string(n % 64), std::to_string(n));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingWrites);

void BM_SettingReads(benchmark::State& state) {
    BenchFolder folder;
    SQLiteMemoryStore store(VeskDatabase::open(folder.file("vesk.db")));
    for (int i = 0; i < 64; ++i) store.setSetting("bench.key." + std::to_string(i), std::to_string(i));
    std::int64_t n = 0;
    for (auto _ : state) {
        auto value = store.setting("bench.key." + std::to_string(n++ % 64));
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingReads);

} // namespace
