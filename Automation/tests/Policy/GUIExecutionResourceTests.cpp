#include "Automation/Policy/ActionContext.h"
#include "Automation/Policy/GUIExecutionResource.h"

#include "Base/Time/ManualClock.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk::automation {
namespace {

TEST(GUIExecutionResource, RevisionsFollowAcquireRenewAndRelease) {
    GUIExecutionResource lease;
    EXPECT_FALSE(lease.owns("A"));
    EXPECT_FALSE(lease.owns("A", 0));
    EXPECT_TRUE(lease.acquire("A"));
    EXPECT_EQ(lease.permit("A"), 1u);
    EXPECT_TRUE(lease.acquire("A"));  // again: nothing changes
    EXPECT_TRUE(lease.owns("A", 1));

    EXPECT_FALSE(lease.acquire("B"));
    EXPECT_FALSE(lease.owns("B"));
    EXPECT_FALSE(lease.permit("B"));
    lease.renew("B");
    lease.release("B");
    EXPECT_TRUE(lease.owns("A", 1));

    lease.renew("A");
    EXPECT_TRUE(lease.owns("A"));
    EXPECT_FALSE(lease.owns("A", 1));
    EXPECT_TRUE(lease.owns("A", 2));

    lease.release("A");
    EXPECT_FALSE(lease.owns("A"));
    EXPECT_FALSE(lease.permit("A"));
    EXPECT_TRUE(lease.acquire("A"));
    EXPECT_EQ(lease.permit("A"), 3u);
    EXPECT_FALSE(lease.owns("A", 2));
}

TEST(GUIExecutionResource, TheRevisionWrapsAround) {
    struct NearTheEnd : GUIExecutionResource {
        NearTheEnd() : GUIExecutionResource(std::numeric_limits<std::uint64_t>::max() - 1) {}
    } lease;
    EXPECT_TRUE(lease.acquire("A"));
    EXPECT_EQ(lease.permit("A"), std::numeric_limits<std::uint64_t>::max());
    lease.renew("A");
    EXPECT_EQ(lease.permit("A"), 0u);
    EXPECT_TRUE(lease.owns("A", 0));
}

TEST(ActionContextStore, KeepsTheNewestContextAndMergesSimultaneousOnes) {
    auto clock = std::make_shared<ManualClock>(Date::fromReferenceSeconds(1000));
    ActionContextStore store(clock);
    EXPECT_FALSE(store.current(10));

    const Date t = Date::fromReferenceSeconds(995);
    store.set({42, 7, "com.example.A", "A", "Window", t});
    store.set({43, 8, "com.example.B", "B", "Other", Date::fromReferenceSeconds(990)});  // older: ignored
    EXPECT_EQ(store.current(10)->appName, "A");

    store.set({43, std::nullopt, "com.example.B", "B", "Other", t});  // same instant, another process
    EXPECT_EQ(store.current(10)->appName, "A");
    store.set({std::nullopt, std::nullopt, "com.example.A", "A2", "New title", t});
    EXPECT_EQ(store.current(10), (ActionContext{42, 7, "com.example.A", "A2", "New title", t}));

    EXPECT_TRUE(store.current(5));  // exactly five seconds old
    EXPECT_FALSE(store.current(4.999));
    EXPECT_TRUE(store.current(5));  // reading never clears
}

} // namespace
} // namespace vesk::automation
