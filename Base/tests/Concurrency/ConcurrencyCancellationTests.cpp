#include "Base/Concurrency/Cancellation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace vesk {
namespace {

TEST(ConcurrencyCancellation, OutsideAnyTaskNothingIsCancelled) {
    EXPECT_FALSE(CancellationToken::current().canBeCancelled());
    EXPECT_FALSE(isTaskCancelled());
    EXPECT_NO_THROW(checkCancellation());
}

TEST(ConcurrencyCancellation, ErrorCarriesTheCancelledCode) {
    try {
        CancellationSource source;
        source.cancel();
        source.token().throwIfCancelled();
        FAIL() << "no throw";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), "cancelled");
        EXPECT_NE(dynamic_cast<const CancellationError*>(&error), nullptr);
    }
}

TEST(ConcurrencyCancellation, CallbacksRunOnceAndOnlyWhileRegistered) {
    CancellationSource source;
    int kept = 0;
    int dropped = 0;
    int afterThrow = 0;
    auto keep = source.token().onCancel([&] { ++kept; });
    auto drop = source.token().onCancel([&] { ++dropped; });
    auto throwing = source.token().onCancel([] { throw std::runtime_error("callback failed"); });
    auto after = source.token().onCancel([&] { ++afterThrow; });
    drop.reset();

    EXPECT_TRUE(source.cancel());
    EXPECT_FALSE(source.cancel());
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(afterThrow, 1); // a throwing callback does not stop the others

    // Registering on a cancelled token runs the callback at once, here.
    int late = 0;
    auto lateRegistration = source.token().onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(ConcurrencyCancellation, ChildFollowsParentButNotTheOtherWay) {
    CancellationSource parent;
    CancellationSource child(parent.token());
    CancellationSource grandchild(child.token());
    CancellationSource sibling(parent.token());

    sibling.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());

    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());

    // Made from an already cancelled parent: cancelled from the start.
    CancellationSource late(parent.token());
    EXPECT_TRUE(late.isCancelled());
    // A parent that can never be cancelled gives an independent source.
    CancellationSource root{CancellationToken()};
    EXPECT_TRUE(root.token().canBeCancelled());
}

TEST(ConcurrencyCancellation, ChildOutlivedByParentUnlinksCleanly) {
    CancellationSource parent;
    {
        CancellationSource child(parent.token());
        auto copy = child; // copies share one signal and one link
        copy.cancel();
        EXPECT_TRUE(child.isCancelled());
    }
    EXPECT_TRUE(parent.cancel()); // runs no callback of the destroyed child
}

TEST(ConcurrencyCancellation, BindingMakesTheCurrentTaskCancellable) {
    CancellationSource source;
    {
        CancellationBinding binding(source.token());
        EXPECT_NO_THROW(checkCancellation());
        std::thread([&] { source.cancel(); }).join();
        EXPECT_TRUE(isTaskCancelled());
        EXPECT_THROW(checkCancellation(), CancellationError);
    }
    EXPECT_NO_THROW(checkCancellation());
}

} // namespace
} // namespace vesk
