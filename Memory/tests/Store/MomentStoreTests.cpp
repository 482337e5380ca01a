// Moments and capture batches: all-or-nothing inserts, the whole-row session
// save of a batch, sequence numbers and the reads by id, range, recency and
// distillation state.

#include "Memory/tests/CardTestSupport.h"

#include "Memory/SQLite/SQLiteError.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

std::vector<std::string> idsOf(const std::vector<Moment>& moments) {
    std::vector<std::string> ids;
    for (const auto& m : moments) ids.push_back(m.id);
    return ids;
}

using MomentStoreTest = StoreTest;

TEST_F(MomentStoreTest, InsertRoundTripsEveryFieldAndEmptyListStoresNothing) {
    Moment full = moment("m1", 100, 7, "hello");
    full.kind = MomentKind::urlVisit;
    full.appBundleId = "app";
    full.windowTitle = "Window";
    full.url = "https://example.test/a";
    full.framePath = "2025-01-01/m1.heic.enc";
    full.audioPath = "a.m4a";
    full.sessionId = "s1";
    full.meta = "{\"k\":1}";
    full.deletedAt = 5;
    full.distilledAt = 6;
    store->insertMoments({});
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments"), 0);
    store->insertMoments({full});
    EXPECT_EQ(store->moments(std::vector<std::string>{"m1"}), std::vector<Moment>{full});
}

TEST_F(MomentStoreTest, CaptureBatchIsAtomicAcrossSessionsAndMoments) {
    store->insertMoments({moment("m-existing", 10)});
    EXPECT_THROW(store->insertCaptureBatch({moment("m-new", 20), moment("m-existing", 30)},
                                           {workSession("s1", 5)}),
                 SQLiteError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments"), 1);
}

TEST_F(MomentStoreTest, CaptureBatchSavesSessionWholeWithoutTouchingDaySummaries) {
    seed<WorkSession>({workSession("s1", 5, std::nullopt, "Old title")});
    Card summary = card("d1");
    summary.type = CardType::dailySummary;
    summary.meta = R"({"rollup_session_ids":["s1"]})";
    seed<Card>({summary});

    Moment m = moment("m1", 20, 1);
    m.sessionId = "s1";
    store->insertCaptureBatch({m}, {workSession("s1", 5, 50), workSession("s2", 60)});

    auto saved = store->session("s1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, std::nullopt);
    EXPECT_EQ(saved->endedAt, 50);
    EXPECT_TRUE(store->session("s2"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = 'd1'"), 1);
    EXPECT_EQ(store->momentsForSession("s1", 10).size(), 1u);
}

TEST_F(MomentStoreTest, NextSeqCountsEveryRowAndReservesNothing) {
    EXPECT_EQ(store->nextMomentSeq(), 1);
    Moment deleted = moment("m1", 10, 41);
    deleted.deletedAt = 11;
    deleted.distilledAt = 12;
    store->insertMoments({moment("m0", 5, 3), deleted});
    EXPECT_EQ(store->nextMomentSeq(), 42);
    EXPECT_EQ(store->nextMomentSeq(), 42);
}

TEST_F(MomentStoreTest, CaptureBatchesNumberedFromNextSeqStayConsecutive) {
    std::int64_t seq = store->nextMomentSeq();
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<Moment> moments;
        for (int i = 0; i < 4; ++i) {
            moments.push_back(moment("b" + std::to_string(batch) + "-" + std::to_string(i), seq, seq));
            ++seq;
        }
        store->insertCaptureBatch(moments, {});
    }
    EXPECT_EQ(store->nextMomentSeq(), 13);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT seq) FROM moments"), 12);
}

TEST_F(MomentStoreTest, ReadByIdsReturnsAnyStateOnceAndSkipsUnknown) {
    Moment deleted = moment("m2", 20);
    deleted.deletedAt = 21;
    store->insertMoments({moment("m1", 10), deleted});
    auto found = idsOf(store->moments(std::vector<std::string>{"m1", "m1", "m2", "nope"}));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_TRUE(store->moments(std::vector<std::string>{}).empty());
}

TEST_F(MomentStoreTest, RangeReadIncludesBothEndsFiltersKindsAndSkipsDeleted) {
    Moment shot = moment("shot", 200);
    shot.kind = MomentKind::screenshot;
    Moment gone = moment("gone", 150);
    gone.deletedAt = 1;
    store->insertMoments({moment("low", 100), shot, gone, moment("out", 201)});
    EXPECT_EQ(idsOf(store->moments(ClosedRange{100, 200}, std::nullopt)), (std::vector<std::string>{"low", "shot"}));
    EXPECT_EQ(idsOf(store->moments(ClosedRange{100, 200}, std::vector<MomentKind>{MomentKind::screenshot})),
              std::vector<std::string>{"shot"});
    EXPECT_TRUE(store->moments(ClosedRange{100, 200}, std::vector<MomentKind>{}).empty());
}

TEST_F(MomentStoreTest, RecentMomentsNewestFirstWithInclusiveStartAndLimit) {
    store->insertMoments({moment("a", 100), moment("b", 200), moment("c", 300), moment("old", 99)});
    EXPECT_EQ(idsOf(store->recentMoments(100, 2)), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(idsOf(store->recentMoments(100, -1)), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(store->recentMoments(100, 0).empty());
}

TEST_F(MomentStoreTest, UndistilledLeavesOutBoundaryDistilledAndDeleted) {
    Moment distilled = moment("distilled", 10);
    distilled.distilledAt = 11;
    Moment deleted = moment("deleted", 12);
    deleted.deletedAt = 13;
    store->insertMoments({moment("early", 5), distilled, deleted, moment("boundary", 50), moment("mid", 20)});
    EXPECT_EQ(idsOf(store->undistilledMoments(50, 10)), (std::vector<std::string>{"early", "mid"}));
    EXPECT_EQ(idsOf(store->undistilledMoments(50, 1)), std::vector<std::string>{"early"});
}

TEST_F(MomentStoreTest, MarkDistilledOverwritesAndEmptyListNeedsNoDatabase) {
    Moment done = moment("done", 10);
    done.distilledAt = 5;
    store->insertMoments({done, moment("fresh", 20)});
    store->markMomentsDistilled({"done", "fresh", "unknown"}, 99);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments WHERE distilled_at = 99"), 2);

    store->closeForErasure();
    EXPECT_NO_THROW(store->markMomentsDistilled({}, 100));
}

} // namespace
} // namespace vesk::memory
