// The graph evidence walk over a fixture graph: hops, the order of edges and
// candidates, the paths they carry, and every cap; stale, superseded, weak,
// conflicted and unlisted edges.

#include "Memory/tests/CardTestSupport.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

constexpr std::int64_t kAt = 5000;

/// A candidate as ids: its card, its supporting cards, its path's entities.
struct Seen {
    std::string card;
    std::vector<std::string> supporting;
    std::vector<std::string> entities;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    out << s.card << " [";
    for (const auto& id : s.supporting) out << id << ' ';
    out << "] (";
    for (const auto& id : s.entities) out << id << ' ';
    return out << ")";
}

class GraphEvidenceTest : public StoreTest {
protected:
    void node(const std::string& id) { seed<Entity>({entity(id, "Name " + id)}); }
    /// A card, linked to `entity` when one is given.
    void note(const std::string& id, std::int64_t occurredAt = 100, const std::string& entity = "",
              std::optional<std::string> meta = std::nullopt) {
        Card c = card(id, occurredAt);
        c.meta = std::move(meta);
        seed<Card>({c});
        if (!entity.empty()) execute("INSERT INTO card_entities (card_id, entity_id) VALUES (?, ?)", {id, entity});
    }
    void link(const std::string& id, const std::string& src, const std::string& dst, double confidence,
              const std::string& card, std::string rel = "works_on", std::int64_t observedAt = 1,
              std::optional<std::int64_t> validTo = std::nullopt, std::optional<std::int64_t> validFrom = std::nullopt) {
        if (!store->card(card)) note(card);
        seed<Edge>({Edge{id, src, std::move(rel), dst, validFrom, validTo, observedAt, confidence, card}});
    }
    std::vector<Seen> walk(const std::vector<std::string>& start, int hops,
                           const EntityGraphStore::CardPredicate& allows = [](const Card&) { return true; }) {
        std::vector<Seen> out;
        for (const auto& c : store->graphEvidence(start, kAt, hops, allows)) {
            Seen s{c.card.id, {}, {}};
            for (const auto& card : c.supportingCards) s.supporting.push_back(card.id);
            for (const auto& e : c.entities) s.entities.push_back(e.id);
            out.push_back(std::move(s));
        }
        return out;
    }
};

TEST_F(GraphEvidenceTest, WalksHopByHopWithPathsAndNewestCards) {
    for (const char* id : {"A", "B", "C", "D"}) node(id);
    link("ab", "A", "B", 0.9, "cAB", "Reports-To ");
    link("bc", "B", "C", 0.95, "cBC", "part_of");
    link("cd", "C", "D", 1.0, "cCD", "client_of");
    for (int i = 1; i <= 4; ++i) note("b" + std::to_string(i), 100 + i, "B");
    note("c1", 100, "C");

    const std::vector<Seen> oneHop{{"cAB", {}, {"A", "B"}},
                                   {"b4", {"cAB"}, {"A", "B"}},
                                   {"b3", {"cAB"}, {"A", "B"}},
                                   {"b2", {"cAB"}, {"A", "B"}}};
    EXPECT_EQ(walk({"A"}, 1), oneHop);

    std::vector<Seen> threeHops = oneHop;
    threeHops.push_back({"cBC", {"cAB"}, {"A", "B", "C"}});
    threeHops.push_back({"c1", {"cAB", "cBC"}, {"A", "B", "C"}});
    threeHops.push_back({"cCD", {"cAB", "cBC"}, {"A", "B", "C", "D"}});
    EXPECT_EQ(walk({"A"}, 3), threeHops);
    EXPECT_EQ(walk({"A"}, 7), threeHops);
    EXPECT_TRUE(walk({"A"}, 0).empty());
    EXPECT_TRUE(walk({"A"}, -2).empty());

    auto rejectB3 = [](const Card& c) { return c.id != "b3"; };
    EXPECT_EQ(walk({"A"}, 1, rejectB3),
              (std::vector<Seen>{{"cAB", {}, {"A", "B"}}, {"b4", {"cAB"}, {"A", "B"}}, {"b2", {"cAB"}, {"A", "B"}}}));
}

TEST_F(GraphEvidenceTest, SkipsEdgesThatDoNotHoldOrMayNotBeUsed) {
    for (const char* id : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) node(id);
    execute("UPDATE entities SET deleted_at = 1 WHERE id = 'I'");
    link("ended", "A", "B", 0.9, "c-ended", "works_on", 1, kAt);
    link("later", "A", "C", 0.9, "c-later", "works_on", 1, std::nullopt, kAt + 1);
    link("weak", "A", "D", 0.79, "c-weak");
    link("loop", "A", "A", 0.9, "c-loop");
    link("mention", "A", "E", 0.9, "c-mention", "mentions");
    note("c-conflict", 1, "", R"({"unresolved_claim_conflict":true})");
    link("conflict", "A", "F", 0.9, "c-conflict");
    note("c-false", 1, "", R"({"unresolved_claim_conflict":"true"})");
    link("false-mark", "A", "G", 0.9, "c-false");
    link("superseded", "A", "H", 0.9, "c-superseded");
    execute("UPDATE cards SET superseded_by = 'x' WHERE id = 'c-superseded'");
    link("deleted-far", "A", "I", 0.9, "c-far");
    EXPECT_EQ(walk({"A"}, 3), (std::vector<Seen>{{"c-false", {}, {"A", "G"}}}));
}

TEST_F(GraphEvidenceTest, SeedsAtMostFourDistinctLiveStarts) {
    for (const char* id : {"S1", "S2", "S3", "S4", "S5", "S6", "gone"}) node(id);
    execute("UPDATE entities SET deleted_at = 1 WHERE id = 'gone'");
    link("e5", "S1", "S5", 0.9, "c15");
    link("e6", "S6", "S2", 0.9, "c62");
    const auto seen = walk({"S1", "S1", "gone", "missing", "S5", "S6"}, 1);
    EXPECT_EQ(seen, (std::vector<Seen>{{"c15", {}, {"S1", "S5"}}}));
    EXPECT_TRUE(walk({"gone", "missing"}, 3).empty());
}

TEST_F(GraphEvidenceTest, TakesTheEightStrongestEdgesOfAnEntity) {
    node("hub");
    for (int i = 0; i < 10; ++i) {
        const std::string id = "n" + std::to_string(i);
        node(id);
        link("edge" + std::to_string(i), "hub", id, 0.8 + i * 0.01, "c" + std::to_string(i), "works_on", i);
    }
    const auto seen = walk({"hub"}, 1);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen.front().card, "c9");
    EXPECT_EQ(seen.back().card, "c2");
}

TEST_F(GraphEvidenceTest, VisitedCapRowBudgetAndSharedCards) {
    node("hub");
    for (int i = 0; i < 8; ++i) {
        const std::string n = "n" + std::to_string(i);
        const std::string m = "m" + std::to_string(i);
        node(n);
        node(m);
        link("edge" + std::to_string(i), "hub", n, 1.0, "c" + std::to_string(i), "works_on", 100 - i);
        link("far" + std::to_string(i), n, m, 1.0, "d" + std::to_string(i));
        note("note-" + m, 100, m);
    }
    // The hub's card also evidences an edge from n0 to m1: taken once, on its
    // first path, while the edge still reaches m1.
    link("again", "n0", "m1", 0.9, "c0");

    const auto seen = walk({"hub"}, 2);
    std::vector<std::string> cards;
    for (const auto& s : seen) cards.push_back(s.card);
    // The hub and n0..n7 make 9 visited entities; m0, m1 and m2 fill the set to
    // 12, so m3 and later give their edge cards but no newest cards. The 24th
    // row is the hub edge of n7, so d7 is never fetched.
    EXPECT_EQ(cards, (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "d0", "note-m0",
                                               "note-m1", "d1", "d2", "note-m2", "d3", "d4", "d5", "d6"}));
    EXPECT_EQ(seen[0], (Seen{"c0", {}, {"hub", "n0"}}));
    EXPECT_EQ(seen[8], (Seen{"d0", {"c0"}, {"hub", "n0", "m0"}}));
    EXPECT_EQ(seen[10], (Seen{"note-m1", {"c0", "c0"}, {"hub", "n0", "m1"}}));
}

TEST_F(GraphEvidenceTest, StopsAtTwentyFourCandidates) {
    node("A");
    for (int i = 0; i < 8; ++i) {
        const std::string id = "n" + std::to_string(i);
        node(id);
        link("edge" + std::to_string(i), "A", id, 1.0, "c" + std::to_string(i), "works_on", 100 - i);
        for (int k = 0; k < 3; ++k) note(id + "-" + std::to_string(k), 10 + k, id);
    }
    const auto seen = walk({"A"}, 3);
    ASSERT_EQ(seen.size(), 24u);
    EXPECT_EQ(seen.back().card, "n5-0");
}

} // namespace
} // namespace vesk::memory
