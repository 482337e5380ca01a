// The row pass over a fixture store: card pruning and the cap, card and fact
// merging, the fact cap and the orphan rules.

#include "Memory/tests/Cleanup/CleanupTestSupport.h"

#include "Base/Json/Reader.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace vesk::memory::testing {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t kYearAgo = kNow - 365 * kDay;

std::string provenanceMeta(const std::string& bundleId) {
    return R"({"_vesk_cloud_provenance":{"bundle_ids":[")" + bundleId + R"("],"complete":true,"urls":[]}})";
}

std::string lineageMeta(const std::vector<std::string>& ids) {
    json::Value meta = json::Value::object();
    meta["rollup_source_ids"] = ids;
    return meta.dump();
}

class RowPassTest : public CleanupTest {
protected:
    MemoryCleanupService::Report run(bool full, MemoryRetentionPolicy policy = {}) {
        return service(policy).cleanup(full, clock->now());
    }
    std::vector<std::string> lineage(const std::string& id) {
        const auto meta = text("SELECT meta FROM cards WHERE id = ?", {id});
        return json::parse(*meta).at("rollup_source_ids").get<std::vector<std::string>>();
    }
};

// ---- pruning -------------------------------------------------------------------

TEST_F(RowPassTest, PruningTakesSupersededCardsOnEveryRunAndStaleOnesOnFullRunsOnly) {
    addCard({.id = "current"});
    addCard({.id = "superseded", .supersededBy = "current"});
    addCard({.id = "pinned-superseded", .pinned = true, .supersededBy = "current"});
    addCard({.id = "marked", .importance = 0.01, .supersededBy = "current", .deletedAt = kNow - kDay,
             .createdAt = kYearAgo});
    addCard({.id = "stale", .importance = 0.05, .createdAt = kYearAgo});
    addCard({.id = "recently-used", .importance = 0.05, .createdAt = kYearAgo, .lastUsedAt = kNow - 10 * kDay});
    addCard({.id = "young", .importance = 0.05, .createdAt = kNow - 10 * kDay});
    addCard({.id = "important", .importance = 0.1, .createdAt = kYearAgo});
    // A pinned reflection protects its lineage at any depth.
    addCard({.id = "pinned-rollup", .type = "reflection", .pinned = true, .meta = lineageMeta({"lineage"})});
    addCard({.id = "lineage", .type = "reflection", .importance = 0.05, .meta = lineageMeta({"deep"}),
             .createdAt = kYearAgo});
    addCard({.id = "deep", .importance = 0.05, .createdAt = kYearAgo});

    auto report = run(false);
    EXPECT_EQ(report.deletedCards, 1);
    EXPECT_FALSE(cardExists("superseded"));
    EXPECT_TRUE(cardExists("stale"));
    EXPECT_TRUE(cardExists("pinned-superseded"));
    EXPECT_TRUE(cardExists("marked"));

    report = run(true);
    EXPECT_EQ(report.deletedCards, 1);
    EXPECT_FALSE(cardExists("stale"));
    for (const char* id : {"current", "pinned-superseded", "marked", "recently-used", "young", "important",
                           "pinned-rollup", "lineage", "deep"}) {
        EXPECT_TRUE(cardExists(id)) << id;
    }
}

TEST_F(RowPassTest, ANullInAProtectedLineageListProtectsNothingElse) {
    addCard({.id = "current"});
    addCard({.id = "superseded", .supersededBy = "current"});
    addCard({.id = "pinned-rollup", .type = "reflection", .pinned = true,
             .meta = R"({"rollup_source_ids":[null,"kept"]})"});
    addCard({.id = "kept", .supersededBy = "current"});

    EXPECT_EQ(run(false).deletedCards, 1);
    EXPECT_FALSE(cardExists("superseded"));
    EXPECT_TRUE(cardExists("kept"));
}

TEST_F(RowPassTest, PruningASourceCardKeepsTheRollupsBuiltOnIt) {
    addCard({.id = "source", .importance = 0.05, .createdAt = kYearAgo});
    addCard({.id = "other"});
    addCard({.id = "day", .type = "daily_summary", .importance = 0.9,
             .meta = R"({"day":"2022-11-01","rollup_source_ids":["other","source"]})"});
    addCard({.id = "month", .type = "reflection", .importance = 0.9, .meta = lineageMeta({"day"})});
    addFact({.id = "drawn", .fact = "Likes tea", .sourceCard = "source"});

    const auto report = run(true);
    EXPECT_EQ(report.deletedCards, 1);
    EXPECT_EQ(report.deletedFacts, 1);
    EXPECT_FALSE(cardExists("source"));
    EXPECT_THAT(lineage("day"), ElementsAre("other"));
    EXPECT_THAT(lineage("month"), ElementsAre("day"));
    EXPECT_EQ(text("SELECT json_extract(meta, '$.day') FROM cards WHERE id = 'day'"), "2022-11-01");
}

TEST_F(RowPassTest, CapPassRemovesUnprotectedCardsAboveTheCapAndStopsWhenOnlyProtectedRemain) {
    for (const char* id : {"p1", "p2", "p3"}) addCard({.id = id, .pinned = true});
    addCard({.id = "user", .source = "user_explicit"});
    addCard({.id = "weak", .importance = 0.2});
    addCard({.id = "strong", .importance = 0.9});
    addCard({.id = "edited", .meta = R"({"userEdited":true})"});

    MemoryRetentionPolicy roomy;
    roomy.maxActiveCards = 7;
    EXPECT_EQ(run(false, roomy).deletedCards, 0);

    MemoryRetentionPolicy tight;
    tight.maxActiveCards = 2;
    tight.batchSize = 1;
    EXPECT_EQ(run(false, tight).deletedCards, 2);
    EXPECT_FALSE(cardExists("weak"));
    EXPECT_FALSE(cardExists("strong"));
    EXPECT_EQ(count("SELECT count(*) FROM cards"), 5);
}

// ---- card merging ----------------------------------------------------------------

TEST_F(RowPassTest, RepeatedCardsFoldIntoTheSurvivorWithLinksUsageLineageAndProvenance) {
    const std::string body = "Agenda and follow-ups";
    addCard({.id = "a", .title = "Weekly sync with Ana", .body = body, .importance = 0.6,
             .meta = provenanceMeta("com.a"), .useCount = 3});
    addCard({.id = "b", .title = "Weekly sync notes with Ana", .body = body, .meta = provenanceMeta("com.b"),
             .lastUsedAt = 1700, .useCount = 4});
    addCard({.id = "d", .title = "Weekly sync notes with Ana today", .body = body, .importance = 0.4});
    addCard({.id = "other-type", .type = "task", .title = "Weekly sync with Ana", .body = body});
    addCard({.id = "r", .type = "reflection", .title = "November", .body = "Month",
             .meta = lineageMeta({"b", "x", "a"})});
    addEntity("ana");
    execute("INSERT INTO card_entities VALUES ('b', 'ana')");
    addEdge("edge", "ana", "ana", "b");
    addFact({.id = "fact", .fact = "Meets Ana weekly", .sourceCard = "b"});
    markWeeklyRunDone();

    const auto report = run(true);
    EXPECT_EQ(report.mergedCards, 1);
    EXPECT_FALSE(cardExists("b"));
    EXPECT_TRUE(cardExists("d"));
    EXPECT_TRUE(cardExists("other-type"));
    EXPECT_EQ(count("SELECT use_count FROM cards WHERE id = 'a'"), 7);
    EXPECT_EQ(count("SELECT last_used_at FROM cards WHERE id = 'a'"), 1700);
    EXPECT_THAT(lineage("r"), ElementsAre("a", "x"));
    EXPECT_EQ(count("SELECT count(*) FROM card_entities WHERE card_id = 'a' AND entity_id = 'ana'"), 1);
    EXPECT_EQ(text("SELECT source_card FROM edges WHERE id = 'edge'"), "a");
    EXPECT_EQ(text("SELECT source_card FROM profile_facts WHERE id = 'fact'"), "a");
    const auto provenance =
        kit::CloudContentProvenance::recorded(text("SELECT meta FROM cards WHERE id = 'a'"));
    ASSERT_TRUE(provenance);
    EXPECT_THAT(provenance->bundleIds, ElementsAre("com.a", "com.b"));
    EXPECT_TRUE(provenance->complete);
}

TEST_F(RowPassTest, AChainOfRepeatsIsAbsorbedByTheFirstAndCardsCloseOnlyToAnAbsorbedOneStay) {
    addCard({.id = "a", .title = "Weekly sync with Ana", .importance = 0.9, .useCount = 1});
    addCard({.id = "b", .title = "Weekly sync notes with Ana", .importance = 0.8, .useCount = 2});
    addCard({.id = "c", .title = "Weekly sync with Ana", .importance = 0.7, .useCount = 3});
    addCard({.id = "e", .title = "Weekly sync notes with Ana today", .importance = 0.6});
    addCard({.id = "scope-x", .title = "Same", .body = "Scoped", .meta = R"({"_vesk_memory_scope":{"namespace":"x"}})"});
    addCard({.id = "scope-y", .title = "Same", .body = "Scoped", .meta = R"({"_vesk_memory_scope":{"namespace":"y"}})"});
    EXPECT_EQ(run(true).mergedCards, 2);
    EXPECT_EQ(count("SELECT use_count FROM cards WHERE id = 'a'"), 6);
    EXPECT_TRUE(cardExists("e"));
    EXPECT_TRUE(cardExists("scope-x"));
    EXPECT_TRUE(cardExists("scope-y"));
}

TEST_F(RowPassTest, MergingRunsOnFullRunsOnlyAndNeverAbsorbsAProtectedCard) {
    addCard({.id = "plain", .title = "Same", .importance = 0.9});
    addCard({.id = "pinned", .title = "Same", .importance = 0.1, .pinned = true});
    EXPECT_EQ(run(false).mergedCards, 0);
    EXPECT_EQ(run(true).mergedCards, 1);
    EXPECT_TRUE(cardExists("pinned"));
    EXPECT_FALSE(cardExists("plain"));
}

// ---- facts -----------------------------------------------------------------------

TEST_F(RowPassTest, RepeatedFactsMergeIntoTheLaterUpdatedOneWithUsageAndConfirmations) {
    addCard({.id = "card"});
    addFact({.id = "f1", .fact = "Prefers dark mode.", .sourceCard = "card", .updatedAt = 2000, .useCount = 2,
             .lastUsedAt = 1000, .evidenceCount = 3});
    addFact({.id = "f2", .fact = "prefers dark mode", .sourceCard = "card", .updatedAt = 1000, .useCount = 5,
             .evidenceCount = 4});
    addFact({.id = "goal", .fact = "Prefers dark mode", .category = "goal", .sourceCard = "card"});
    addFact({.id = "ended", .fact = "prefers dark mode", .sourceCard = "card", .validTo = kNow - 1});
    execute("INSERT INTO profile_confirmations (id, fact_id, proposed_fact, created_at) VALUES ('q', 'f2', 'x', 1)");
    execute("INSERT INTO profile_snapshots VALUES ('s', 1, 'profile')");

    const auto report = run(true);
    EXPECT_EQ(report.mergedFacts, 1);
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts WHERE id = 'f2'"), 0);
    EXPECT_EQ(count("SELECT use_count FROM profile_facts WHERE id = 'f1'"), 7);
    EXPECT_EQ(count("SELECT evidence_count FROM profile_facts WHERE id = 'f1'"), 4);
    EXPECT_EQ(count("SELECT last_used_at FROM profile_facts WHERE id = 'f1'"), 1000);
    EXPECT_EQ(text("SELECT fact_id FROM profile_confirmations WHERE id = 'q'"), "f1");
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts WHERE id IN ('goal', 'ended')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM profile_snapshots"), 0);
}

TEST_F(RowPassTest, FactsFromDifferentCardsMergeOnlyWithEqualProvenanceAndScope) {
    addCard({.id = "tea-1", .meta = provenanceMeta("com.notes")});
    addCard({.id = "tea-2", .title = "Other", .meta = provenanceMeta("com.notes")});
    addCard({.id = "coffee-x", .meta = R"({"_vesk_memory_scope":{"namespace":"x"}})"});
    addCard({.id = "coffee-y", .title = "Other", .meta = R"({"_vesk_memory_scope":{"namespace":"y"}})"});
    addCard({.id = "gone", .title = "Gone", .meta = provenanceMeta("com.notes"), .deletedAt = 5});
    addFact({.id = "t1", .fact = "Likes tea", .weight = 0.6, .sourceCard = "tea-1"});
    addFact({.id = "t2", .fact = "likes tea", .sourceCard = "tea-2"});
    addFact({.id = "t3", .fact = "likes tea", .weight = 0.4, .sourceCard = "gone"});
    addFact({.id = "c1", .fact = "Likes coffee", .sourceCard = "coffee-x"});
    addFact({.id = "c2", .fact = "Likes coffee", .sourceCard = "coffee-y"});
    addFact({.id = "mine", .fact = "likes coffee", .weight = 0.1, .userEdited = true});
    addFact({.id = "stated", .fact = "Likes coffee!", .weight = 0.1, .origin = "user_stated"});

    EXPECT_EQ(run(true).mergedFacts, 1);
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts WHERE id = 't2'"), 0);
    // A deleted source card has no provenance; different scopes never merge;
    // facts the user stated or edited are never absorbed.
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts WHERE id IN ('t1','t3','c1','c2','mine','stated')"), 6);
}

TEST_F(RowPassTest, FactCapRemovesTheLightestUnprotectedLiveFactsAboveTheCap) {
    for (int i = 0; i < 160; ++i) {
        addFact({.id = fmt::format("f{:03d}", i), .fact = fmt::format("Fact {}", i), .weight = 0.3 + i / 1000.0,
                 .userEdited = i < 5});
    }
    addFact({.id = "ends-later", .fact = "Ends later", .weight = 0.9, .validTo = kNow + kDay});
    addFact({.id = "ended", .fact = "Ended", .weight = 0.0, .validTo = kNow - kDay});
    execute("INSERT INTO profile_confirmations (id, fact_id, proposed_fact, created_at) VALUES ('q', 'f005', 'x', 1)");
    execute("INSERT INTO profile_snapshots VALUES ('s', 1, 'profile')");

    // 161 live facts over a cap of 150: the 11 lightest unprotected go.
    EXPECT_EQ(run(false).deletedFacts, 11);
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts WHERE id BETWEEN 'f005' AND 'f015'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts WHERE id BETWEEN 'f000' AND 'f004'"), 5);
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts WHERE id IN ('ends-later', 'ended')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM profile_confirmations"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM profile_snapshots"), 0);

    execute("INSERT INTO profile_snapshots VALUES ('s2', 2, 'profile')");
    EXPECT_EQ(run(false).deletedFacts, 0);
    EXPECT_EQ(count("SELECT count(*) FROM profile_snapshots"), 1);
}

TEST_F(RowPassTest, FactCapRemovesEveryUnprotectedFactWhenProtectedOnesAloneExceedIt) {
    addFact({.id = "mine", .fact = "Mine", .userEdited = true});
    addFact({.id = "said", .fact = "Said", .origin = "user_stated"});
    addFact({.id = "learnt", .fact = "Learnt"});
    MemoryRetentionPolicy policy;
    policy.maxProfileFacts = 1;
    policy.batchSize = 0;
    EXPECT_EQ(run(false, policy).deletedFacts, 1);
    EXPECT_EQ(count("SELECT count(*) FROM profile_facts"), 2);
}

// ---- orphans ---------------------------------------------------------------------

TEST_F(RowPassTest, OrphanRulesRemoveDanglingRowsInBatches) {
    addEntity("e1");
    addEntity("e2");
    addCard({.id = "card"});
    addCard({.id = "marked", .deletedAt = 5});
    for (int i = 0; i < 70; ++i) addEdge(fmt::format("orphan{}", i), "e1", "missing");
    addEdge("plain", "e1", "e2");
    addEdge("from-marked", "e1", "e2", "marked");
    addEdge("from-removed", "e2", "e1", "removed-card");
    execute("INSERT INTO task_title_claims (title_key, card_id, claimed_at) VALUES ('t1', 'card', 1), ('t2', 'gone', 1)");
    execute("INSERT INTO derived_card_identities (identity, card_id, claimed_at) VALUES ('i1', 'gone', 1)");
    execute("INSERT INTO profile_confirmations (id, fact_id, proposed_fact, created_at) VALUES ('q', 'no-fact', 'x', 1)");

    MemoryRetentionPolicy policy;
    policy.maxActiveCards = 10;
    EXPECT_EQ(run(false, policy).removedOrphans, 74);
    EXPECT_EQ(count("SELECT count(*) FROM edges"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM edges WHERE id IN ('plain', 'from-marked')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM task_title_claims"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM derived_card_identities"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM profile_confirmations"), 0);
}

TEST_F(RowPassTest, UnlinkedEntitiesGoOnFullRunsOnlyOneRowPerBatchAtBatchSizeZero) {
    addEntity("lonely");
    addEntity("other");
    addEntity("linked");
    addCard({.id = "card"});
    execute("INSERT INTO card_entities VALUES ('card', 'linked')");
    MemoryRetentionPolicy policy;
    policy.batchSize = 0;
    EXPECT_EQ(run(false, policy).removedOrphans, 0);
    EXPECT_EQ(run(true, policy).removedOrphans, 2);
    EXPECT_EQ(count("SELECT count(*) FROM entities"), 1);
}

TEST_F(RowPassTest, AnEmptyDatabaseChangesNothing) {
    EXPECT_EQ(run(true), MemoryCleanupService::Report());
}

} // namespace
} // namespace vesk::memory::testing
