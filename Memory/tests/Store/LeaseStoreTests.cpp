// Distillation batch leases: all-or-nothing claims, expiry judged by the
// caller's time at its exact boundary, owners, finish and release, and
// claims racing from several threads.

#include "Memory/tests/CardTestSupport.h"

#include <atomic>
#include <thread>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

class LeaseStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        store->insertMoments({moment("m1", 10), moment("m2", 20), moment("m3", 30)});
    }
    std::optional<DistillationBatchLease> claim(std::vector<std::string> ids, const std::string& owner,
                                                std::int64_t at, std::int64_t duration = 5000) {
        return store->claimDistillationBatch(ids, owner, at, duration, "distiller-v2");
    }
};

TEST_F(LeaseStoreTest, ClaimStoresLeaseWithEachMomentOnce) {
    auto lease = claim({"m1", "m2", "m1"}, "A", 1000);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->momentIds, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(lease->ownerId, "A");
    EXPECT_EQ(lease->claimedAt, 1000);
    EXPECT_EQ(lease->expiresAt, 6000);
    EXPECT_EQ(lease->extractorVersion, "distiller-v2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM distillation_batch_moments WHERE batch_id = ?", {lease->id}), 2);
    EXPECT_EQ(text("SELECT owner_id FROM distillation_batches WHERE id = ?", {lease->id}), "A");
}

TEST_F(LeaseStoreTest, UnclaimableMomentFailsTheWholeClaim) {
    store->markMomentsDistilled({"m3"}, 5);
    for (const auto& ids : std::vector<std::vector<std::string>>{{"m1", "m3"}, {"m1", "missing"}, {}}) {
        EXPECT_EQ(claim(ids, "A", 1000), std::nullopt);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM distillation_batches"), 0);
}

TEST_F(LeaseStoreTest, ActiveLeaseBlocksEveryOwnerUntilItsExactExpiry) {
    ASSERT_TRUE(claim({"m1"}, "A", 1000));
    EXPECT_EQ(claim({"m1"}, "A", 2000), std::nullopt);
    EXPECT_EQ(claim({"m1", "m2"}, "B", 5999), std::nullopt);
    auto second = claim({"m1"}, "B", 6000);
    ASSERT_TRUE(second);
    EXPECT_EQ(count("SELECT COUNT(*) FROM distillation_batch_moments WHERE moment_id = 'm1'"), 2);
}

TEST_F(LeaseStoreTest, NonPositiveDurationLastsOneMillisecond) {
    auto lease = claim({"m1"}, "A", 1000, 0);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->expiresAt, 1001);
    EXPECT_EQ(claim({"m1"}, "B", 1000, -5), std::nullopt);
    EXPECT_EQ(claim({"m1"}, "B", 1001, -5)->expiresAt, 1002);
}

TEST_F(LeaseStoreTest, FinishOnceByOwnerAndOnlyThenUnblocks) {
    auto lease = claim({"m1"}, "A", 1000);
    ASSERT_TRUE(lease);
    DistillationBatchLease foreign = *lease;
    foreign.ownerId = "B";
    store->finishDistillationBatch(foreign, 1500);
    EXPECT_EQ(text("SELECT completed_at FROM distillation_batches"), std::nullopt);

    store->finishDistillationBatch(*lease, 2000);
    store->finishDistillationBatch(*lease, 3000);
    EXPECT_EQ(text("SELECT completed_at FROM distillation_batches"), "2000");
    // Finishing marks nothing distilled; the completed lease blocks nothing.
    EXPECT_EQ(store->undistilledMoments(100, 10).size(), 3u);
    EXPECT_TRUE(claim({"m1"}, "B", 2500));

    store->releaseDistillationBatch(*lease);
    EXPECT_EQ(count("SELECT COUNT(*) FROM distillation_batches WHERE id = ?", {lease->id}), 1);
}

TEST_F(LeaseStoreTest, ReleaseByOwnerFreesMomentsAtOnce) {
    auto lease = claim({"m1", "m2"}, "A", 1000);
    ASSERT_TRUE(lease);
    DistillationBatchLease foreign = *lease;
    foreign.ownerId = "B";
    store->releaseDistillationBatch(foreign);
    EXPECT_EQ(claim({"m2"}, "B", 1001), std::nullopt);

    store->releaseDistillationBatch(*lease);
    EXPECT_EQ(count("SELECT COUNT(*) FROM distillation_batch_moments"), 0);
    EXPECT_TRUE(claim({"m2"}, "B", 1001));
}

TEST_F(LeaseStoreTest, ConcurrentClaimsOfOverlappingMomentsGrantExactlyOne) {
    constexpr int kClaimers = 8;
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClaimers; ++i) {
        threads.emplace_back([&, i] {
            auto lease = claim({"m1", i % 2 == 0 ? "m2" : "m3"}, "owner-" + std::to_string(i), 1000);
            if (lease) ++granted;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(granted.load(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM distillation_batch_moments WHERE moment_id = 'm1'"), 1);
}

} // namespace
} // namespace vesk::memory
