#include "VeskKit/Policies/Conversation/ConversationHydrationGate.h"
#include "VeskKit/Policies/Conversation/ConversationInputPolicy.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

using Gate = ConversationHydrationGate;
using Submission = Gate::Submission;

const Submission kFirst{"what is this?", Gate::Origin::typed};
const Submission kSecond{"and this?", Gate::Origin::typed};

TEST(HydrationGate, HoldsOneTypedRequestUntilItsLoadFinishes) {
    Gate gate;
    EXPECT_FALSE(gate.isLoading());
    const UUID load = UUID::random();
    EXPECT_EQ(gate.begin(load), load);
    EXPECT_TRUE(gate.isLoading());
    EXPECT_TRUE(gate.isCurrent(load));
    EXPECT_EQ(gate.state(), Gate::State(Gate::Loading{load}));

    EXPECT_TRUE(gate.enqueueIfLoading(kFirst));
    EXPECT_TRUE(gate.enqueueIfLoading(kSecond)); // accepted, but the first stays held
    EXPECT_EQ(gate.queuedSubmission(), kFirst);

    EXPECT_EQ(gate.finish(load), kFirst);
    EXPECT_EQ(gate, Gate());
    EXPECT_EQ(gate.finish(load), std::nullopt); // handed back once only
}

TEST(HydrationGate, AReplacedLoadCannotFinishOrReleaseTheNewerRequest) {
    Gate gate;
    const UUID older = UUID::random();
    const UUID newer = UUID::random();
    gate.begin(older);
    gate.enqueueIfLoading(kFirst);
    gate.begin(newer); // drops what the older load held
    EXPECT_EQ(gate.queuedSubmission(), std::nullopt);
    EXPECT_FALSE(gate.isCurrent(older));
    gate.enqueueIfLoading(kSecond);

    EXPECT_EQ(gate.finish(older), std::nullopt);
    EXPECT_TRUE(gate.isCurrent(newer));
    EXPECT_EQ(gate.queuedSubmission(), kSecond);
    EXPECT_EQ(gate.finish(newer), kSecond);
}

TEST(HydrationGate, CancelAndDiscard) {
    Gate gate;
    const UUID load = UUID::random();
    gate.begin(load);
    gate.enqueueIfLoading(kFirst);
    gate.discardQueuedSubmission();
    EXPECT_TRUE(gate.isCurrent(load));
    EXPECT_EQ(gate.queuedSubmission(), std::nullopt);

    gate.enqueueIfLoading(kSecond);
    gate.cancel();
    EXPECT_EQ(gate, Gate());
    EXPECT_EQ(gate.finish(load), std::nullopt);
    EXPECT_FALSE(gate.isCurrent(load));
}

TEST(HydrationGate, AReadyGateHoldsNothing) {
    Gate gate;
    EXPECT_FALSE(gate.enqueueIfLoading(kFirst));
    EXPECT_EQ(gate.queuedSubmission(), std::nullopt);
    EXPECT_FALSE(gate.isCurrent(UUID()));
    EXPECT_FALSE(gate.isCurrent(UUID::random()));
    EXPECT_EQ(gate.finish(UUID()), std::nullopt);
    EXPECT_EQ(gate, Gate());
}

TEST(HydrationInputPolicy, TheFirstInputDecidesTheComposer) {
    using Origin = ConversationInputPolicy::Origin;
    ConversationInputPolicy policy;
    EXPECT_TRUE(policy.showsComposer());

    policy.record(Origin::voice);
    policy.record(Origin::typed);
    EXPECT_EQ(policy.firstInput(), Origin::voice);
    EXPECT_FALSE(policy.showsComposer());
    policy.requestComposer();
    EXPECT_TRUE(policy.showsComposer());

    policy.reset();
    EXPECT_EQ(policy, ConversationInputPolicy());
    EXPECT_TRUE(policy.showsComposer());
    policy.record(Origin::typed);
    policy.record(Origin::voice);
    EXPECT_TRUE(policy.showsComposer());

    policy.reset();
    policy.record(Origin::voice);
    EXPECT_FALSE(policy.showsComposer());
}

} // namespace
} // namespace vesk::kit
