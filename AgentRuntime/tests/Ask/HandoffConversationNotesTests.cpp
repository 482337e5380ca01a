#include "AgentRuntime/Ask/HandoffConversationNotes.h"

#include "Base/Time/ManualClock.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vesk::agent {
namespace {

using automation::ComputerUseSessionSnapshot;
using automation::ComputerUseSessionStatus;
using automation::ScreenGuidanceSessionSnapshot;
using automation::ScreenGuidanceSessionStatus;
using Outcome = AcceptedAskRequestOutcome;
using Owner = AcceptedAskRequestOwnerKind;

constexpr std::string_view kProvenance = R"("_vesk_cloud_provenance":{"bundle_ids":[],"complete":false,"urls":[]})";
const Date kNow = Date::fromUnixMillis(1767614400000);

/// The ledger operations of the orchestrator, over the same store, with the
/// settlements they were asked for.
class FakeLedger final : public HandoffConversationNotes::Ledger {
public:
    explicit FakeLedger(std::shared_ptr<memory::SQLiteMemoryStore> store) : store_(std::move(store)) {}

    struct Settled {
        Owner kind;
        std::string ownerID;
        std::string threadID;
        Outcome outcome;
        std::optional<std::string> failureCode;
        bool operator==(const Settled&) const = default;
    };

    kit::AgentThread resolveThread(const std::optional<std::string>& requested, std::string_view,
                                   const TurnInputOrigin&, std::int64_t now) override {
        if (requested) {
            if (auto thread = store_->thread(*requested); thread && thread->isOpen()) return *thread;
        }
        return create("resolved", now);
    }
    kit::AgentThread createSummaryThread(std::string_view title, std::int64_t now) override {
        summaryTitles.emplace_back(title);
        return create("summary", now);
    }
    std::optional<AcceptedAskRequestReceipt> acceptedOwnerReceipt(Owner, const std::string& ownerID,
                                                                  const std::string&) override {
        if (ownerID == boundOwner) return receipt;
        return std::nullopt;
    }
    bool hasAcceptedOwner(Owner, const std::string& ownerID, const std::string& threadID) override {
        return ownerID == boundOwner && threadID == boundThread;
    }
    std::optional<kit::AgentThread> eligibleOwnerThread(const std::string& threadID, Owner kind,
                                                        const std::string& ownerID) override {
        auto thread = store_->thread(threadID);
        if (!thread || (!thread->isOpen() && !hasAcceptedOwner(kind, ownerID, threadID))) return std::nullopt;
        return thread;
    }
    void settleAcceptedRequestOwner(Owner kind, const std::string& ownerID, const std::string& threadID,
                                    Outcome outcome, const std::optional<std::string>& failureCode,
                                    const std::optional<std::string>&) override {
        settled.push_back({kind, ownerID, threadID, outcome, failureCode});
    }
    void appendBackgroundMessageIfAbsent(const kit::AgentMessage& message) override {
        const auto existing = store_->messages(message.threadId);
        if (std::none_of(existing.begin(), existing.end(), [&](const auto& m) { return m.id == message.id; })) {
            store_->appendMessage(message);
        }
    }

    std::string boundOwner;
    std::string boundThread;
    AcceptedAskRequestReceipt receipt{"req-1", "t-open", 1};
    std::vector<Settled> settled;
    std::vector<std::string> summaryTitles;

private:
    kit::AgentThread create(const std::string& prefix, std::int64_t now) {
        kit::AgentThread thread{prefix + "-" + std::to_string(++created_), now, now, std::nullopt, std::nullopt};
        store_->upsertThread(thread);
        return thread;
    }
    std::shared_ptr<memory::SQLiteMemoryStore> store_;
    int created_ = 0;
};

class HandoffConversationNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_->upsertThread(kit::AgentThread{"t-open", 1, 100, std::string("Open"), std::nullopt});
        store_->upsertThread(kit::AgentThread{"t-closed", 1, 50, std::string("Closed"), std::int64_t{60}});
    }

    ComputerUseSessionSnapshot session(ComputerUseSessionStatus status, std::string statusText = {}) const {
        ComputerUseSessionSnapshot snapshot;
        snapshot.id = "cu-1";
        snapshot.task = "Open the report";
        snapshot.status = status;
        snapshot.statusText = std::move(statusText);
        snapshot.updatedAt = kNow;
        return snapshot;
    }

    std::vector<kit::AgentMessage> messages(const std::string& thread) const { return store_->messages(thread); }

    std::shared_ptr<memory::SQLiteMemoryStore> store_ =
        std::make_shared<memory::SQLiteMemoryStore>(memory::VeskDatabase::openInMemory());
    std::shared_ptr<FakeLedger> ledger_ = std::make_shared<FakeLedger>(store_);
    std::optional<Outcome> toolOutcome_;
    HandoffConversationNotes notes_{store_, ledger_, std::make_shared<ManualClock>(kNow),
                                    [this](const ComputerUseSessionSnapshot&) { return toolOutcome_; }};
};

TEST_F(HandoffConversationNotesTest, CompletedSessionWritesOneNoteAndSettlesEachTime) {
    toolOutcome_ = Outcome::done;
    ledger_->boundOwner = "cu-1";
    store_->upsertActionSession(kit::ActionSessionRecord{"cu-1", std::nullopt, std::nullopt, "completed", 2, 1, 2,
                                                         "manual", std::nullopt});
    auto snapshot = session(ComputerUseSessionStatus::completed, "  \n");
    snapshot.updatedAt = kNow.addingTimeInterval(5);

    EXPECT_EQ(notes_.appendComputerUseOutcome(snapshot, "t-open", kNow), "t-open");
    EXPECT_EQ(notes_.appendComputerUseOutcome(snapshot, "t-open", kNow), "t-open");

    const auto stored = messages("t-open");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, "ask-mac-outcome-cu-1");
    EXPECT_EQ(stored[0].role, kit::AgentRole::assistant);
    EXPECT_EQ(stored[0].content, "Finished the Mac task. ✓");
    EXPECT_EQ(stored[0].ts, kNow.unixMillis() + 5000); // never before the session's last update
    EXPECT_EQ(stored[0].meta, "{" + std::string(kProvenance) +
                                  R"(,"kind":"computer_use_outcome","local_only":true,"request_id":"req-1",)"
                                  R"("request_outcome":"done","session_id":"cu-1","status":"completed"})");
    const FakeLedger::Settled done{Owner::computerUse, "cu-1", "t-open", Outcome::done, std::nullopt};
    EXPECT_EQ(ledger_->settled, (std::vector<FakeLedger::Settled>{done, done}));
    EXPECT_EQ(store_->actionSession("cu-1")->threadId, "t-open");
}

TEST_F(HandoffConversationNotesTest, SettlementsAndTextsOfTerminalSessions) {
    struct Case {
        const char* name;
        ComputerUseSessionStatus status;
        std::string statusText;
        std::optional<std::string> ownCode;
        std::optional<Outcome> toolOutcome;
        std::string text;
        HandoffConversationNotes::Settlement settlement;
    };
    const Case cases[] = {
        {"unverified", ComputerUseSessionStatus::completed, "ignored", std::nullopt, Outcome::failed,
         "Opened Mail\nSaved draft\nThe remaining task could not be confirmed.",
         {Outcome::failed, "computer_use_unverified"}},
        {"unverified, own code", ComputerUseSessionStatus::completed, "", "completion_unverified", std::nullopt,
         "Opened Mail\nSaved draft\nThe remaining task could not be confirmed.",
         {Outcome::failed, "completion_unverified"}},
        {"blocked", ComputerUseSessionStatus::blocked, "The screen is locked.", std::nullopt, Outcome::failed,
         "The screen is locked. — blocked", {Outcome::failed, "computer_use_blocked"}},
        {"stopped", ComputerUseSessionStatus::stopped, "", std::nullopt, Outcome::cancelled,
         "Stopped the Mac task. — stopped", {Outcome::cancelled, std::nullopt}},
        {"failed", ComputerUseSessionStatus::failed, "", "screen_locked", Outcome::failed,
         "The Mac task failed. — failed", {Outcome::failed, "screen_locked"}},
    };
    for (const auto& c : cases) {
        auto snapshot = session(c.status, c.statusText);
        snapshot.setFailureCode(c.ownCode);
        snapshot.verifiedEffects = std::vector<automation::ComputerUseVerifiedEffect>(2);
        (*snapshot.verifiedEffects)[0].resultText = "Opened Mail";
        (*snapshot.verifiedEffects)[1].resultText = "Saved draft";
        const auto settlement = HandoffConversationNotes::computerUseSettlement(snapshot, c.toolOutcome);
        EXPECT_EQ(settlement, c.settlement) << c.name;
        EXPECT_EQ(HandoffConversationNotes::computerUseOutcomeText(snapshot, settlement.outcome), c.text) << c.name;
    }
}

TEST_F(HandoffConversationNotesTest, UnverifiedSessionNoteCarriesNoFallbackCode) {
    toolOutcome_ = Outcome::failed;
    notes_.appendComputerUseOutcome(session(ComputerUseSessionStatus::completed), "t-open", kNow);
    const auto stored = messages("t-open");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].meta, "{" + std::string(kProvenance) +
                                  R"(,"kind":"computer_use_outcome","local_only":true,"request_outcome":"failed",)"
                                  R"("session_id":"cu-1","status":"completed"})");
    EXPECT_EQ(ledger_->settled.at(0).failureCode, "computer_use_unverified");
}

TEST_F(HandoffConversationNotesTest, ChoosesThreadsByRecordBindingAndOpenness) {
    // The record names a closed thread without this session's binding: the
    // argument's open thread is used.
    store_->upsertActionSession(kit::ActionSessionRecord{"cu-1", std::string("t-closed"), std::nullopt, "failed", 2, 1,
                                                         2, "manual", std::nullopt});
    EXPECT_EQ(notes_.appendComputerUseOutcome(session(ComputerUseSessionStatus::failed), "t-open", kNow), "t-open");

    // With the binding, the closed thread is taken.
    ledger_->boundOwner = "cu-2";
    ledger_->boundThread = "t-closed";
    store_->upsertActionSession(kit::ActionSessionRecord{"cu-2", std::string("t-closed"), std::nullopt, "failed", 2, 1,
                                                         2, "manual", std::nullopt});
    auto second = session(ComputerUseSessionStatus::failed);
    second.id = "cu-2";
    EXPECT_EQ(notes_.appendComputerUseOutcome(second, std::nullopt, kNow), "t-closed");
}

TEST_F(HandoffConversationNotesTest, NonTerminalSnapshotsWriteNothing) {
    EXPECT_EQ(notes_.appendComputerUseOutcome(session(ComputerUseSessionStatus::acting), "given", kNow), "given");
    EXPECT_EQ(notes_.appendComputerUseOutcome(session(ComputerUseSessionStatus::acting), std::nullopt, kNow), "t-open");
    store_->closeThread("t-open", 200);
    EXPECT_EQ(notes_.appendComputerUseOutcome(session(ComputerUseSessionStatus::acting), std::nullopt, kNow),
              "summary-1");
    EXPECT_EQ(ledger_->summaryTitles, std::vector<std::string>{"Open the report"});
    EXPECT_TRUE(ledger_->settled.empty());
    EXPECT_TRUE(messages("t-open").empty());
}

TEST_F(HandoffConversationNotesTest, GuideHandedOffToAskSettlesPending) {
    ScreenGuidanceSessionSnapshot guide{"g-1", "Find settings", ScreenGuidanceSessionStatus::handedOffToAsk, " ", kNow};
    EXPECT_EQ(notes_.appendScreenGuidanceOutcome(guide, "t-open", kNow), "t-open");
    EXPECT_EQ(notes_.appendScreenGuidanceOutcome(guide, "t-open", kNow), "t-open");
    const auto stored = messages("t-open");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, "ask-guide-outcome-g-1");
    EXPECT_EQ(stored[0].content, "I'll explain the step instead of pointing.");
    EXPECT_EQ(stored[0].meta, "{" + std::string(kProvenance) +
                                  R"(,"kind":"screen_guidance_outcome","local_only":true,"session_id":"g-1",)"
                                  R"("status":"handed_off_to_ask"})");
    ASSERT_EQ(ledger_->settled.size(), 2u);
    EXPECT_EQ(ledger_->settled[1].outcome, Outcome::pending);

    EXPECT_EQ(HandoffConversationNotes::screenGuidanceSettlement(ScreenGuidanceSessionStatus::blocked),
              (HandoffConversationNotes::Settlement{Outcome::failed, "screen_guidance_blocked"}));
}

TEST_F(HandoffConversationNotesTest, RecordsRequestsOrConfirmsAcceptedOnes) {
    const auto inferred = TurnInputOrigin::systemInferred(InferredInputKind::doWhatIMean);
    EXPECT_EQ(notes_.recordComputerUseRequest("Tidy my desktop", "t-open", inferred, kNow, std::nullopt), "t-open");
    EXPECT_EQ(notes_.recordScreenGuidanceRequest("Show me where", "t-open", kNow, std::nullopt), "t-open");
    const auto stored = messages("t-open");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].role, kit::AgentRole::tool);
    EXPECT_EQ(stored[0].meta, R"({"_vesk_turn_input":{"inference_kind":"do_what_i_mean","origin":"system_inferred",)"
                              R"("version":1},"kind":"computer_use_request"})");
    EXPECT_EQ(stored[1].role, kit::AgentRole::user);
    EXPECT_EQ(stored[1].meta,
              R"({"_vesk_turn_input":{"origin":"user_authored","version":1},"kind":"screen_guidance_request"})");

    const AcceptedAskRequestReceipt receipt{"r9", "t-open", 1};
    store_->appendMessage(kit::AgentMessage{"ask-user-r9", "t-open", 5, kit::AgentRole::user, "Open Mail", std::nullopt});
    EXPECT_EQ(notes_.recordComputerUseRequest("Open Mail", std::nullopt, TurnInputOrigin::userAuthored(), kNow, receipt),
              "t-open");
    EXPECT_THROW(notes_.recordComputerUseRequest("Open Mail now", std::nullopt, TurnInputOrigin::userAuthored(), kNow,
                                                 receipt),
                 AcceptedAskRequestError);
    EXPECT_THROW(notes_.recordScreenGuidanceRequest("Open Mail", std::nullopt, kNow,
                                                    AcceptedAskRequestReceipt{"r9", "gone", 1}),
                 AcceptedAskRequestError);
    EXPECT_EQ(messages("t-open").size(), 3u);
}

} // namespace
} // namespace vesk::agent
