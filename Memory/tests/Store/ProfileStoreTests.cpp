// Profile facts and confirmation questions over a real database: activity at
// the interval's ends, the fence on upserts, the independence rules of
// confirmations, revisions, retirement, answers and snapshots.

#include "Base/Concurrency/Cancellation.h"
#include "Base/Time/ManualClock.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/Operations/SourceFence.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    static ProfileFact fact(const std::string& id, const std::string& text,
                            std::optional<std::string> card = std::nullopt, double weight = 0.5) {
        ProfileFact f;
        f.id = id;
        f.category = ProfileCategory::preference;
        f.fact = text;
        f.weight = weight;
        f.sourceCard = std::move(card);
        f.updatedAt = 100;
        f.origin = ProfileFactOrigin::observed;
        return f;
    }

    void card(const std::string& id, const std::string& title = "t", const std::string& body = "b",
              const std::string& supersededBy = "") {
        pool->write([&](Database& db) {
            db.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source, "
                       "superseded_by) VALUES (?, 1, 1, 'fact', ?, ?, 0.5, 0, 'distiller', ?)",
                       {id, title, body, supersededBy.empty() ? DatabaseValue() : DatabaseValue(supersededBy)});
        });
    }

    void moment(const std::string& id, const std::string& text, const std::string& window,
                const std::string& cardId) {
        pool->write([&](Database& db) {
            db.execute("INSERT INTO moments (id, seq, ts, kind, app_bundle_id, window_title, text, device_id) VALUES "
                       "(?, 1, 1, 'ax_text', 'app', ?, ?, 'd')",
                       {id, window, text});
            db.execute("INSERT INTO card_moments (card_id, moment_id) VALUES (?, ?)", {cardId, id});
        });
    }

    std::int64_t snapshots() { return readCount(*pool, "SELECT COUNT(*) FROM profile_snapshots"); }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(ProfileStoreTest, ActivityIncludesTheStartAndExcludesTheEnd) {
    ProfileFact bounded = fact("f1", "Likes tea");
    bounded.validFrom = 1000;
    bounded.validTo = 2000;
    ProfileFact flagged = fact("f2", "Likes coffee", std::nullopt, 0.9);
    flagged.needsRederivation = true;
    store->upsertProfileFact(bounded);
    store->upsertProfileFact(flagged);

    EXPECT_TRUE(store->activeProfileFacts(999).empty());
    EXPECT_EQ(store->activeProfileFacts(1000).size(), 1u);
    EXPECT_EQ(store->activeProfileFacts(1999).size(), 1u);
    EXPECT_TRUE(store->activeProfileFacts(2000).empty());
}

TEST_F(ProfileStoreTest, UpsertUnderAFenceNeedsACurrentCardAndKeepsUsage) {
    const auto& fence = ObservedSourceFence::moments();
    fence.withValue(std::vector<Moment>{}, [&] {
        EXPECT_THROW(store->upsertProfileFact(fact("f1", "Likes tea")), CancellationError);
        EXPECT_THROW(store->upsertProfileFact(fact("f1", "Likes tea", "missing")), CancellationError);
    });
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_facts"), 0);
    EXPECT_EQ(snapshots(), 0);

    card("c1");
    fence.withValue(std::vector<Moment>{}, [&] { store->upsertProfileFact(fact("f1", "Likes tea", "c1")); });
    store->upsertProfileFact(fact("f2", "No card needed without a fence"));

    pool->write([](Database& db) { db.execute("UPDATE profile_facts SET use_count = 7 WHERE id = 'f1'"); });
    store->upsertProfileFact(fact("f1", "Likes green tea", "c1"));
    EXPECT_EQ(readText(*pool, "SELECT fact FROM profile_facts WHERE id = 'f1'"), "Likes green tea");
    EXPECT_EQ(readCount(*pool, "SELECT use_count FROM profile_facts WHERE id = 'f1'"), 7);
}

TEST_F(ProfileStoreTest, SnapshotsFollowTheRenderedProfileAndAreStampedWithTheChange) {
    store->upsertProfileFact(fact("f1", "Likes tea"));
    EXPECT_EQ(snapshots(), 1);
    EXPECT_EQ(readCount(*pool, "SELECT created_at FROM profile_snapshots"), 100);
    EXPECT_EQ(readText(*pool, "SELECT rendered FROM profile_snapshots"), "## Preferences\n- Likes tea");

    store->upsertProfileFact(fact("f1", "Likes tea"));
    EXPECT_EQ(snapshots(), 1);

    // Retiring a missing fact changes nothing but still records a differing
    // profile, stamped with the earlier time.
    pool->write([](Database& db) { db.execute("DELETE FROM profile_facts"); });
    store->retireProfileFact("missing", 50);
    EXPECT_EQ(snapshots(), 2);
    EXPECT_EQ(readText(*pool, "SELECT rendered FROM profile_snapshots WHERE created_at = 50"), "");
}

TEST_F(ProfileStoreTest, AFailingSnapshotRollsTheChangeBackWithIt) {
    // The snapshot is part of the change's own transaction: a change is never
    // committed while its caller receives an error.
    pool->write([](Database& db) {
        db.execute("CREATE TRIGGER refuse_snapshots BEFORE INSERT ON profile_snapshots "
                   "BEGIN SELECT RAISE(ABORT, 'no snapshots'); END");
    });
    EXPECT_ANY_THROW(store->upsertProfileFact(fact("f1", "Likes tea")));
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_facts"), 0);
}

TEST_F(ProfileStoreTest, ConfirmationNeedsAnIndependentUsableCard) {
    card("c1", "Tea", "Kari drinks tea");
    card("same", "Tea", "Kari drinks tea");
    card("sharedMoment", "Tea again", "x");
    card("sameText", "Tea 3", "y");
    card("otherWindow", "Tea 4", "z");
    card("superseded", "Tea 5", "w", "c1");
    moment("m1", "tea time", "Chat", "c1");
    pool->write([](Database& db) {
        db.execute("INSERT INTO card_moments (card_id, moment_id) VALUES ('sharedMoment', 'm1')");
    });
    moment("m2", "tea time", "Chat", "sameText");
    moment("m3", "tea time", "Mail", "otherWindow");
    store->upsertProfileFact(fact("f1", "Likes tea", "c1"));
    const ProfileFact copy = store->activeProfileFacts(200).at(0);

    struct Case {
        const char* card;
        std::int64_t at;
    };
    for (const auto& c : {Case{"c1", 500}, Case{"same", 500}, Case{"sharedMoment", 500}, Case{"sameText", 500},
                          Case{"superseded", 500}, Case{"missing", 500}}) {
        EXPECT_FALSE(store->confirmProfileFact(copy, c.card, c.at)) << c.card;
    }
    EXPECT_TRUE(store->confirmProfileFact(copy, "otherWindow", 500));
    // The copy is stale now.
    EXPECT_FALSE(store->confirmProfileFact(copy, "otherWindow", 600));
    auto stored = store->activeProfileFacts(700).at(0);
    EXPECT_EQ(stored.evidenceCount, 2);
    EXPECT_EQ(stored.lastConfirmedAt, 500);
    EXPECT_EQ(stored.sourceCard, "c1");

    ProfileFact future = fact("f2", "Likes jazz", std::nullopt);
    future.validFrom = 1000;
    store->upsertProfileFact(future);
    EXPECT_FALSE(store->confirmProfileFact(future, "otherWindow", 999));
    EXPECT_TRUE(store->confirmProfileFact(future, "otherWindow", 1000));
}

TEST_F(ProfileStoreTest, RevisionReplacesObservedFactsAndFlagsTheirSiblings) {
    card("c2");
    card("c1", "t", "b", "c2");
    store->upsertProfileFact(fact("old", "Works at Acme", "c1"));
    store->upsertProfileFact(fact("sibling", "Commutes to Acme", "c1"));
    pool->write([](Database& db) { db.execute("UPDATE profile_facts SET needs_rederivation = 1 WHERE id = 'old'"); });
    ProfileFact copy = fact("old", "Works at Acme", "c1");

    ProfileFact stated = fact("mine", "Stated by me", "c1");
    stated.origin = ProfileFactOrigin::userStated;
    store->upsertProfileFact(stated);
    EXPECT_FALSE(store->reviseObservedProfileFact(stated, fact("r0", "x", "c2"), 500));
    EXPECT_FALSE(store->reviseObservedProfileFact(copy, fact("r1", "Works at Beta", "c1"), 500));

    EXPECT_TRUE(store->reviseObservedProfileFact(copy, fact("r2", "Works at Beta", "c2"), 500));
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'old'"), 500);
    EXPECT_EQ(readCount(*pool, "SELECT needs_rederivation FROM profile_facts WHERE id = 'sibling'"), 1);
    EXPECT_EQ(readCount(*pool, "SELECT needs_rederivation FROM profile_facts WHERE id = 'r2'"), 0);
}

TEST_F(ProfileStoreTest, ApplyAndRetireEndFactsAndCloseTheirQuestions) {
    ProfileFact ended = fact("ended", "Old");
    ended.validTo = 50;
    store->upsertProfileFact(ended);
    store->upsertProfileFact(fact("open", "Likes tea"));
    store->applyProfileFact(fact("new", "Likes coffee"), {"ended", "missing"}, 300);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'ended'"), 300);

    store->recordProfileConfirmation(ProfileConfirmation{"q1", "open", "Likes green tea", 10, std::nullopt,
                                                         std::nullopt});
    store->retireProfileFact("open", 400);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'open'"), 400);
    EXPECT_EQ(readText(*pool, "SELECT resolution FROM profile_confirmations WHERE id = 'q1'"), "no_longer");
    store->retireProfileFact("open", 900);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'open'"), 400);
}

TEST_F(ProfileStoreTest, QuestionsAreStoredOncePerProposalAndOnlyAgainstTheReadFact) {
    store->upsertProfileFact(fact("f1", "Likes tea"));
    const ProfileFact copy = store->activeProfileFacts(200).at(0);
    const ProfileConfirmation q1{"q1", "f1", "Likes coffee", 10, std::nullopt, std::nullopt};

    EXPECT_TRUE(store->recordProfileConfirmation(q1, copy));
    EXPECT_FALSE(store->recordProfileConfirmation(ProfileConfirmation{"q2", "f1", "Likes coffee", 11, {}, {}}, copy));
    EXPECT_TRUE(store->recordProfileConfirmation(ProfileConfirmation{"q3", "f1", "Likes water", 12, {}, {}}, copy));
    EXPECT_FALSE(store->recordProfileConfirmation(ProfileConfirmation{"q4", "f2", "x", 12, {}, {}}, copy));
    ProfileFact stale = copy;
    stale.weight = 0.9;
    EXPECT_FALSE(store->recordProfileConfirmation(ProfileConfirmation{"q5", "f1", "y", 12, {}, {}}, stale));

    ProfileFact future = fact("f9", "Later");
    future.validFrom = 20;
    store->upsertProfileFact(future);
    EXPECT_FALSE(store->recordProfileConfirmation(ProfileConfirmation{"q6", "f9", "z", 19, {}, {}}, future));
    EXPECT_TRUE(store->recordProfileConfirmation(ProfileConfirmation{"q7", "f9", "z", 20, {}, {}}, future));

    // Without an expected fact, a question about a missing fact is stored
    // but never pending.
    store->recordProfileConfirmation(ProfileConfirmation{"q0", "gone", "w", 1, {}, {}});
    EXPECT_EQ(store->pendingProfileConfirmation()->id, "q1");
}

TEST_F(ProfileStoreTest, AnswersChangeTheFactOnceAndOnlyWhileItExists) {
    store->upsertProfileFact(fact("f1", "Likes tea", std::nullopt, 0.3));
    store->upsertProfileFact(fact("f2", "Likes jazz", std::nullopt, 0.8));
    store->upsertProfileFact(fact("f3", "Likes rain"));
    store->recordProfileConfirmation(ProfileConfirmation{"q1", "f1", "Likes coffee", 1, {}, {}});
    store->recordProfileConfirmation(ProfileConfirmation{"q2", "f2", "Likes blues", 2, {}, {}});
    store->recordProfileConfirmation(ProfileConfirmation{"q3", "f3", "Likes sun", 3, {}, {}});
    store->recordProfileConfirmation(ProfileConfirmation{"q4", "f1", "Likes milk", 4, {}, {}});
    store->recordProfileConfirmation(ProfileConfirmation{"qx", "none", "?", 0, {}, {}});

    store->resolveProfileConfirmation("q1", ProfileConfirmation::Resolution::noLonger, 1000);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'f1'"), 1000);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_facts WHERE fact = 'Likes coffee' AND weight = 0.6 AND "
                               "valid_from = 1000 AND origin = 'user_stated' AND user_edited = 1"),
              1);
    store->resolveProfileConfirmation("q1", ProfileConfirmation::Resolution::noLonger, 2000);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_facts WHERE fact = 'Likes coffee'"), 1);

    store->resolveProfileConfirmation("q2", ProfileConfirmation::Resolution::noLonger, 1000);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_facts WHERE fact = 'Likes blues' AND weight = 0.8"), 1);

    store->resolveProfileConfirmation("q3", ProfileConfirmation::Resolution::stillTrue, 1100);
    EXPECT_EQ(readCount(*pool, "SELECT evidence_count FROM profile_facts WHERE id = 'f3'"), 2);
    EXPECT_EQ(readText(*pool, "SELECT origin FROM profile_facts WHERE id = 'f3'"), "user_stated");

    store->resolveProfileConfirmation("q4", ProfileConfirmation::Resolution::dismissed, 1200);
    EXPECT_EQ(readText(*pool, "SELECT resolution FROM profile_confirmations WHERE id = 'q4'"), "dismissed");
    store->resolveProfileConfirmation("qx", ProfileConfirmation::Resolution::dismissed, 1200);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_confirmations WHERE id = 'qx' AND resolved_at IS NULL"),
              1);
}

} // namespace
} // namespace vesk::memory
