// Work sessions: the whole-row save, day summaries removed when a title or
// summary changes, overlap reads, the open session and deletion that
// detaches moments and cards.

#include "Memory/tests/CardTestSupport.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

class SessionStoreTest : public StoreTest {
protected:
    /// A day summary naming `sessionIds`, with a fact drawn from it.
    void seedDaySummary(const std::string& id, const std::string& sessionIds) {
        Card summary = card(id);
        summary.type = CardType::dailySummary;
        summary.meta = R"({"day":"2025-01-02","rollup_session_ids":)" + sessionIds + "}";
        seed<Card>({summary});
    }
};

TEST_F(SessionStoreTest, NewSessionIsInsertedAndInvalidatesNothing) {
    seedDaySummary("d1", R"(["s1"])");
    store->upsertSession(workSession("s1", 10, std::nullopt, "Title"));
    EXPECT_EQ(store->session("s1"), workSession("s1", 10, std::nullopt, "Title"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);
}

TEST_F(SessionStoreTest, TitleOrSummaryChangeRemovesDaySummariesThatNameTheSession) {
    struct Case {
        const char* name;
        WorkSession stored;
        WorkSession updated;
        bool removes;
    };
    WorkSession titled = workSession("s1", 10, 20, "Writing");
    WorkSession summarised = titled;
    summarised.summary = "Draft";
    WorkSession later = titled;
    later.endedAt = 90;
    later.apps = {"editor"};
    WorkSession composed = workSession("s1", 10, 20, "Caf\u00e9");
    WorkSession decomposed = workSession("s1", 10, 20, "Cafe\u0301");
    const std::vector<Case> cases{
        {"title given", workSession("s1", 10), titled, true},
        {"summary cleared", summarised, titled, true},
        {"only times and apps", titled, later, false},
        {"canonically equal title", composed, decomposed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM sessions");
        execute("DELETE FROM cards");
        seed<WorkSession>({c.stored});
        seedDaySummary("d1", R"(["s0","s1"])");
        seedDaySummary("other", R"(["s2"])");
        Card broken = card("broken");
        broken.type = CardType::dailySummary;
        broken.meta = "not json s1";
        seed<Card>({broken});

        store->upsertSession(c.updated);
        EXPECT_EQ(store->session("s1"), c.updated);
        EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = 'd1'"), c.removes ? 0 : 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id IN ('other', 'broken')"), 2);
    }
}

TEST_F(SessionStoreTest, RemovedDaySummaryResetsItsCheckpointAndDropsItsFacts) {
    seed<WorkSession>({workSession("s1", 10)});
    seedDaySummary("d1", R"(["s1"])");
    execute("INSERT INTO settings (key, value, updated_at) VALUES ('daily_summary.last_day', '2025-01-02', 0)");
    execute(
        "INSERT INTO profile_facts (id, category, fact, weight, source_card, user_edited, evidence_count, origin, "
        "needs_rederivation) VALUES ('f1', 'goal', 'Ship', 1, 'd1', 0, 1, 'observed', 0)");
    store->upsertSession(workSession("s1", 10, std::nullopt, "Named"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'daily_summary.last_day'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts"), 0);
}

TEST_F(SessionStoreTest, RangeReadIncludesTouchingAndOpenSessions) {
    seed<WorkSession>({workSession("before", 10, 99), workSession("touchLow", 50, 100),
                       workSession("touchHigh", 200, 300), workSession("openInside", 150),
                       workSession("openEarly", 20), workSession("after", 201)});
    std::vector<std::string> ids;
    for (const auto& s : store->sessions(ClosedRange{100, 200})) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"openEarly", "touchLow", "openInside", "touchHigh"}));
}

TEST_F(SessionStoreTest, OpenSessionIsTheLatestStartedOpenOne) {
    EXPECT_EQ(store->openSession(), std::nullopt);
    seed<WorkSession>({workSession("closed", 500, 600), workSession("older", 100), workSession("newer", 300)});
    ASSERT_TRUE(store->openSession());
    EXPECT_EQ(store->openSession()->id, "newer");
}

TEST_F(SessionStoreTest, SessionReadsListCurrentCardsAndEarliestLiveMoments) {
    std::vector<Moment> moments;
    for (int i = 0; i < 5; ++i) {
        Moment m = moment("m" + std::to_string(i), 100 - i * 10);
        m.sessionId = "s1";
        moments.push_back(m);
    }
    moments[4].deletedAt = 1;  // the earliest one
    store->insertMoments(moments);
    auto firstTwo = store->momentsForSession("s1", 2);
    ASSERT_EQ(firstTwo.size(), 2u);
    EXPECT_EQ(firstTwo[0].id, "m3");
    EXPECT_EQ(firstTwo[1].id, "m2");

    Card current = card("current", 50);
    Card newer = card("newer", 60);
    Card superseded = card("superseded", 70);
    superseded.supersededBy = "current";
    Card deleted = card("deleted", 80);
    deleted.deletedAt = 1;
    Card disputed = card("disputed", 90);
    for (Card* c : {&current, &newer, &superseded, &deleted, &disputed}) c->sessionId = "s1";
    seed<Card>({current, newer, superseded, deleted, disputed});
    execute(
        "INSERT INTO profile_facts (id, category, fact, weight, source_card, user_edited, evidence_count, origin, "
        "needs_rederivation) VALUES ('f1', 'goal', 'x', 1, 'disputed', 0, 1, 'observed', 1)");
    std::vector<std::string> ids;
    for (const auto& c : store->cardsForSession("s1", 10)) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"newer", "current"}));
}

TEST_F(SessionStoreTest, DeleteDetachesMomentsAndCardsAndRemovesSummaries) {
    seed<WorkSession>({workSession("s1", 10)});
    Moment m = moment("m1", 20);
    m.sessionId = "s1";
    store->insertMoments({m});
    Card c = card("c1");
    c.sessionId = "s1";
    seed<Card>({c});
    seedDaySummary("d1", R"(["s1"])");

    store->deleteSession("s1");
    EXPECT_EQ(store->session("s1"), std::nullopt);
    EXPECT_TRUE(store->momentsForSession("s1", 10).empty());
    EXPECT_TRUE(store->cardsForSession("s1", 10).empty());
    EXPECT_EQ(store->moments(std::vector<std::string>{"m1"}).at(0).sessionId, std::nullopt);
    EXPECT_EQ(store->card("c1")->sessionId, std::nullopt);
    EXPECT_EQ(store->card("d1"), std::nullopt);
    EXPECT_NO_THROW(store->deleteSession("missing"));
}

} // namespace
} // namespace vesk::memory
