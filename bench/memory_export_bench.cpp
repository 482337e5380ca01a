// Memory export and clean-up over a store of 100,000 moments and 10,000
// cards: the export (snapshot with table files and the moments file; then the
// Markdown and JSON views over the copy) and one full clean-up run (backup copy, pruning, merging,
// caps, orphan rules, disk reclaim). Each reports seconds and the process's
// peak resident memory after it ("peak_rss_mb"; the peak only grows, so the
// clean-up's figure covers the export too unless run alone with a filter).

#include "Memory/Cleanup/MemoryCleanupService.h"
#include "Memory/Export/DatabaseExport.h"
#include "Memory/Export/Exporter.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace vesk;
using namespace vesk::memory;

constexpr int kMoments = 100'000;
constexpr int kCards = 10'000;
constexpr std::int64_t kStart = 1'700'000'000'000;

using BenchFolder = vesk::memory::testing::TemporaryFolder;

double peakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// A populated store over a fresh database file, removed at the end.
struct PopulatedStore {
    BenchFolder folder;
    std::shared_ptr<DatabasePool> pool = VeskDatabase::open(folder.file("vesk.db"));
    std::shared_ptr<SQLiteMemoryStore> store = std::make_shared<SQLiteMemoryStore>(pool);

    PopulatedStore() {
        static const char* words[] = {"budget", "meeting", "report", "invoice", "draft", "review", "oslo", "bergen",
                                      "deadline", "project", "email", "design", "plan", "travel", "launch", "notes"};
        std::mt19937 random(7);
        auto phrase = [&](int n) {
            std::string text;
            for (int i = 0; i < n; ++i) text += std::string(i ? " " : "") + words[random() % 16];
            return text;
        };
        pool->write([&](Database& db) {
            Statement moment = db.prepare(
                "INSERT INTO moments (id, seq, ts, kind, app_bundle_id, window_title, text, device_id) "
                "VALUES (?, ?, ?, 'ax_text', 'org.example.editor', ?, ?, 'device')");
            for (int i = 0; i < kMoments; ++i) {
                moment.bind({fmt::format("m{:06d}", i), i, kStart + i * 30'000LL, phrase(4), phrase(40)});
                moment.step();
            }
            Statement card = db.prepare(
                "INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, source, use_count) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, 'distiller', 0)");
            for (int i = 0; i < kCards; ++i) {
                const std::int64_t at = kStart + i * 300'000LL;
                card.bind({fmt::format("c{:05d}", i), at, at, i % 50 == 0 ? "daily_summary" : "fact", phrase(5),
                           phrase(30), (random() % 100) / 100.0});
                card.step();
            }
        });
    }
};

PopulatedStore& populated() {
    static PopulatedStore store;
    return store;
}

constexpr std::int64_t kExportTime = kStart + 400LL * 86'400'000;

/// The database half: the snapshot with its table files, then the moments
/// file from the copy.
void BM_ExportSnapshotTablesAndMoments(benchmark::State& state) {
    auto& source = populated();
    int round = 0;
    for (auto _ : state) {
        const auto out = source.folder.path() / fmt::format("snapshot{}", round++);
        auto copy = DatabaseExport::exportSnapshot(*source.store, out / "db");
        DatabaseExport::exportMomentsJSONL(*copy, out / "moments.jsonl");
        state.PauseTiming();
        copy.reset();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}
BENCHMARK(BM_ExportSnapshotTablesAndMoments)->Iterations(1)->Unit(benchmark::kSecond);

/// The readable half over a copy: one Markdown file per card, entity and day
/// (each written atomically and flushed), then "memory.json" and the moments.
void BM_ExportMarkdownAndJSONViews(benchmark::State& state) {
    auto& source = populated();
    const auto out = source.folder.path() / "views";
    auto copy = DatabaseExport::exportSnapshot(*source.store, out / "db");
    for (auto _ : state) {
        Exporter views(copy);
        const auto report = views.exportMarkdown(out / "markdown", Date::fromUnixMillis(kExportTime));
        views.exportJSON(out / "json", Date::fromUnixMillis(kExportTime));
        state.counters["markdown_files"] = static_cast<double>(report.cardFiles + report.dayFiles + report.entityFiles);
    }
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
    copy.reset();
    std::filesystem::remove_all(out);
}
BENCHMARK(BM_ExportMarkdownAndJSONViews)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CleanupFullRun(benchmark::State& state) {
    auto& source = populated();
    for (auto _ : state) {
        MemoryCleanupService cleanup(source.pool, MemoryRetentionPolicy{}, nullptr, [] { return false; });
        // No weekly marker yet, so this is a full run.
        auto result = cleanup.runMaintenance<int>(Date::fromUnixMillis(kExportTime), [] { return 0; });
        const auto report = result ? result->second : MemoryCleanupService::Report();
        state.counters["merged_cards"] = static_cast<double>(report.mergedCards);
        state.counters["reclaimed_mb"] = static_cast<double>(report.reclaimedBytes) / 1'048'576.0;
        state.counters["deleted_cards"] = static_cast<double>(report.deletedCards);
    }
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}
BENCHMARK(BM_CleanupFullRun)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
