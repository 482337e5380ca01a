#include "VeskKit/Records/CloudContentProvenance.h"

#include "Base/Json/Reader.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Moment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Strings = std::vector<std::string>;

Moment moment(MomentKind kind, std::optional<std::string> app, std::optional<std::string> url) {
    Moment m;
    m.kind = kind;
    m.appBundleId = std::move(app);
    m.url = std::move(url);
    return m;
}

TEST(PrivacyCloudContentProvenance, CanonicalHosts) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"example.com", "example.com"},
        {"https://Example.com/path?q=1", "example.com"},
        {"https://user@Mail.Example.com:8443/", "mail.example.com"},
        {"Example.COM", "example.com"},
        {"example.com:8080", "example.com"},
        {"example.com/path", std::nullopt},
        {"example.com?q", std::nullopt},
        {"user@example.com", std::nullopt},
        {"file:///tmp/x", std::nullopt},
        {"has space.com", std::nullopt},
        {"https://ex%41mple.com", "example.com"},
    };
    for (const auto& [url, host] : cases) {
        EXPECT_EQ(CloudContentProvenance::canonicalHost(url), host) << url;
    }
}

TEST(PrivacyCloudContentProvenance, InitNormalisesAndTracksUnreducibleURLs) {
    const CloudContentProvenance p({" B.App", "a.app", "b.app", ""},
                                   {"https://Example.com/x", "example.com", "  ", "mail.test"}, true);
    EXPECT_EQ(p.bundleIds, (Strings{"a.app", "b.app"}));
    EXPECT_EQ(p.urls, (Strings{"example.com", "mail.test"}));
    EXPECT_TRUE(p.complete); // duplicates of hosts do not count against completeness

    const CloudContentProvenance partial({}, {"example.com/path", "https://example.com/path"}, true);
    EXPECT_EQ(partial.urls, (Strings{"example.com"}));
    EXPECT_FALSE(partial.complete);

    EXPECT_FALSE(CloudContentProvenance({"a"}, {}, false).complete);
    EXPECT_EQ(CloudContentProvenance({"B", "a"}, {}, true), CloudContentProvenance({"a", "b"}, {}, true));
}

TEST(PrivacyCloudContentProvenance, MomentsTable) {
    struct Case {
        const char* name;
        std::vector<Moment> moments;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"safari without url", {moment(MomentKind::axText, "com.apple.Safari", std::nullopt)}, false},
        {"safari with url", {moment(MomentKind::axText, "com.apple.Safari", "https://a.test")}, true},
        {"voice note without sources", {moment(MomentKind::voiceNote, std::nullopt, std::nullopt)}, true},
        {"journal without sources", {moment(MomentKind::journal, std::nullopt, std::nullopt)}, true},
        {"app without url", {moment(MomentKind::axText, "com.apple.mail", std::nullopt)}, true},
        {"marker inside any id", {moment(MomentKind::axText, "com.search.app", std::nullopt)}, false},
        {"no app, url", {moment(MomentKind::clipboard, "  ", "https://a.test")}, true},
        {"no app, no url", {moment(MomentKind::clipboard, std::nullopt, " ")}, false},
        {"unknown moment after known",
         {moment(MomentKind::axText, "com.apple.mail", std::nullopt),
          moment(MomentKind::screenshot, std::nullopt, std::nullopt)},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CloudContentProvenance(c.moments, true).complete, c.complete) << c.name;
        EXPECT_FALSE(CloudContentProvenance(c.moments, false).complete) << c.name;
    }

    // Sources of voice notes and journal entries are still collected.
    const CloudContentProvenance p({moment(MomentKind::voiceNote, "com.voice", "https://v.test/a"),
                                    moment(MomentKind::axText, "com.apple.mail", std::nullopt)},
                                   true);
    EXPECT_EQ(p.bundleIds, (Strings{"com.apple.mail", "com.voice"}));
    EXPECT_EQ(p.urls, (Strings{"v.test"}));
}

TEST(PrivacyCloudContentProvenance, RecordedEntry) {
    const auto recorded = CloudContentProvenance::recorded(
        R"({"x":1,"_vesk_cloud_provenance":{"bundle_ids":["B",2,"a"],"urls":["https://H.test/x","bad/path"],"complete":true}})");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->bundleIds, (Strings{"a", "b"}));
    EXPECT_EQ(recorded->urls, (Strings{"h.test"}));
    EXPECT_FALSE(recorded->complete); // a stored value that is no host makes it incomplete

    for (const char* text : {R"({"_vesk_cloud_provenance":{"bundle_ids":[]}})",
                             R"({"_vesk_cloud_provenance":{"complete":"true"}})",
                             R"({"_vesk_cloud_provenance":[]})", "[]", "nope", ""}) {
        EXPECT_FALSE(CloudContentProvenance::recorded(std::string(text))) << text;
    }
    EXPECT_FALSE(CloudContentProvenance::recorded(std::nullopt));
    const auto minimal = CloudContentProvenance::recorded(R"({"_vesk_cloud_provenance":{"complete":true,"urls":"x"}})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, CloudContentProvenance({}, {}, true));
}

TEST(PrivacyCloudContentProvenance, CardProvenance) {
    Card card;
    card.source = CardSource::distiller;
    card.meta = R"({"app":"com.x"})";
    // A distiller card without a recorded entry is never complete, hints or not.
    EXPECT_EQ(CloudContentProvenance(card), CloudContentProvenance({}, {}, false));

    card.source = CardSource::userExplicit;
    EXPECT_EQ(CloudContentProvenance(card), CloudContentProvenance({"com.x"}, {}, true));

    card.meta = R"({"_vesk_cloud_provenance":{"bundle_ids":["com.y"],"urls":[],"complete":false},"app":"com.x"})";
    EXPECT_EQ(CloudContentProvenance(card), CloudContentProvenance({"com.y"}, {}, false));

    card.meta = std::nullopt;
    EXPECT_EQ(CloudContentProvenance(card), CloudContentProvenance({}, {}, false));
}

TEST(PrivacyCloudContentProvenance, LegacyHintSearchesTopLevelThenSource) {
    const auto hint = CloudContentProvenance::legacyHint(
        R"({"appBundleId":" com.top ","bundle_id":"com.later","source":{"app":"com.nested","source_url":"https://n.test"}})");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->bundleIds, (Strings{"com.top"}));
    EXPECT_EQ(hint->urls, (Strings{"n.test"}));
    EXPECT_FALSE(hint->complete);

    EXPECT_FALSE(CloudContentProvenance::legacyHint(R"({"app":" ","url":7,"source":"x"})"));
    EXPECT_FALSE(CloudContentProvenance::legacyHint(std::nullopt));
}

TEST(PrivacyCloudContentProvenance, MergingIsUnionAndConjunction) {
    const CloudContentProvenance a({"a"}, {"a.test"}, true);
    const CloudContentProvenance b({"b", "a"}, {"b.test"}, false);
    EXPECT_EQ(a.merging(b), CloudContentProvenance({"a", "b"}, {"a.test", "b.test"}, false));
    EXPECT_EQ(a.merging(a), a);
}

TEST(PrivacyCloudContentProvenance, EmbeddedKeepsOtherKeysAndMerges) {
    const CloudContentProvenance mine({"com.mine"}, {"mine.test"}, true);

    // Existing recorded entry is merged; other keys and their values survive.
    const auto merged = mine.embedded(
        R"({"z":"keep","n":1.5,"_vesk_cloud_provenance":{"bundle_ids":["com.old"],"urls":[],"complete":true}})");
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged,
              R"({"_vesk_cloud_provenance":{"bundle_ids":["com.mine","com.old"],"complete":true,"urls":["mine.test"]},"n":1.5,"z":"keep"})");

    // Legacy hints are merged and always make the result incomplete.
    const auto hinted = mine.embedded(R"({"app":"com.legacy","url":"https://legacy.test/a"})");
    ASSERT_TRUE(hinted);
    const auto back = CloudContentProvenance::recorded(*hinted);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, CloudContentProvenance({"com.legacy", "com.mine"}, {"legacy.test", "mine.test"}, false));
    EXPECT_EQ(json::parse(*hinted)["app"], "com.legacy");

    // Text that is not a JSON object is replaced by the entry alone.
    for (std::optional<std::string> text : {std::optional<std::string>("not json"), std::optional<std::string>("[1]"),
                                            std::optional<std::string>()}) {
        EXPECT_EQ(mine.embedded(text),
                  R"({"_vesk_cloud_provenance":{"bundle_ids":["com.mine"],"complete":true,"urls":["mine.test"]}})");
    }
}

} // namespace
} // namespace vesk::kit
