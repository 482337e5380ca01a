// Lookup latency of the app-knowledge store over an index seeded with 500
// playbooks (atlas files of five task sections each): the planner injection
// that goes through the FTS5 index, the get_app_knowledge query lookup and
// the in-memory search block, plus the cost of one full load (seed, read,
// index rebuild). Prints the peak resident size.

#include "AppKnowledge/Store/AppKnowledgeStore.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using vesk::appknowledge::AppKnowledgeStore;

constexpr int kPlaybooks = 500;
constexpr const char* kVerbs[] = {"archive", "reply", "forward", "export", "rename", "share", "print", "search"};
constexpr const char* kObjects[] = {"message", "folder", "invoice", "report", "photo", "contact", "calendar", "draft"};

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// A folder of 500 atlas files, made once per process and removed at exit.
const fs::path& corpus() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "appknowledge-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        const fs::path root = pattern;
        std::mt19937 random(11);
        for (int app = 0; app < kPlaybooks; ++app) {
            const fs::path dir = root / "atlas" / fmt::format("org.example.app{}", app);
            fs::create_directories(dir);
            std::string text = fmt::format("---\nbundle_ids: [org.example.app{}]\napp_name: App {}\n---\n\n# Overview\n"
                                           "App {} keeps documents in folders.\n",
                                           app, app, app);
            for (int section = 0; section < 5; ++section) {
                const char* verb = kVerbs[random() % std::size(kVerbs)];
                const char* object = kObjects[random() % std::size(kObjects)];
                text += fmt::format("\n## task: {} the {}\nSelect the {}, open the menu and choose {}.\n"
                                    "Match: {} {}\n### Details\nThe command also sits in the toolbar.\n",
                                    verb, object, object, verb, verb, object);
            }
            std::ofstream(dir / "app.md") << text;
        }
        std::atexit([] { fs::remove_all(folder); });
        return root;
    }();
    return folder;
}

std::unique_ptr<AppKnowledgeStore> loadedStore() {
    auto store = std::make_unique<AppKnowledgeStore>(corpus());
    store->knowledge("org.example.app0"); // loads and builds the index
    return store;
}

void BM_PlannerInjectionThroughIndex(benchmark::State& state) {
    auto store = loadedStore();
    int app = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->plannerInjection(fmt::format("org.example.app{}", app), "archive the invoice",
                                                         false, AppKnowledgeStore::kPlannerBudgetTokens));
        app = (app + 37) % kPlaybooks;
    }
    state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_PlannerInjectionThroughIndex)->Unit(benchmark::kMicrosecond);

void BM_QueryLookup(benchmark::State& state) {
    auto store = loadedStore();
    int app = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->lookup(fmt::format("org.example.app{}", app), std::nullopt,
                                               std::string("reply to the message"), false, 3200));
        app = (app + 37) % kPlaybooks;
    }
    state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_QueryLookup)->Unit(benchmark::kMicrosecond);

void BM_SearchInjection(benchmark::State& state) {
    auto store = loadedStore();
    int app = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->searchInjection(fmt::format("org.example.app{}", app), "export the report"));
        app = (app + 37) % kPlaybooks;
    }
}
BENCHMARK(BM_SearchInjection)->Unit(benchmark::kMicrosecond);

void BM_FullLoadAndIndexRebuild(benchmark::State& state) {
    auto store = loadedStore();
    for (auto _ : state) {
        store->invalidate();
        benchmark::DoNotOptimize(store->knowledge("org.example.app0"));
    }
    state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_FullLoadAndIndexRebuild)->Unit(benchmark::kMillisecond);

} // namespace
