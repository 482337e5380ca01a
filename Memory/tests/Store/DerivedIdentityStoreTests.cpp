// Derived card identities: trimmed claims, takeover of claims whose card was
// never written or is deleted, completion by a later claim or by the finish.

#include "Memory/tests/CardTestSupport.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

using DerivedIdentityStoreTest = StoreTest;

TEST_F(DerivedIdentityStoreTest, BlankIdentityOrCardIdIsRefusedWithoutWriting) {
    EXPECT_FALSE(store->claimDerivedCardIdentity(" \n\t ", "c1", 1));
    EXPECT_FALSE(store->claimDerivedCardIdentity("x", "", 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM derived_card_identities"), 0);
}

TEST_F(DerivedIdentityStoreTest, ClaimTrimsButFinishMatchesExactly) {
    EXPECT_TRUE(store->claimDerivedCardIdentity("  x \n", "c1", 10));
    EXPECT_EQ(text("SELECT identity FROM derived_card_identities"), "x");
    store->finishDerivedCardIdentity("  x \n", "c1", 20);
    EXPECT_EQ(text("SELECT completed_at FROM derived_card_identities"), std::nullopt);
    store->finishDerivedCardIdentity("x", "c1", 20);
    store->finishDerivedCardIdentity("x", "c1", 30);
    EXPECT_EQ(text("SELECT completed_at FROM derived_card_identities"), "20");
    EXPECT_FALSE(store->claimDerivedCardIdentity("x", "c9", 40));
}

TEST_F(DerivedIdentityStoreTest, UnwrittenClaimIsTakenOverAndOnlyItsHolderFinishes) {
    EXPECT_TRUE(store->claimDerivedCardIdentity("x", "c1", 10));
    EXPECT_TRUE(store->claimDerivedCardIdentity("x", "c2", 11));
    EXPECT_EQ(text("SELECT card_id FROM derived_card_identities"), "c2");
    EXPECT_EQ(text("SELECT claimed_at FROM derived_card_identities"), "11");
    store->finishDerivedCardIdentity("x", "c1", 12);
    EXPECT_EQ(text("SELECT completed_at FROM derived_card_identities"), std::nullopt);
    store->finishDerivedCardIdentity("x", "c2", 13);
    EXPECT_EQ(text("SELECT completed_at FROM derived_card_identities"), "13");
}

TEST_F(DerivedIdentityStoreTest, WrittenCardCompletesTheClaimDeletedCardIsTakenOver) {
    EXPECT_TRUE(store->claimDerivedCardIdentity("x", "c1", 10));
    seed<Card>({card("c1")});
    EXPECT_FALSE(store->claimDerivedCardIdentity("x", "c3", 20));
    EXPECT_EQ(text("SELECT card_id || '@' || completed_at FROM derived_card_identities"), "c1@20");

    EXPECT_TRUE(store->claimDerivedCardIdentity("y", "c2", 10));
    Card deleted = card("c2");
    deleted.deletedAt = 15;
    seed<Card>({deleted});
    EXPECT_TRUE(store->claimDerivedCardIdentity("y", "c4", 30));
    EXPECT_EQ(text("SELECT card_id FROM derived_card_identities WHERE identity = 'y'"), "c4");
}

} // namespace
} // namespace vesk::memory
