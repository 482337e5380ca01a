// Card scope metadata and retrieval scopes; the claim-conflict mark; the
// retention policy's normalised text, duplicate key and weekly rule.

#include "Memory/Knowledge/ClaimKey.h"
#include "Memory/Knowledge/MemoryRetentionPolicy.h"
#include "Memory/Knowledge/MemoryScope.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

kit::Card cardWithMeta(std::optional<std::string> meta) {
    kit::Card card;
    card.id = "c";
    card.body = "Body";
    card.meta = std::move(meta);
    return card;
}

std::string scoped(const std::string& scope) { return R"({"_vesk_memory_scope":)" + scope + "}"; }

TEST(MemoryScopeTest, ReadsTrimmedNamespaceAndLowerCasedCapabilities) {
    auto scope = MemoryScopeMetadata::recorded(scoped(R"({"namespace":"  Project.Apollo \n","capabilities":["Read","WRITE"]})"));
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->namespaceName, "Project.Apollo");
    EXPECT_EQ(scope->capabilities, (std::set<std::string>{"read", "write"}));

    const std::optional<std::string> absent[] = {
        std::nullopt, "not json", "[]", R"({"x":1})", scoped("1"), scoped(R"({"namespace":" \n"})"),
        scoped(R"({"namespace":4})"), scoped(R"({"capabilities":["a"]})")};
    for (const auto& meta : absent) EXPECT_FALSE(MemoryScopeMetadata::recorded(meta)) << meta.value_or("none");
    EXPECT_TRUE(MemoryScopeMetadata::recorded(scoped(R"({"namespace":"a","capabilities":["x",1]})"))
                    ->capabilities.empty());
}

TEST(MemoryScopeTest, EmbeddingKeepsOtherKeysSortedAndRoundTrips) {
    const MemoryScopeMetadata scope("writing/essays", {"Z", "a"});
    EXPECT_EQ(scope.embedded(R"({"z":1,"b":2})"),
              R"({"_vesk_memory_scope":{"capabilities":["a","z"],"namespace":"writing\/essays"},"b":2,"z":1})");
    EXPECT_EQ(scope.embedded("[1]"),
              R"({"_vesk_memory_scope":{"capabilities":["a","z"],"namespace":"writing\/essays"}})");
    EXPECT_EQ(MemoryScopeMetadata::recorded(scope.embedded("not json")), scope);
}

TEST(MemoryScopeTest, AdmissionByNamespaceAndCapability) {
    const auto plain = cardWithMeta(std::nullopt);
    const auto project = cardWithMeta(scoped(R"({"namespace":" PROJECT.apollo\n"})"));
    const auto bare = cardWithMeta(scoped(R"({"namespace":"project"})"));
    const auto plural = cardWithMeta(scoped(R"({"namespace":"projects.x"})"));
    const auto reader = cardWithMeta(scoped(R"({"namespace":"app.mail","capabilities":["read"]})"));
    const auto writer = cardWithMeta(scoped(R"({"namespace":"app.mail","capabilities":["write"]})"));
    const auto open = cardWithMeta(scoped(R"({"namespace":"app.mail"})"));

    EXPECT_TRUE(MemoryRetrievalScope::unrestricted().allows(plain));
    const MemoryRetrievalScope projects({"project.*"});
    EXPECT_FALSE(projects.allows(plain));
    EXPECT_TRUE(projects.allows(project));
    EXPECT_TRUE(MemoryRetrievalScope({"PROJECT.APOLLO"}).allows(project));
    EXPECT_FALSE(projects.allows(bare));
    EXPECT_FALSE(projects.allows(plural));
    EXPECT_FALSE(MemoryRetrievalScope({"*"}).allows(project));

    const MemoryRetrievalScope needsRead({"app.*"}, "READ");
    EXPECT_EQ(needsRead.requiredCapability, "read");
    EXPECT_TRUE(needsRead.allows(reader));
    EXPECT_TRUE(needsRead.allows(open));
    EXPECT_FALSE(needsRead.allows(writer));
    EXPECT_FALSE(MemoryRetrievalScope({"Personal.General"}).allows(plain)) << "exact membership for unscoped cards";

    for (auto intent : {TurnIntent::directAnswer, TurnIntent::screenAnswer, TurnIntent::conversationContinue,
                        TurnIntent::findSpecificPast, TurnIntent::topicOrEntity, TurnIntent::synthesize,
                        TurnIntent::compare, TurnIntent::timeBased, TurnIntent::priorConversation,
                        TurnIntent::draft, TurnIntent::macTask}) {
        EXPECT_TRUE(MemoryRetrievalScope::forIntent(intent).allows(plain));
    }
    EXPECT_EQ(MemoryRetrievalScope::forIntent(TurnIntent::draft).allowedNamespaces,
              (std::vector<std::string>{"personal.general", "project.*", "writing.*", "conversation.*"}));
    struct Plan {
        TurnIntent intent;
    };
    EXPECT_EQ(MemoryRetrievalScope::forPlan(Plan{TurnIntent::compare}), MemoryRetrievalScope::unrestricted());
    EXPECT_FALSE(MemoryRetrievalScope::forPlan(Plan{TurnIntent::macTask}).allows(
        cardWithMeta(scoped(R"({"namespace":"conversation.t1"})"))));
}

TEST(ClaimKeyTest, OnlyABooleanTrueMarksAConflict) {
    EXPECT_TRUE(ClaimKey::isUnresolvedConflict(R"({"unresolved_claim_conflict":true})"));
    for (const char* meta : {R"({"unresolved_claim_conflict":false})", R"({"unresolved_claim_conflict":"true"})",
                             R"({"unresolved_claim_conflict":1})", "[true]", "not json", "{}"}) {
        EXPECT_FALSE(ClaimKey::isUnresolvedConflict(std::string(meta))) << meta;
    }
    EXPECT_FALSE(ClaimKey::isUnresolvedConflict(std::nullopt));
}

TEST(MemoryRetentionPolicyTest, NormalizedKeepsInnerPunctuationAndSymbols) {
    EXPECT_EQ(MemoryRetentionPolicy::normalized("  Costs 3.5 E-mail at 10:30, wow 5!  (done) €"),
              "costs 3.5 e-mail at 10:30, wow 5! done €");
    EXPECT_EQ(MemoryRetentionPolicy::normalized("...\n"), "");
}

TEST(MemoryRetentionPolicyTest, DuplicateKeyIgnoresProvenanceAndRefusesOddMeta) {
    kit::Card card;
    card.type = kit::CardType::decision;
    card.body = "Ship it!";
    card.claimKey = "k";
    card.meta = R"({"_vesk_cloud_provenance":{"bundle_ids":[],"complete":true,"urls":[]},"b":"x/y"})";
    EXPECT_EQ(MemoryRetentionPolicy::duplicateKey(card), "decision\x1Fk\x1Fship it\x1F{\"b\":\"x\\/y\"}");
    card.meta = "{}";
    card.claimKey.reset();
    EXPECT_EQ(MemoryRetentionPolicy::duplicateKey(card), "decision\x1F\x1Fship it\x1F{}");
    for (const char* meta : {"[]", "{ }", "junk"}) {
        card.meta = meta;
        EXPECT_EQ(MemoryRetentionPolicy::duplicateKey(card), std::nullopt) << meta;
    }
    card.meta.reset();
    card.body = " -- ";
    EXPECT_EQ(MemoryRetentionPolicy::duplicateKey(card), std::nullopt);
}

TEST(MemoryRetentionPolicyTest, WeeklyRunIsDueAfterTheInterval) {
    const MemoryRetentionPolicy policy;
    const Date now = Date::fromUnixMillis(1'000'000'000'000);
    EXPECT_TRUE(policy.weeklyIsDue(std::nullopt, now));
    EXPECT_TRUE(policy.weeklyIsDue(1'000'000'000'000 - 604'800'000, now));
    EXPECT_FALSE(policy.weeklyIsDue(1'000'000'000'000 - 604'799'999, now));
}

} // namespace
} // namespace vesk::memory
