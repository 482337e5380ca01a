#include "VeskKit/Policies/Context/NowSnapshot.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

NowSnapshot fullSnapshot() {
    Moment moment;
    moment.id = "m1";
    moment.kind = MomentKind::selection;
    WritingSurface surface;
    surface.bundleID = "com.apple.mail";
    NowSnapshot snapshot(Date::fromUnixSeconds(1000), Date::fromUnixSeconds(999), 7u, 42, 3u,
                         std::string("com.apple.Safari"), std::string("Safari"), std::string("Inbox"),
                         std::string("https://example.com"), std::string("picked"), std::string("focused"),
                         {moment}, surface);
    snapshot.replySource = NowSnapshot::ReplySource{"hello", std::string("com.apple.mail"), std::nullopt,
                                                    Date::fromUnixSeconds(998)};
    return snapshot;
}

TEST(NowSnapshot, ConstructionNeverSetsAReplySource) {
    const NowSnapshot built(Date::fromUnixSeconds(1), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::string("a"), std::string("b"), std::string("c"), std::string("d"),
                            std::string("e"), std::string("f"), {}, std::nullopt);
    EXPECT_FALSE(built.replySource);
    EXPECT_EQ(NowSnapshot::empty(Date::fromUnixSeconds(5)).appBundleId, std::nullopt);
}

TEST(NowSnapshot, EqualityLooksAtEveryField) {
    auto other = fullSnapshot();
    EXPECT_EQ(other, fullSnapshot());
    other.replySource->text = "changed";
    EXPECT_NE(other, fullSnapshot());
    other = fullSnapshot();
    other.recentMoments[0].seq = 1;
    EXPECT_NE(other, fullSnapshot());
    other = fullSnapshot();
    other.processIdentifier.reset();
    auto zero = fullSnapshot();
    zero.processIdentifier = 0;
    EXPECT_NE(other, zero);
}

TEST(NowSnapshot, CurrentScreenReadInvocationKeepsOnlyTheTarget) {
    const auto snapshot = fullSnapshot();
    const auto invocation = snapshot.currentScreenReadInvocation();
    EXPECT_EQ(invocation.ts, snapshot.ts);
    EXPECT_EQ(invocation.processIdentifier, 42);
    EXPECT_EQ(invocation.activationGeneration, 3u);
    EXPECT_EQ(invocation.appBundleId, snapshot.appBundleId);
    EXPECT_EQ(invocation.appName, snapshot.appName);
    EXPECT_EQ(invocation.windowTitle, snapshot.windowTitle);
    EXPECT_EQ(invocation.url, snapshot.url);
    EXPECT_FALSE(invocation.screenContentObservedAt || invocation.screenPolicyRevision || invocation.selection ||
                 invocation.focusedText || invocation.writingSurface || invocation.replySource);
    EXPECT_TRUE(invocation.recentMoments.empty());
    EXPECT_EQ(invocation.currentScreenReadInvocation(), invocation);
}

} // namespace
} // namespace vesk::kit
