// Memory store: moments written in capture batches (moments per second),
// full-text search over 100,000 moments, and vector top-k over 50,000 cards
// of 512 dimensions (median latencies over repetitions).

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace vesk;
using namespace vesk::memory;

constexpr int kMoments = 100'000;
constexpr int kBatch = 50;
constexpr int kCards = 50'000;
constexpr int kDimensions = 512;

using BenchFolder = vesk::memory::testing::TemporaryFolder;

/// A store over a fresh database file, removed at the end.
struct BenchStore {
    BenchFolder folder;
    std::shared_ptr<DatabasePool> pool = VeskDatabase::open(folder.file("vesk.db"));
    std::unique_ptr<SQLiteMemoryStore> store = std::make_unique<SQLiteMemoryStore>(pool);
};

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words{
        "budget", "meeting", "report", "invoice", "draft",  "review", "oslo",   "bergen", "deadline", "project",
        "email",  "design",  "plan",   "travel",  "dentist", "launch", "notes", "agenda", "contract", "release"};
    return words;
}

/// `prefix` followed by the number (appended, which keeps g++ 12's
/// restrict warning about `"x" + std::to_string(n)` away).
std::string numbered(std::string prefix, int n) {
    prefix += std::to_string(n);
    return prefix;
}

kit::Moment makeMoment(int i, std::mt19937& rng) {
    const auto& words = vocabulary();
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::string text;
    for (int w = 0; w < 12; ++w) text += words[pick(rng)] + " ";
    kit::Moment m;
    m.id = numbered("m", i);
    m.seq = i + 1;
    m.ts = 1'700'000'000'000 + i;
    m.kind = kit::MomentKind::axText;
    text += std::to_string(i);
    m.text = text;
    m.windowTitle = numbered("Window ", i % 97);
    m.deviceId = "bench";
    m.sessionId = numbered("s", i / 1000);
    return m;
}

/// Writes `count` moments in capture batches of kBatch with their session.
void writeMoments(SQLiteMemoryStore& store, int count) {
    std::mt19937 rng(42);
    std::vector<kit::Moment> batch;
    for (int i = 0; i < count; ++i) {
        batch.push_back(makeMoment(i, rng));
        if (batch.size() == kBatch || i + 1 == count) {
            kit::WorkSession session{batch.front().sessionId.value(), batch.front().ts, std::nullopt, std::nullopt,
                                     std::nullopt, {}, std::nullopt};
            store.insertCaptureBatch(batch, {session});
            batch.clear();
        }
    }
}

void BM_InsertMomentsInCaptureBatches(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchStore bench;
            state.ResumeTiming();
            writeMoments(*bench.store, kMoments);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMoments);
}
BENCHMARK(BM_InsertMomentsInCaptureBatches)->Unit(benchmark::kSecond)->Iterations(1);

/// One database of 100,000 moments shared by the search benchmark.
struct MomentCorpus : BenchStore {
    MomentCorpus() { writeMoments(*store, kMoments); }
};

void BM_SearchMomentsFTS(benchmark::State& state) {
    static MomentCorpus corpus;
    int n = 0;
    for (auto _ : state) {
        const std::string query = vocabulary()[n++ % vocabulary().size()] + " deadline review";
        auto hits = corpus.store->searchMomentsFTS(query, std::nullopt, 20);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchMomentsFTS)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// 50,000 cards with a 512-element vector each.
struct VectorCorpus : BenchStore {
    VectorCorpus() {
        std::mt19937 rng(7);
        std::normal_distribution<float> gaussian;
        pool->write([&](Database& db) {
            for (int i = 0; i < kCards; ++i) {
                kit::Card card;
                card.id = numbered("c", i);
                card.createdAt = card.occurredAt = 1'700'000'000'000 + i;
                card.title = numbered("Card ", i);
                card.body = "Body";
                insertRecord(db, card);
                std::vector<float> vector(kDimensions);
                for (auto& x : vector) x = gaussian(rng);
                std::vector<std::uint8_t> bytes(vector.size() * 4);
                std::memcpy(bytes.data(), vector.data(), bytes.size());
                db.execute("INSERT INTO card_vectors (card_id, embedding, dims) VALUES (?, ?, ?)",
                           {card.id, bytes, kDimensions});
            }
        });
    }
};

void BM_SearchCardsByVectorTopK(benchmark::State& state) {
    static VectorCorpus corpus;
    std::mt19937 rng(11);
    std::normal_distribution<float> gaussian;
    std::vector<float> query(kDimensions);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& x : query) x = gaussian(rng);
        state.ResumeTiming();
        auto hits = corpus.store->searchCardsByVector(query, 20, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchCardsByVectorTopK)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
