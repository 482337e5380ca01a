#pragma once

// A real store over a fresh database, wrapped in a store that counts and can
// script the operations retrieval calls; an embedder over a small concept
// table; builders for cards, entities and moments; and a retriever that
// records its trace events.

#include "Base/Concurrency/Guarded.h"
#include "Base/Time/ManualClock.h"
#include "Base/tests/TestSupport.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Retrieval/Hybrid/HybridRetriever.h"
#include "Memory/Testing/ForwardingMemoryStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::retrieval::testing {

using namespace vesk::memory;
using memory::testing::ForwardingMemoryStore;

inline constexpr std::int64_t kNow = 1'700'000'000'000;
inline constexpr std::int64_t kDay = 86'400'000;

/// The real store, counting each retrieval operation and letting a test
/// replace or edit what some of them answer.
class ScriptedStore final : public ForwardingMemoryStore {
public:
    using ForwardingMemoryStore::ForwardingMemoryStore;
    using CardStore::searchCardsFTS;

    /// Runs before the full-text search of current cards (may throw or wait).
    std::function<void()> beforeLexical;
    /// Runs after the full-text search of current cards returned.
    std::function<void()> afterLexical;
    /// Edits what the graph walk found (the walk as it was seen then).
    std::function<std::vector<GraphEvidenceCandidate>(std::vector<GraphEvidenceCandidate>)> editGraph;
    /// When set, answers the historical full-text search instead of the store.
    std::function<std::vector<CardSearchHit>()> historicalAnswer;
    /// The arguments of the last graph walk.
    mutable std::atomic<int> lastGraphHops{-1};
    mutable std::atomic<std::int64_t> lastGraphAt{0};

    int calls(const std::string& operation) const {
        return calls_.read([&](const auto& c) { return c.contains(operation) ? c.at(operation) : 0; });
    }

    std::vector<CardSearchHit> searchCardsFTS(const std::string& query, int limit,
                                              const std::optional<ClosedRange>& range,
                                              const std::optional<std::vector<kit::CardType>>& types) const override {
        if (beforeLexical) beforeLexical();
        count("searchCardsFTS");
        auto hits = inner_->searchCardsFTS(query, limit, range, types);
        if (afterLexical) afterLexical();
        return hits;
    }
    std::vector<CardSearchHit> searchHistoricalCardsFTS(const std::string& query, int limit,
                                                        const std::optional<ClosedRange>& range,
                                                        const std::optional<std::vector<kit::CardType>>& types) const override {
        count("searchHistoricalCardsFTS");
        if (historicalAnswer) return historicalAnswer();
        return inner_->searchHistoricalCardsFTS(query, limit, range, types);
    }
    std::vector<CardVectorHit> searchCardsByVector(const std::vector<float>& embedding, int limit,
                                                   const std::optional<ClosedRange>& range,
                                                   const std::optional<std::vector<kit::CardType>>& types) const override {
        count("searchCardsByVector");
        return inner_->searchCardsByVector(embedding, limit, range, types);
    }
    std::vector<GraphEvidenceCandidate> graphEvidence(const std::vector<std::string>& startingAt, std::int64_t at,
                                                      int maxHops, const CardPredicate& allows) const override {
        count("graphEvidence");
        lastGraphHops = maxHops;
        lastGraphAt = at;
        auto found = inner_->graphEvidence(startingAt, at, maxHops, allows);
        return editGraph ? editGraph(std::move(found)) : found;
    }
    std::vector<kit::Card> cardsForEntity(const std::string& entityId, int limit) const override {
        count("cardsForEntity");
        return inner_->cardsForEntity(entityId, limit);
    }
    std::vector<kit::Card> cards(const std::vector<std::string>& ids) const override {
        count("cards");
        return inner_->cards(ids);
    }
    std::vector<kit::Card> currentCards(const std::vector<std::string>& ids) const override {
        count("currentCards");
        return inner_->currentCards(ids);
    }
    std::optional<kit::Entity> entity(const std::string& id) const override {
        count("entity");
        return inner_->entity(id);
    }

private:
    void count(const std::string& operation) const {
        calls_.withLock([&](auto& c) { ++c[operation]; });
    }
    mutable Guarded<std::map<std::string, int>> calls_;
};

/// Vectors over a small concept table: each known word adds 1 to its
/// concept's dimension and the result is normalised. Words outside the table
/// add nothing (a text without concepts is the zero vector, similar to
/// nothing), so full-text and semantic search can be made to disagree on
/// purpose.
class ConceptEmbedder final : public memory::Embedder {
public:
    static constexpr int kDimensions = 8;

    /// Replaces the vector computation (may block, throw or return anything).
    std::function<std::vector<float>(const std::string&)> override_;
    mutable std::atomic<int> embedCalls{0};
    mutable Guarded<std::vector<std::string>> embeddedTexts;

    int dimensions() const override { return kDimensions; }
    std::vector<float> embed(const std::string& text) const override {
        ++embedCalls;
        embeddedTexts.withLock([&](auto& texts) { texts.push_back(text); });
        if (override_) return override_(text);
        return conceptVector(text);
    }
    using Embedder::embed;

    static std::vector<float> conceptVector(const std::string& text);
};

inline std::vector<float> ConceptEmbedder::conceptVector(const std::string& text) {
    // Never destroyed: a semantic step the deadline gave up on may still be
    // embedding while the test process exits.
    static const auto& concepts = *new std::map<std::string, int>{
        {"ferry", 0}, {"boat", 0},   {"vessel", 0}, {"train", 0}, {"costs", 1},   {"prices", 1},
        {"money", 1}, {"budget", 1}, {"garden", 2}, {"tulips", 2}, {"weather", 3}, {"rain", 3},
    };
    std::vector<float> v(kDimensions, 0.0f);
    std::string word;
    auto flush = [&] {
        if (auto found = concepts.find(word); found != concepts.end()) v[static_cast<std::size_t>(found->second)] += 1;
        word.clear();
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            flush();
        }
    }
    flush();
    double norm = 0;
    for (float x : v) norm += static_cast<double>(x) * x;
    if (norm == 0) return v;
    for (float& x : v) x = static_cast<float>(x / std::sqrt(norm));
    return v;
}

class RetrieverTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(kNow));
        sqlite = std::make_shared<memory::SQLiteMemoryStore>(memory::VeskDatabase::open(folder.file("vesk.db")), clock);
        store = std::make_shared<ScriptedStore>(sqlite);
    }

    static kit::Card card(const std::string& id, std::string title, std::string body,
                          kit::CardType type = kit::CardType::fact, std::int64_t occurredAt = kNow - kDay) {
        kit::Card c;
        c.id = id;
        c.createdAt = occurredAt;
        c.occurredAt = occurredAt;
        c.type = type;
        c.title = std::move(title);
        c.body = std::move(body);
        c.importance = 0.5;
        return c;
    }

    static kit::Entity entity(const std::string& id, std::string name, kit::EntityKind kind = kit::EntityKind::person) {
        kit::Entity e;
        e.id = id;
        e.kind = kind;
        e.name = std::move(name);
        return e;
    }

    /// Stores the card with its concept vector, linked to the entities and moments.
    void add(const kit::Card& c, const std::vector<std::string>& entityIds = {},
             const std::vector<std::string>& momentIds = {}) {
        sqlite->insertCardAtomically(c, momentIds, entityIds, ConceptEmbedder::conceptVector(c.title + " " + c.body));
    }

    HybridRetriever retriever(int graphHops = 3, std::chrono::nanoseconds timeout = std::chrono::milliseconds(400)) {
        return HybridRetriever(store, embedder, cache, timeout, graphHops, clock,
                               [events = events](const HybridRetriever::TraceEvent& event) {
                                   events->withLock([&](auto& all) { all.push_back(event); });
                               });
    }

    static RetrievalRequest request(std::string query, QueryClass queryClass = QueryClass::recallTopic, int limit = 10) {
        return RetrievalRequest(std::move(query), queryClass, std::nullopt, std::nullopt, limit,
                                memory::MemoryRetrievalScope::unrestricted(), false, std::nullopt, "");
    }

    std::vector<HybridRetriever::TraceEvent> traces() const { return events->snapshot(); }
    std::vector<HybridRetriever::TraceEvent> traces(const std::string& title) const {
        std::vector<HybridRetriever::TraceEvent> found;
        for (auto& e : traces()) {
            if (e.title == title) found.push_back(e);
        }
        return found;
    }

    static std::vector<std::string> ids(const std::vector<RetrievedCard>& results) {
        std::vector<std::string> out;
        for (const auto& r : results) out.push_back(r.id());
        return out;
    }
    static const RetrievedCard* find(const std::vector<RetrievedCard>& results, const std::string& id) {
        for (const auto& r : results) {
            if (r.id() == id) return &r;
        }
        return nullptr;
    }

    vesk::testing::TemporaryFolder folder;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<memory::SQLiteMemoryStore> sqlite;
    std::shared_ptr<ScriptedStore> store;
    std::shared_ptr<ConceptEmbedder> embedder = std::make_shared<ConceptEmbedder>();
    std::shared_ptr<QueryEmbeddingCache> cache = std::make_shared<QueryEmbeddingCache>(60, 256);
    std::shared_ptr<Guarded<std::vector<HybridRetriever::TraceEvent>>> events =
        std::make_shared<Guarded<std::vector<HybridRetriever::TraceEvent>>>();
};

} // namespace vesk::retrieval::testing
