// save_note: the card, the daily write budget per client and UTC day,
// deduplication against what the client may see, and taking a note back
// when its answer does not go through.

#include "ContextConnector/tests/Router/RouterTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vesk::connector {
namespace {

using testing::kNow;
using testing::kNowMillis;

const std::string kAlreadyPresent = "This note was already present in Tavren memory, so no duplicate was created.";
/// 2025-06-16T00:00:00Z, the first instant after kNow's UTC day.
constexpr std::int64_t kNextDayMillis = 1'750'032'000'000;

class NoteSavingTest : public testing::RouterTest {
protected:
    ConnectorCallResult save(const std::string& header, const std::string& note, Date now = kNow) {
        return call(header, "save_note", nlohmann::json{{"note", note}}.dump(), now);
    }
    std::string saved(const std::string& who) const { return "Saved to Tavren memory via " + who + "."; }

    std::vector<kit::Card> notes() const { return sqlite->latestSavedCards(100, {}); }
    std::optional<std::string> count(const ConnectorClientRecord& client, const std::string& day) const {
        return sqlite->setting("connector.write_count." + client.id + "." + day);
    }
    std::vector<std::string> events() const {
        std::vector<std::string> all;
        for (const auto& row : auditRows()) all.push_back(row.event);
        return all;
    }
};

TEST_F(NoteSavingTest, ANoteBecomesAnAgentFactCardAndIsAuditedTwice) {
    const auto header = pair("Writer / Bot", {ConnectorGrant::write});
    const std::string note = "  First line\nsecond line  ";
    EXPECT_EQ(save(header, note), (ConnectorCallResult{saved("Writer / Bot"), false}));

    const auto stored = notes();
    ASSERT_EQ(stored.size(), 1u);
    const kit::Card& card = stored[0];
    EXPECT_EQ(card.title, "First line second line");
    EXPECT_EQ(card.body, note);
    EXPECT_EQ(card.type, kit::CardType::fact);
    EXPECT_EQ(card.source, kit::CardSource::agent);
    EXPECT_EQ(card.importance, 0.8);
    EXPECT_FALSE(card.pinned);
    EXPECT_EQ(card.createdAt, kNowMillis);
    EXPECT_EQ(card.occurredAt, kNowMillis);
    EXPECT_EQ(card.meta, R"({"connector_client":"Writer \/ Bot"})");
    EXPECT_EQ(card.claimKey, std::nullopt);
    EXPECT_EQ(count(clients[0], "2025-06-15"), "1");

    const auto rows = auditRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].event, "connector_write_requested");
    EXPECT_EQ(*rows[0].detail, R"({"client":"Writer \/ Bot","client_id":")" + clients[0].id +
                                   R"(","query_preview":"  First line\nsecond line  ","result_tokens":6,"tool":"save_note"})");
    EXPECT_EQ(rows[1].event, "connector_write");
    EXPECT_EQ(*rows[1].detail, R"({"client":"Writer \/ Bot","client_id":")" + clients[0].id +
                                   R"(","deduplicated":"false","query_preview":"  First line\nsecond line  ",)"
                                   R"("result_tokens":10,"tool":"save_note"})");

    // A long note: a 72-character title, the whole note as body.
    const std::string longNote = "  " + std::string(298, 'x');
    EXPECT_FALSE(save(header, longNote, kNow.addingTimeInterval(1)).isError);
    const auto longCard = notes().front().body == longNote ? notes().front() : notes().back();
    EXPECT_EQ(longCard.title, std::string(72, 'x'));
    EXPECT_EQ(longCard.body, longNote);
}

TEST_F(NoteSavingTest, TwentyNotesPerClientAndUTCDay) {
    const auto first = pair("First", {ConnectorGrant::write});
    const auto second = pair("Second", {ConnectorGrant::write});
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(save(first, "note " + std::to_string(i), kNow.addingTimeInterval(i)).text, saved("First")) << i;
    }
    EXPECT_EQ(count(clients[0], "2025-06-15"), "20");
    const std::size_t rowsBefore = auditRows().size();

    const Date lastMoment = Date::fromUnixMillis(kNextDayMillis - 1);
    EXPECT_EQ(save(first, "note 21", lastMoment),
              (ConnectorCallResult{std::string(ConnectorMessages::writeLimit), true}));
    EXPECT_EQ(notes().size(), 20u);
    EXPECT_EQ(count(clients[0], "2025-06-15"), "20");
    // The refused write was requested (audited) and then denied.
    const auto rows = auditRows();
    ASSERT_EQ(rows.size(), rowsBefore + 2);
    EXPECT_EQ(rows[rowsBefore].event, "connector_write_requested");
    EXPECT_EQ(detailOf(rows[rowsBefore + 1]),
              (nlohmann::json{{"client", "First"}, {"client_id", clients[0].id}, {"reason", "write_limit"},
                              {"tool", "save_note"}}));

    // Another client has its own budget; at 00:00 UTC the first starts over.
    EXPECT_EQ(save(second, "note 21", lastMoment).text, saved("Second"));
    EXPECT_EQ(save(first, "note 22", Date::fromUnixMillis(kNextDayMillis)).text, saved("First"));
    EXPECT_EQ(count(clients[0], "2025-06-16"), "1");
    EXPECT_EQ(count(clients[1], "2025-06-15"), "1");
}

TEST_F(NoteSavingTest, TheStoredCountCarriesOverARestart) {
    const auto header = pair("Writer", {ConnectorGrant::write});
    sqlite->setSetting("connector.write_count." + clients[0].id + ".2025-06-15", "7");
    makeRouter();
    for (int i = 0; i < 13; ++i) ASSERT_FALSE(save(header, "n" + std::to_string(i), kNow.addingTimeInterval(i)).isError);
    EXPECT_EQ(save(header, "one too many", kNow.addingTimeInterval(20)).text, ConnectorMessages::writeLimit);
    EXPECT_EQ(store->writeCountReads, 1);

    // A stored count that is no decimal number counts as none.
    sqlite->setSetting("connector.write_count." + clients[0].id + ".2025-06-16", "7 notes");
    makeRouter();
    EXPECT_FALSE(save(header, "fresh", Date::fromUnixMillis(kNextDayMillis)).isError);
    EXPECT_EQ(count(clients[0], "2025-06-16"), "1");
}

TEST_F(NoteSavingTest, ConcurrentFirstSavesOfADayShareOneRead) {
    const auto header = pair("Writer", {ConnectorGrant::write});
    // The first read of the day's count waits until both saves have been
    // requested, so the second finds the count still loading (or loaded).
    std::promise<void> bothRequested;
    std::shared_future<void> requested = bothRequested.get_future().share();
    std::atomic<int> requests = 0;
    store->afterAudit = [&](const kit::AuditLogEntry& entry) {
        if (entry.event == "connector_write_requested" && ++requests == 2) bothRequested.set_value();
    };
    store->beforeWriteCountRead = [&] { requested.wait(); };

    ConnectorCallResult first, second;
    std::thread other([&] { second = save(header, "second note"); });
    first = save(header, "first note");
    other.join();
    EXPECT_EQ(first.text, saved("Writer"));
    EXPECT_EQ(second.text, saved("Writer"));
    EXPECT_EQ(store->writeCountReads, 1);
    EXPECT_EQ(count(clients[0], "2025-06-15"), "2");
    EXPECT_EQ(notes().size(), 2u);
}

TEST_F(NoteSavingTest, DuplicatesCountOnlyAgainstCardsTheClientMaySee) {
    const auto reader = pair("Reader", {ConnectorGrant::memory, ConnectorGrant::write});
    const auto writer = pair("Writer", {ConnectorGrant::write});
    const std::string text = "Ada likes green tea";
    add(card("visible", "Ada likes green tea", text, testing::provenanceMeta(testing::kOpenApp)));
    auto tick = [n = 0]() mutable { return kNow.addingTimeInterval(++n); };

    // A client that may read memory learns nothing new from "already present".
    EXPECT_EQ(save(reader, text, tick()), (ConnectorCallResult{kAlreadyPresent, false}));
    EXPECT_EQ(events(), (std::vector<std::string>{"connector_write"}));
    EXPECT_EQ(detailOf(auditRows().back())["deduplicated"], "true");
    EXPECT_EQ(count(clients[0], "2025-06-15"), std::nullopt);
    EXPECT_EQ(notes().size(), 1u);

    // A write-only client cannot read memory, so it cannot probe it either.
    EXPECT_EQ(save(writer, text, tick()).text, saved("Writer"));

    // Nor does a card the policy hides count, even for a reader.
    const std::string secret = "The launch code is orchid";
    add(card("hidden", "Launch", secret, testing::provenanceMeta(testing::kBlockedApp)));
    blockApp();
    EXPECT_EQ(save(reader, secret, tick()).text, saved("Reader"));
    // ... nor one of another type.
    add(card("summary", "Day", "Walked the dog at noon", std::nullopt, kNowMillis, kit::CardType::dailySummary,
             kit::CardSource::userExplicit));
    EXPECT_EQ(save(reader, "Walked the dog at noon", tick()).text, saved("Reader"));
}

TEST_F(NoteSavingTest, SimilarityThresholdIsInclusive) {
    const auto reader = pair("Reader", {ConnectorGrant::memory, ConnectorGrant::write});
    add(card("near", "Near", "Something close", testing::provenanceMeta(testing::kOpenApp)));
    double similarity = 0.86;
    store->vectorHits = [&] { return std::vector<memory::CardVectorHit>{{"near", similarity}}; };
    EXPECT_EQ(save(reader, "a note").text, kAlreadyPresent);
    similarity = 0.8599;
    EXPECT_EQ(save(reader, "a note", kNow.addingTimeInterval(1)).text, saved("Reader"));
}

TEST_F(NoteSavingTest, ANoteWhoseAnswerDoesNotGoThroughIsTakenBack) {
    const auto header = pair("Writer", {ConnectorGrant::write});

    // Switched off after the answer was audited: deleted, the write returned.
    afterFinalAudit = [this] {
        gate->disable();
        gate->enable();
    };
    EXPECT_EQ(save(header, "switched off late"),
              (ConnectorCallResult{std::string(ConnectorMessages::connectorDisabled), true}));
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(count(clients[0], "2025-06-15"), "0");
    EXPECT_EQ(events(), (std::vector<std::string>{"connector_write_requested", "connector_write"}));
    afterFinalAudit = {};

    // Revoked while the card was being written: a bad-token denial without
    // the client, and nothing kept.
    beforeNoteCommit = [this] { registry->revoke(clients[0].id, kNow); };
    EXPECT_EQ(save(header, "revoked meanwhile", kNow.addingTimeInterval(1)),
              (ConnectorCallResult{std::string(ConnectorMessages::badToken), true}));
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(count(clients[0], "2025-06-15"), "0");
    EXPECT_EQ(detailOf(auditRows().back()), (nlohmann::json{{"reason", "bad_token"}, {"tool", "save_note"}}));
}

TEST_F(NoteSavingTest, AGrantRemovedWhileSavingRefusesTheWrite) {
    const auto header = pair("Writer", {ConnectorGrant::write, ConnectorGrant::profile});
    beforeNoteCommit = [this] { registry->updateGrants(clients[0].id, {ConnectorGrant::profile}); };
    EXPECT_EQ(save(header, "no longer allowed"),
              (ConnectorCallResult{std::string(ConnectorMessages::noGrant), true}));
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(count(clients[0], "2025-06-15"), "0");
    EXPECT_EQ(detailOf(auditRows().back())["reason"], "no_grant");
}

TEST_F(NoteSavingTest, StoreFailuresLeaveNothingWrittenAndTheBudgetUnchanged) {
    const auto header = pair("Writer", {ConnectorGrant::write});
    const ConnectorCallResult internal{std::string(ConnectorMessages::internalError), true};
    auto tick = [n = 0]() mutable { return kNow.addingTimeInterval(++n); };

    store->failInsert = true;
    EXPECT_EQ(save(header, "insert fails", tick()), internal);
    store->failInsert = false;
    store->failEmbedding = true;
    EXPECT_EQ(save(header, "embedding fails", tick()), internal);
    store->failEmbedding = false;
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(count(clients[0], "2025-06-15"), "0");

    // The count cannot be stored: nothing is written and the cache is not
    // left counting the failed reservation.
    store->failSetSetting = true;
    EXPECT_EQ(save(header, "count fails", tick()), internal);
    store->failSetSetting = false;
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(save(header, "works again", tick()).text, saved("Writer"));
    EXPECT_EQ(count(clients[0], "2025-06-15"), "1");

    // The write request cannot be audited: nothing reserved or written.
    store->failAudit = true;
    EXPECT_EQ(save(header, "audit fails", tick()), internal);
    EXPECT_EQ(count(clients[0], "2025-06-15"), "1");
    EXPECT_EQ(notes().size(), 1u);
}

} // namespace
} // namespace vesk::connector
