#include "ContextConnector/Router/ConnectorVisibilityPolicy.h"
#include "ContextConnector/tests/Router/RouterTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::connector {
namespace {

using kit::CardSource;
using kit::CloudContentPolicy;
using testing::kBlockedApp;
using testing::kOpenApp;
using testing::provenanceMeta;

class VisibilityTest : public testing::RouterTest {
protected:
    ConnectorVisibilityPolicy visibility() const { return ConnectorVisibilityPolicy(store); }
    const CloudContentPolicy empty;
    const CloudContentPolicy blocking{{std::string(kBlockedApp)}, {}};
};

TEST_F(VisibilityTest, CardRuleUnderEmptyAndBlockingPolicies) {
    const std::string legacyBlocked = R"({"app":"com.secret.app"})";
    const std::string legacyOpen = R"({"app":"com.open.app"})";
    struct Case {
        std::string what;
        std::optional<std::string> meta;
        CardSource source;
        bool underEmpty;
        bool underBlocking;
    };
    const Case cases[] = {
        {"recorded open", provenanceMeta(kOpenApp), CardSource::distiller, true, true},
        {"recorded blocked", provenanceMeta(kBlockedApp), CardSource::userExplicit, true, false},
        // A recorded provenance wins over the legacy hint beside it.
        {"recorded open, legacy blocked",
         R"({"app":"com.secret.app","_vesk_cloud_provenance":{"bundle_ids":["com.open.app"],"complete":true,"urls":[]}})",
         CardSource::agent, true, true},
        {"recorded but incomplete",
         R"({"_vesk_cloud_provenance":{"bundle_ids":["com.open.app"],"complete":false,"urls":[]}})",
         CardSource::distiller, true, false},
        {"distilled, no provenance", std::nullopt, CardSource::distiller, true, false},
        {"distilled, legacy open hint", legacyOpen, CardSource::distiller, true, false},
        {"user's own, no provenance", std::nullopt, CardSource::userExplicit, true, true},
        {"journal, legacy blocked", legacyBlocked, CardSource::journal, true, false},
        {"agent, legacy open", legacyOpen, CardSource::agent, true, true},
    };
    const auto policy = visibility();
    for (const auto& c : cases) {
        const auto subject = card("c", "t", "b", c.meta, testing::kNowMillis, kit::CardType::fact, c.source);
        EXPECT_EQ(policy.allows(subject, empty), c.underEmpty) << c.what;
        EXPECT_EQ(policy.allows(subject, blocking), c.underBlocking) << c.what;
    }
}

TEST_F(VisibilityTest, EntitiesWithoutRecordedProvenanceAreHiddenUnderABlockingPolicy) {
    const auto policy = visibility();
    const auto recordedOpen = entity("e1", "Ada", kit::EntityKind::person, provenanceMeta(kOpenApp));
    const auto recordedBlocked = entity("e2", "Bob", kit::EntityKind::person, provenanceMeta(kBlockedApp));
    const auto legacyOpen = entity("e3", "Cy", kit::EntityKind::person, R"({"app":"com.open.app"})");
    const auto bare = entity("e4", "Di", kit::EntityKind::person);
    for (const auto& e : {recordedOpen, recordedBlocked, legacyOpen, bare}) EXPECT_TRUE(policy.allows(e, empty));
    EXPECT_TRUE(policy.allows(recordedOpen, blocking));
    EXPECT_FALSE(policy.allows(recordedBlocked, blocking));
    EXPECT_FALSE(policy.allows(legacyOpen, blocking));
    EXPECT_FALSE(policy.allows(bare, blocking));
}

TEST_F(VisibilityTest, ProfileFactsFollowTheirSourceCards) {
    add(card("open", "t", "b", provenanceMeta(kOpenApp)));
    add(card("blocked", "t", "b", provenanceMeta(kBlockedApp)));
    const auto fact = [](std::string id, std::optional<std::string> source, bool userEdited) {
        kit::ProfileFact f;
        f.id = std::move(id);
        f.fact = f.id;
        f.sourceCard = std::move(source);
        f.userEdited = userEdited;
        return f;
    };
    const std::vector<kit::ProfileFact> facts{
        fact("from-open", "open", false),       fact("from-blocked", "blocked", false),
        fact("from-missing", "gone", false),    fact("edited-unsourced", std::nullopt, true),
        fact("plain-unsourced", std::nullopt, false), fact("also-from-open", "open", false),
    };
    const auto ids = [](const std::vector<kit::ProfileFact>& kept) {
        std::vector<std::string> all;
        for (const auto& f : kept) all.push_back(f.id);
        return all;
    };
    const auto policy = visibility();
    EXPECT_EQ(ids(policy.filter(facts, empty)),
              (std::vector<std::string>{"from-open", "from-blocked", "edited-unsourced", "plain-unsourced",
                                        "also-from-open"}));
    EXPECT_EQ(ids(policy.filter(facts, blocking)),
              (std::vector<std::string>{"from-open", "edited-unsourced", "also-from-open"}));
}

TEST_F(VisibilityTest, StoredPolicyDrivesTheOperationsWithoutAPolicyArgument) {
    add(card("blocked", "t", "b", provenanceMeta(kBlockedApp)));
    const auto policy = visibility();
    const auto sourced = edge("x", "e1", "works_with", "e2", std::string("blocked"));
    const auto unsourced = edge("y", "e1", "works_with", "e2", std::nullopt);

    // Nothing stored: the empty policy; every edge shows, even without a source.
    EXPECT_EQ(policy.current(), CloudContentPolicy());
    EXPECT_TRUE(policy.allows(sourced));
    EXPECT_TRUE(policy.allows(unsourced));
    EXPECT_TRUE(policy.allows(kit::WorkSession{}));

    blockApp();
    EXPECT_EQ(policy.current(), blocking);
    EXPECT_FALSE(policy.allows(sourced));
    EXPECT_FALSE(policy.allows(unsourced));
    EXPECT_FALSE(policy.allows(kit::WorkSession{}));
    add(card("open", "t", "b", provenanceMeta(kOpenApp)));
    EXPECT_TRUE(policy.allows(edge("w", "e1", "knows", "e2", std::string("open"))));
    EXPECT_FALSE(policy.allows(edge("v", "e1", "knows", "e2", std::string("no-such-card"))));

    // Text that is not a policy hides everything and fails nothing.
    sqlite->setSetting(std::string(CloudContentPolicy::kSettingKey), "{not json");
    EXPECT_EQ(policy.current(), std::nullopt);
    EXPECT_FALSE(policy.allows(card("c", "t", "b", provenanceMeta(kOpenApp))));
    EXPECT_FALSE(policy.allows(entity("e", "n", kit::EntityKind::topic)));
    EXPECT_FALSE(policy.allows(kit::WorkSession{}));
    EXPECT_FALSE(policy.allows(unsourced));
    EXPECT_TRUE(policy.filter(std::vector<kit::Card>{card("c", "t", "b")}).empty());
    kit::ProfileFact edited;
    edited.userEdited = true;
    EXPECT_TRUE(policy.filter(std::vector<kit::ProfileFact>{edited}).empty());

    // A policy that cannot be read is no policy either.
    store->failPolicyRead = true;
    EXPECT_EQ(policy.current(), std::nullopt);
}

} // namespace
} // namespace vesk::connector
