#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include "Base/Json/Reader.h"
#include "VeskKit/Records/Card.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Strings = std::vector<std::string>;

Card cardWith(std::optional<std::string> meta, CardSource source = CardSource::distiller, std::string id = "c") {
    Card card;
    card.id = std::move(id);
    card.source = source;
    card.meta = std::move(meta);
    return card;
}

TEST(PrivacyCloudContentPolicy, NormalisesBothLists) {
    const CloudContentPolicy policy({" Com.Example ", "com.example", "", "\n", "B.App"},
                                    {"Example.com\t", " ", "a.org"});
    EXPECT_EQ(policy.blockedBundleIds, (Strings{"b.app", "com.example"}));
    EXPECT_EQ(policy.blockedURLPatterns, (Strings{"a.org", "example.com"}));
    EXPECT_FALSE(policy.isEmpty());
    EXPECT_TRUE(CloudContentPolicy({" "}, {}).isEmpty());
}

TEST(PrivacyCloudContentPolicy, OutboundReaderFailsClosedOnDamagedSettings) {
    struct Case {
        std::optional<std::string> text;
        std::optional<CloudContentPolicy> outbound; // nothing: no policy, callers send nothing
        CloudContentPolicy lenient;
    };
    const CloudContentPolicy blocksApp({"com.x"}, {});
    const std::vector<Case> cases = {
        {std::nullopt, CloudContentPolicy{}, {}},
        {"{}", CloudContentPolicy{}, {}},
        {"[]", std::nullopt, {}},
        {"not json", std::nullopt, {}},
        {"", std::nullopt, {}},
        {R"({"blockedBundleIds":["COM.X"],"blockedURLPatterns":"example.com"})", std::nullopt, blocksApp},
        {R"({"blockedBundleIds":["com.x", 3]})", std::nullopt, {}},
        {R"({"blockedBundleIds":null})", std::nullopt, {}},
        {R"({"blockedBundleIds":["com.x"],"blockedURLPatterns":{}})", blocksApp, blocksApp},
        {R"({"blockedBundleIds":{"a":1}})", std::nullopt, {}},
        {R"({"blockedBundleIds":[" com.x "],"other":true})", blocksApp, blocksApp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("<absent>"));
        EXPECT_EQ(CloudContentPolicy::decodeForOutbound(c.text), c.outbound);
        EXPECT_EQ(CloudContentPolicy::decode(c.text), c.lenient);
    }
}

TEST(PrivacyCloudContentPolicy, EncodedIsNormalisedSortedAndReadsBack) {
    CloudContentPolicy policy;
    policy.blockedBundleIds = {"Z.App ", "a.app"}; // fields edited directly stay raw until encoded
    policy.blockedURLPatterns = {"https://Example.com/x"};
    const std::string text = policy.encoded();
    EXPECT_EQ(text, R"({"blockedBundleIds":["a.app","z.app"],"blockedURLPatterns":["https:\/\/example.com\/x"]})");
    EXPECT_EQ(CloudContentPolicy::decodeForOutbound(text),
              CloudContentPolicy({"a.app", "z.app"}, {"https://example.com/x"}));
}

TEST(PrivacyCloudContentPolicy, JsonDecodingIsLenientButNeedsAnObject) {
    EXPECT_EQ(json::decode<CloudContentPolicy>(json::parse(R"({"blockedURLPatterns":[" A.com "]})")),
              CloudContentPolicy({}, {"a.com"}));
    EXPECT_THROW(json::decode<CloudContentPolicy>(json::parse("[1]")), json::JsonError);
}

TEST(PrivacyCloudContentPolicy, LiveSourceTable) {
    const CloudContentPolicy policy({"com.example"}, {"example.com", "*.wild.org", "secret/path"});
    struct Case {
        std::optional<std::string> bundleId;
        std::optional<std::string> url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true},
        {"  ", "   ", true},
        {"com.example", std::nullopt, false},
        {" COM.EXAMPLE.notes ", std::nullopt, false},
        {"com.examplesoft", std::nullopt, false}, // prefix without a dot boundary
        {"com.other", std::nullopt, true},
        {"org.com.example", std::nullopt, true},
        {std::nullopt, "https://example.com/a", false},
        {std::nullopt, "https://MAIL.Example.com", false},
        {std::nullopt, "https://notexample.com/", false}, // the substring rule
        {std::nullopt, "https://example.org/", true},
        {std::nullopt, "https://mail.wild.org/", true}, // the live test takes "*." literally
        {std::nullopt, "https://x.test/?q=*.wild.org", false},
        {std::nullopt, "https://x.test/secret/path/1", false},
        {std::nullopt, "example.com", false},
        {"com.other", "https://fine.test", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleId.value_or("-") + " " + c.url.value_or("-"));
        EXPECT_EQ(policy.allows(c.bundleId, c.url), c.allowed);
    }
}

TEST(PrivacyCloudContentPolicy, HostRepresentedByPattern) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"*.example.com", "example.com"},
        {".example.com", "example.com"},
        {"example.com/private", "example.com"},
        {"https://Example.com/x", "example.com"},
        {" Example.COM ", "example.com"},
        {"example.com:8080", "example.com"},
        {"/docs/x", "docs"},
        {"?", std::nullopt},
        {"*", std::nullopt},
        {"a@b.com", std::nullopt},
        {"   ", std::nullopt},
        {"bad host", std::nullopt},
    };
    for (const auto& [pattern, host] : cases) {
        EXPECT_EQ(CloudContentPolicy::hostRepresented(pattern), host) << pattern;
    }
}

TEST(PrivacyCloudContentPolicy, ProvenanceTable) {
    const CloudContentPolicy policy({"com.example"}, {"*.example.com"});
    struct Case {
        const char* name;
        CloudContentProvenance provenance;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"complete, no sources", CloudContentProvenance({}, {}, true), true},
        {"incomplete, no sources", CloudContentProvenance({}, {}, false), false},
        {"incomplete, harmless sources", CloudContentProvenance({"org.fine"}, {"fine.test"}, false), false},
        {"blocked app", CloudContentProvenance({"com.example.mail"}, {}, true), false},
        {"stored host equal", CloudContentProvenance({}, {"example.com"}, true), false},
        {"stored subdomain", CloudContentProvenance({}, {"https://mail.example.com/x"}, true), false},
        {"other host", CloudContentProvenance({}, {"notexample.com"}, true), true},
        {"url without host makes it incomplete", CloudContentProvenance({}, {"fine.test/path"}, true), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(policy.allows(c.provenance), c.allowed) << c.name;
    }

    // The empty policy allows even an incomplete provenance.
    EXPECT_TRUE(CloudContentPolicy{}.allows(CloudContentProvenance({}, {}, false)));

    // A pattern that names no host blocks every provenance that lists a host,
    // while provenances without hosts are judged on their apps alone.
    const CloudContentPolicy uncheckable({"com.blocked"}, {"?"});
    EXPECT_FALSE(uncheckable.allows(CloudContentProvenance({}, {"fine.test"}, true)));
    EXPECT_TRUE(uncheckable.allows(CloudContentProvenance({"org.fine"}, {}, true)));
    EXPECT_FALSE(uncheckable.allows(CloudContentProvenance({"com.blocked"}, {}, true)));
}

TEST(PrivacyCloudContentPolicy, CardsUseRecordedProvenanceElseLiveLegacySource) {
    const CloudContentPolicy policy({"com.example"}, {"example.com"});
    const auto recorded = [](const char* apps, const char* urls, bool complete) {
        return std::string(R"({"_vesk_cloud_provenance":{"bundle_ids":)") + apps + R"(,"urls":)" + urls +
               R"(,"complete":)" + (complete ? "true" : "false") + "}}";
    };
    struct Case {
        const char* name;
        Card card;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"no metadata passes", cardWith(std::nullopt), true},
        {"unreadable metadata passes", cardWith("not json"), true},
        {"recorded, fine", cardWith(recorded(R"(["org.fine"])", R"(["fine.test"])", true)), true},
        {"recorded, incomplete", cardWith(recorded("[]", "[]", false)), false},
        {"recorded, blocked host", cardWith(recorded("[]", R"(["mail.example.com"])", true)), false},
        {"legacy app at top level", cardWith(R"({"bundleId":"com.example.notes"})"), false},
        {"legacy url in source", cardWith(R"({"source":{"sourceURL":"https://example.com/a"}})"), false},
        {"legacy blank app is skipped", cardWith(R"({"app":"  ","bundle_id":"com.example"})"), false},
        {"legacy fine", cardWith(R"({"app":"org.fine","url":"https://fine.test"})"), true},
        // A recorded entry without "complete" is no entry: the live legacy check decides.
        {"recorded without flag falls back",
         cardWith(R"({"_vesk_cloud_provenance":{"bundle_ids":["com.example"]},"app":"org.fine"})"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(policy.allows(c.card), c.allowed) << c.name;
    }

    std::vector<Card> cards = {cardWith(std::nullopt, CardSource::agent, "a"),
                               cardWith(R"({"app":"com.example"})", CardSource::agent, "b"),
                               cardWith(R"({"app":"org.fine"})", CardSource::agent, "c")};
    const std::vector<Card> kept = policy.filter(cards);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, "a");
    EXPECT_EQ(kept[1].id, "c");
}

} // namespace
} // namespace vesk::kit
