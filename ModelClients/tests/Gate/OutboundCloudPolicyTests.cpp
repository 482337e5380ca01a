#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "ModelClients/Gate/OutboundCloudPolicy.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk::models {
namespace {

using kit::CloudContentPolicy;
using kit::Moment;
using kit::MomentKind;
using kit::NowSnapshot;

NowSnapshot snapshot(std::optional<std::string> bundle, std::optional<std::string> url,
                     std::optional<std::string> title = std::nullopt,
                     std::optional<std::string> focused = std::nullopt) {
    return NowSnapshot(Date::fromUnixSeconds(1000), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::move(bundle), std::nullopt, std::move(title), std::move(url), std::nullopt,
                       std::move(focused), {}, std::nullopt);
}

Moment moment(std::string id, MomentKind kind, std::optional<std::string> bundle, std::optional<std::string> url) {
    Moment m;
    m.id = std::move(id);
    m.kind = kind;
    m.appBundleId = std::move(bundle);
    m.url = std::move(url);
    return m;
}

const CloudContentPolicy kBlocksSlack({"com.tinyspeck.slackmacgap"}, {"secret.example.com"});

TEST(OutboundCloudPolicyLoader, ReadsTheStoredSettingAndFailsClosed) {
    auto store = std::make_shared<memory::SQLiteMemoryStore>(memory::VeskDatabase::openInMemory());
    const auto loader = OutboundCloudPolicyLoader::store(store);

    // Unset: the empty policy, which allows everything.
    ASSERT_TRUE(loader.current());
    EXPECT_TRUE(loader.current()->isEmpty());

    store->setSetting(std::string(CloudContentPolicy::kSettingKey), kBlocksSlack.encoded());
    EXPECT_EQ(loader.current(), kBlocksSlack);

    store->setSetting(std::string(CloudContentPolicy::kSettingKey), "[\"not an object\"]");
    EXPECT_EQ(loader.current(), std::nullopt);

    EXPECT_EQ(OutboundCloudPolicyLoader::failClosed().current(), std::nullopt);
    const OutboundCloudPolicyLoader broken([]() -> std::optional<std::string> {
        throw std::runtime_error("database is locked");
    });
    EXPECT_EQ(broken.current(), std::nullopt);
}

TEST(OutboundCloudPolicyError, Descriptions) {
    EXPECT_STREQ(OutboundCloudPolicyError(OutboundCloudPolicyErrorCase::currentSourceBlocked).what(),
                 "Cloud access is disabled for the current app or website. Nothing was sent.");
    EXPECT_EQ(OutboundCloudPolicyError(OutboundCloudPolicyErrorCase::changed).code(), "changed");
}

TEST(OutboundCloudContent, CurrentSnapshotCheck) {
    using OutboundCloudContent::currentSnapshotIsKnownAndAllowed;
    const CloudContentPolicy empty;
    EXPECT_TRUE(currentSnapshotIsKnownAndAllowed(snapshot(std::nullopt, std::nullopt, "Title"), empty));
    // Screen text from a browser without its URL, under any non-empty policy.
    EXPECT_FALSE(currentSnapshotIsKnownAndAllowed(snapshot("com.apple.Safari", std::nullopt, "Inbox"), kBlocksSlack));
    EXPECT_TRUE(currentSnapshotIsKnownAndAllowed(snapshot("com.apple.Safari", "https://ok.example.org", "Inbox"),
                                                 kBlocksSlack));
    // Anything containing "arc" counts as a browser.
    EXPECT_FALSE(currentSnapshotIsKnownAndAllowed(snapshot("com.example.arcade", std::nullopt, "Level 1"),
                                                  kBlocksSlack));
    // Focused text without any source is refused; without screen text the
    // policy's live check decides alone.
    EXPECT_FALSE(currentSnapshotIsKnownAndAllowed(snapshot(std::nullopt, std::nullopt, std::nullopt, "draft"),
                                                  kBlocksSlack));
    EXPECT_TRUE(currentSnapshotIsKnownAndAllowed(snapshot(std::nullopt, std::nullopt), kBlocksSlack));
    EXPECT_FALSE(currentSnapshotIsKnownAndAllowed(snapshot("com.tinyspeck.slackmacgap", std::nullopt), kBlocksSlack));
    EXPECT_FALSE(currentSnapshotIsKnownAndAllowed(
        snapshot("com.apple.Safari", "https://secret.example.com/page", "Doc"), kBlocksSlack));
    EXPECT_TRUE(currentSnapshotIsKnownAndAllowed(snapshot("com.apple.TextEdit", std::nullopt, "Notes"),
                                                 kBlocksSlack));
}

TEST(OutboundCloudContent, FilteringKeepsOwnEntriesAndDropsTheRest) {
    auto current = snapshot("com.apple.TextEdit", std::nullopt, "Notes");
    current.recentMoments = {
        moment("voice", MomentKind::voiceNote, "com.tinyspeck.slackmacgap", std::nullopt),
        moment("journal", MomentKind::journal, std::nullopt, std::nullopt),
        moment("slack", MomentKind::axText, "com.tinyspeck.slackmacgap", std::nullopt),
        moment("browserNoURL", MomentKind::axText, "com.google.Chrome", std::nullopt),
        moment("blockedSite", MomentKind::urlVisit, "com.google.Chrome", "https://secret.example.com/x"),
        moment("fine", MomentKind::axText, "com.apple.TextEdit", std::nullopt),
        moment("fineSite", MomentKind::urlVisit, "com.google.Chrome", "https://news.example.org/"),
    };
    current.replySource = NowSnapshot::ReplySource{"reply", std::nullopt, std::nullopt, std::nullopt};

    EXPECT_EQ(OutboundCloudContent::filteredSnapshot(current, CloudContentPolicy()), current);

    const auto filtered = OutboundCloudContent::filteredSnapshot(current, kBlocksSlack);
    std::vector<std::string> kept;
    for (const auto& m : filtered.recentMoments) kept.push_back(m.id);
    EXPECT_EQ(kept, (std::vector<std::string>{"voice", "journal", "fine", "fineSite"}));
    EXPECT_FALSE(filtered.replySource);
    EXPECT_EQ(filtered.windowTitle, current.windowTitle);
    EXPECT_EQ(filtered.appBundleId, current.appBundleId);
}

TEST(OutboundCloudContent, ProvenanceOfTheSnapshot) {
    const auto browserNoURL = OutboundCloudContent::provenance(snapshot("com.apple.Safari", std::nullopt, "Inbox"));
    EXPECT_FALSE(browserNoURL.complete);
    const auto noScreenText = OutboundCloudContent::provenance(snapshot(std::nullopt, std::nullopt));
    EXPECT_TRUE(noScreenText.complete);
    EXPECT_TRUE(noScreenText.bundleIds.empty());

    auto withMoments = snapshot("com.apple.Safari", "https://Example.com/a", "Page");
    withMoments.recentMoments = {moment("m", MomentKind::axText, "com.apple.TextEdit", std::nullopt)};
    const auto merged = OutboundCloudContent::provenance(withMoments);
    EXPECT_TRUE(merged.complete);
    EXPECT_EQ(merged.bundleIds, (std::vector<std::string>{"com.apple.safari", "com.apple.textedit"}));
    EXPECT_EQ(merged.urls, (std::vector<std::string>{"example.com"}));

    withMoments.recentMoments.push_back(moment("anon", MomentKind::axText, std::nullopt, std::nullopt));
    EXPECT_FALSE(OutboundCloudContent::provenance(withMoments).complete);
}

} // namespace
} // namespace vesk::models
