// Hybrid retrieval over 100,000 moments and 20,000 cards with 256-element
// embeddings, 200 entities and 400 edges: the latency of one whole
// retrieval (four lists, fusion, validation, scoring), as median and 95th
// percentile over distinct queries, and the process's peak resident memory.

#include "Base/tests/TestSupport.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Knowledge/VectorCoding.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Retrieval/Hybrid/HybridRetriever.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

namespace {

using namespace vesk;
using namespace vesk::memory;
using namespace vesk::retrieval;

constexpr int kMoments = 100'000;
constexpr int kCards = 20'000;
constexpr int kEntities = 200;
constexpr int kEdges = 400;
constexpr int kDimensions = 256;
constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr int kQueries = 200;

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words{
        "budget", "meeting", "report",  "invoice", "draft",  "review",  "oslo",    "bergen", "deadline", "project",
        "email",  "design",  "plan",    "travel",  "dentist", "launch", "notes",   "agenda", "contract", "release",
        "ferry",  "harbour", "kitchen", "garden",  "school", "lawyer",  "pricing", "hiring", "backlog",  "audit"};
    return words;
}

std::string numbered(std::string prefix, int n) {
    prefix += std::to_string(n);
    return prefix;
}

std::string entityName(int i) { return numbered("Person", i); }

std::string sentence(std::mt19937& rng, int words) {
    std::uniform_int_distribution<std::size_t> pick(0, vocabulary().size() - 1);
    std::string text;
    for (int w = 0; w < words; ++w) text += vocabulary()[pick(rng)] + " ";
    return text;
}

/// The corpus, written in bulk inside single transactions.
struct Corpus {
    vesk::testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool = VeskDatabase::open(folder.file("vesk.db"));
    std::shared_ptr<SQLiteMemoryStore> store = std::make_shared<SQLiteMemoryStore>(pool);
    std::shared_ptr<HashingEmbedder> embedder = std::make_shared<HashingEmbedder>(kDimensions);

    Corpus() {
        std::mt19937 rng(42);
        for (int e = 0; e < kEntities; ++e) {
            kit::Entity entity;
            entity.id = numbered("e", e);
            entity.kind = kit::EntityKind::person;
            entity.name = entityName(e);
            store->insertEntity(entity);
        }
        pool->write([&](Database& db) {
            for (int i = 0; i < kMoments; ++i) {
                kit::Moment m;
                m.id = numbered("m", i);
                m.seq = i + 1;
                m.ts = kNow - static_cast<std::int64_t>(i) * 60'000;
                m.kind = kit::MomentKind::axText;
                m.text = sentence(rng, 12);
                m.deviceId = "bench";
                insertRecord(db, m);
            }
            for (int i = 0; i < kCards; ++i) {
                kit::Card card;
                card.id = numbered("c", i);
                card.createdAt = card.occurredAt = kNow - static_cast<std::int64_t>(i) * 300'000;
                card.type = static_cast<kit::CardType>(i % 18);
                card.title = sentence(rng, 3) + entityName(i % kEntities);
                card.body = sentence(rng, 20);
                card.importance = 0.5;
                insertRecord(db, card);
                db.execute("INSERT INTO card_vectors (card_id, embedding, dims) VALUES (?, ?, ?)",
                           {card.id, VectorCoding::encode(embedder->embed(card.title + " " + card.body)), kDimensions});
                for (int k = 0; k < 5; ++k) {
                    db.execute("INSERT OR IGNORE INTO card_moments (card_id, moment_id) VALUES (?, ?)",
                               {card.id, numbered("m", (i * 5 + k) % kMoments)});
                }
                db.execute("INSERT INTO card_entities (card_id, entity_id) VALUES (?, ?)",
                           {card.id, numbered("e", i % kEntities)});
            }
            for (int i = 0; i < kEdges; ++i) {
                kit::Edge edge{numbered("edge", i), numbered("e", i % kEntities), "works_with",
                               numbered("e", (i * 7 + 1) % kEntities), std::nullopt, std::nullopt, kNow - 1000, 0.9,
                               numbered("c", i)};
                insertRecord(db, edge);
            }
        });
    }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void BM_HybridRetrieve(benchmark::State& state) {
    static Corpus corpus;
    const HybridRetriever retriever(corpus.store, corpus.embedder, std::make_shared<QueryEmbeddingCache>(60, 256),
                                    std::chrono::milliseconds(400), 3, SystemClock::shared(),
                                    [](const HybridRetriever::TraceEvent&) {});
    std::mt19937 rng(7);
    std::vector<double> latencies;
    std::size_t returned = 0;
    for (auto _ : state) {
        latencies.clear();
        for (int q = 0; q < kQueries; ++q) {
            // Distinct queries (each misses the embedding cache), naming an entity.
            const std::string query = sentence(rng, 3) + entityName(q % kEntities) + " " + std::to_string(q);
            RetrievalRequest request(query, QueryClass::recallTopic, std::nullopt, std::nullopt, 10,
                                     MemoryRetrievalScope::unrestricted(), false, std::nullopt, "");
            const auto start = std::chrono::steady_clock::now();
            auto results = retriever.retrieve(request, Date::fromUnixMillis(kNow));
            latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            returned += results.size();
            benchmark::DoNotOptimize(results);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["cards_per_query"] = static_cast<double>(returned) / static_cast<double>(latencies.size() * state.iterations());
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_HybridRetrieve)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
