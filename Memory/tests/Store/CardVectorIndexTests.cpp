// The in-memory card vectors behind vector search: its answers equal a full
// SQL scan of the table (same hits, order, ties and similarities) while the
// table changes under it.

#include "Memory/tests/CardTestSupport.h"

#include "Memory/Knowledge/VectorCoding.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

class CardVectorIndexTest : public StoreTest {
protected:
    /// The answer of a scan of every stored vector through SQL, scored with
    /// the shared similarity: what vector search returned before the index.
    std::vector<CardVectorHit> scan(const std::vector<float>& query, int limit, const std::optional<ClosedRange>& range,
                                    const std::optional<std::vector<CardType>>& types) {
        std::string sql =
            "SELECT card_vectors.card_id, card_vectors.embedding FROM card_vectors JOIN cards ON cards.id = "
            "card_vectors.card_id WHERE cards.deleted_at IS NULL AND cards.superseded_by IS NULL AND " +
            SQLiteMemoryStore::currentCardEvidenceSQL(testing::kNow);
        StatementArguments arguments;
        if (range) {
            sql += " AND cards.occurred_at BETWEEN ? AND ?";
            arguments.emplace_back(range->lowerBound);
            arguments.emplace_back(range->upperBound);
        }
        if (types && !types->empty()) {
            sql += " AND cards.type IN (?)";
            arguments.emplace_back(std::string(toString(types->front())));
        }
        VectorTopK top(limit);
        pool->read([&](Database& db) {
            db.forEachRow(sql, arguments, [&](const Row& row) {
                const auto blob = row.value(1);
                if (!blob.blob() || blob.blob()->size() != query.size() * 4) return;
                top.insert(*row.optionalTextAt(0),
                           VectorCoding::cosineSimilarity(query, VectorCoding::decode(*blob.blob())));
            });
        });
        std::vector<CardVectorHit> hits;
        for (auto& hit : top.sorted()) hits.push_back(CardVectorHit{hit.id, hit.similarity});
        return hits;
    }

    static std::vector<std::pair<std::string, double>> pairs(const std::vector<CardVectorHit>& hits) {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& hit : hits) out.emplace_back(hit.cardId, hit.similarity);
        return out;
    }

    /// Every query against every filter and limit gives the scan's answer.
    void expectSameAsScan(const std::vector<std::vector<float>>& queries, const std::string& when) {
        const std::vector<std::optional<ClosedRange>> ranges{std::nullopt, ClosedRange{1100, 1400}};
        const std::vector<std::optional<std::vector<CardType>>> typeSets{std::nullopt,
                                                                        std::vector<CardType>{CardType::task}};
        for (std::size_t q = 0; q < queries.size(); ++q) {
            for (int limit : {1, 3, 10, 1000}) {
                for (const auto& range : ranges) {
                    for (const auto& types : typeSets) {
                        SCOPED_TRACE(when + ": query " + std::to_string(q) + ", limit " + std::to_string(limit) +
                                     (range ? ", range" : "") + (types ? ", tasks" : ""));
                        EXPECT_EQ(pairs(store->searchCardsByVector(queries[q], limit, range, types)),
                                  pairs(scan(queries[q], limit, range, types)));
                    }
                }
            }
        }
    }
};

TEST_F(CardVectorIndexTest, AnswersEqualTheFullScanThroughTiesHiddenCardsMixedLengthsAndChanges) {
    // 300 cards with vectors of 8 small integers, so many similarities tie
    // exactly (equal and proportional vectors), a few of other lengths, odd
    // vectors (zero, huge, not finite), and hidden cards of every kind.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> element(-2, 2);
    std::vector<Card> cards;
    for (int i = 0; i < 300; ++i) {
        Card c = card("c" + std::to_string(1000 + (i * 7919) % 1000), 1000 + i * 2);
        if (i % 5 == 0) c.type = CardType::task;
        if (i % 17 == 0) c.supersededBy = "c1000";
        if (i % 19 == 0) c.deletedAt = 5;
        if (i % 23 == 0) c.meta = R"({"_vesk_identity_invalidated":true})";
        cards.push_back(c);
    }
    seed<Card>(cards);
    std::vector<std::vector<float>> stored;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        std::vector<float> v(8);
        if (i % 3 == 0 && i > 0) {
            v = stored[i / 3];  // the same vector as an earlier card
            if (i % 2 == 0) {
                for (auto& x : v) x *= 2;  // or twice it
            }
        } else {
            for (auto& x : v) x = static_cast<float>(element(rng));
        }
        if (i % 41 == 0) v.resize(5);
        if (i == 7) v.assign(8, 0);
        if (i == 11) v.assign(8, 1e30f);
        if (i == 13) v[2] = std::numeric_limits<float>::infinity();
        if (i == 29) v.assign(8, 1e-25f);
        stored.push_back(v);
        store->storeCardEmbedding(cards[i].id, v);
    }
    const std::vector<std::vector<float>> queries{
        {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, -1, 2, 0, 0, -2, 1}, {0.3f, -0.7f, 0.1f, 0, 2, 1, 1, -1}, {1, 1, 1, 1, 1}};
    expectSameAsScan(queries, "fresh");

    // Writes between searches: replaced and removed vectors, deleted and
    // superseded cards, new cards with vectors.
    store->storeCardEmbedding(cards[1].id, {1, 0, 0, 0, 0, 0, 0, 0});
    store->storeCardEmbedding(cards[2].id, {1, 0, 0});
    store->deleteCard(cards[4].id);
    execute("DELETE FROM card_vectors WHERE card_id = ?", {cards[8].id});
    execute("UPDATE cards SET superseded_by = 'c1000' WHERE id = ?", {cards[10].id});
    Card added = card("c0500", 1200);
    store->insertCardAtomically(added, {}, {}, {2, 0, 0, 0, 0, 0, 0, 0});
    expectSameAsScan(queries, "after writes");

    // The last vector removed and a vector of the same card written again.
    const std::string lastID = *text("SELECT card_id FROM card_vectors ORDER BY rowid DESC LIMIT 1");
    execute("DELETE FROM card_vectors WHERE card_id = ?", {lastID});
    store->storeCardEmbedding(lastID, {-1, 0, 0, 0, 0, 0, 0, 0});
    expectSameAsScan(queries, "after rewriting the last vector");
}

TEST_F(CardVectorIndexTest, AManyRowChangeAndAnEmptiedTableAreFollowed) {
    seed<Card>({card("a"), card("b")});
    store->storeCardEmbedding("a", {1, 0});
    ASSERT_EQ(store->searchCardsByVector({1, 0}, 5, std::nullopt, std::nullopt).size(), 1u);

    std::vector<Card> many;
    for (int i = 0; i < 600; ++i) many.push_back(card("m" + std::to_string(i)));
    seed<Card>(many);
    pool->write([&](Database& db) {
        for (int i = 0; i < 600; ++i) {
            db.execute("INSERT INTO card_vectors (card_id, embedding, dims) VALUES (?, ?, 2)",
                       {"m" + std::to_string(i), VectorCoding::encode({1, static_cast<float>(i)})});
        }
    });
    EXPECT_EQ(pairs(store->searchCardsByVector({0, 1}, 4, std::nullopt, std::nullopt)),
              pairs(scan({0, 1}, 4, std::nullopt, std::nullopt)));

    execute("DELETE FROM card_vectors");
    EXPECT_TRUE(store->searchCardsByVector({0, 1}, 4, std::nullopt, std::nullopt).empty());
}

TEST_F(CardVectorIndexTest, ConcurrentSearchesOfALargeBlockScoredInPartsEqualTheScanWhileOtherVectorsChange) {
    // Enough 512-element vectors to be scored on several threads, with
    // repeated vectors (exact ties) and hidden cards; searches run from
    // several threads while another writes vectors of another length.
    constexpr int kCards = 4200;
    std::mt19937 rng(9);
    std::normal_distribution<float> gaussian;
    std::vector<Card> cards;
    for (int i = 0; i < kCards; ++i) {
        Card c = card("v" + std::to_string(i), 1000 + i);
        if (i % 9 == 0) c.type = CardType::task;
        if (i % 31 == 0) c.deletedAt = 5;
        cards.push_back(c);
    }
    for (int i = 0; i < 10; ++i) cards.push_back(card("other" + std::to_string(i)));
    seed<Card>(cards);
    std::vector<float> previous(512);
    pool->write([&](Database& db) {
        for (int i = 0; i < kCards; ++i) {
            std::vector<float> v(512);
            if (i % 50 == 1) {
                v = previous;
            } else {
                for (auto& x : v) x = gaussian(rng);
            }
            previous = v;
            db.execute("INSERT INTO card_vectors (card_id, embedding, dims) VALUES (?, ?, 512)",
                       {cards[i].id, VectorCoding::encode(v)});
        }
    });
    std::vector<std::vector<float>> queries(3, std::vector<float>(512));
    for (auto& q : queries) {
        for (auto& x : q) x = gaussian(rng);
    }
    queries[2] = previous;  // ties with its twin at the top
    struct Case {
        int limit;
        std::optional<ClosedRange> range;
        std::optional<std::vector<CardType>> types;
    };
    const std::vector<Case> cases{{1, std::nullopt, std::nullopt},
                                  {10, std::nullopt, std::nullopt},
                                  {50, ClosedRange{2000, 3500}, std::nullopt},
                                  {5, std::nullopt, std::vector<CardType>{CardType::task}}};
    std::vector<std::vector<std::pair<std::string, double>>> expected;
    for (const auto& q : queries) {
        for (const auto& c : cases) expected.push_back(pairs(scan(q, c.limit, c.range, c.types)));
    }

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int round = 0; writing; ++round) {
            store->storeCardEmbedding("other" + std::to_string(round % 10), {1, float(round), 0});
        }
    });
    std::vector<std::thread> searchers;
    for (int t = 0; t < 3; ++t) {
        searchers.emplace_back([&, t] {
            for (std::size_t q = 0; q < queries.size(); ++q) {
                for (std::size_t k = 0; k < cases.size(); ++k) {
                    const auto& c = cases[(k + t) % cases.size()];
                    EXPECT_EQ(pairs(store->searchCardsByVector(queries[q], c.limit, c.range, c.types)),
                              expected[q * cases.size() + (k + t) % cases.size()]);
                }
            }
        });
    }
    for (auto& searcher : searchers) searcher.join();
    writing = false;
    writer.join();
}

} // namespace
} // namespace vesk::memory
