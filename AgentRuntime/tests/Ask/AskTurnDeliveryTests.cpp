#include "AgentRuntime/Ask/AskTurnDelivery.h"

#include "Base/Json/Reader.h"
#include "Base/Time/ManualClock.h"
#include "Platform/Bundle/Bundle.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vesk::agent {
namespace {

using namespace std::chrono_literals;

class AskTurnDeliveryTest : public ::testing::Test {
protected:
    AskTurnDelivery make(const nlohmann::json& info = nlohmann::json::object()) {
        auto [events, continuation] = AsyncStream<TurnEvent>::makeStream();
        events_.emplace(std::move(events));
        return AskTurnDelivery(continuation, clock_, std::make_shared<platform::FakeBundleInfo>(info));
    }

    /// Every event forwarded so far, by kind.
    std::vector<TurnEvent::Kind> forwarded(std::size_t count) {
        std::vector<TurnEvent::Kind> kinds;
        for (std::size_t i = 0; i < count; ++i) kinds.push_back(events_->next()->kind());
        return kinds;
    }

    void after(std::chrono::nanoseconds step) { clock_->advance(step); }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::optional<AsyncStream<TurnEvent>> events_;
};

TEST_F(AskTurnDeliveryTest, RecordsFirstMilestonesAndForwardsEveryEvent) {
    AskTurnDelivery delivery = make();
    after(5ms);
    delivery.yield(TurnEvent::ContextReady{});
    after(10ms);
    delivery.yield(TurnEvent::TextDelta{"  \n "});
    after(10ms);
    delivery.yield(TurnEvent::TextDelta{"Hi"});
    after(1500us);
    delivery.yield(TurnEvent::ToolStarted{"search_memory"});
    after(10ms);
    delivery.yield(TurnEvent::ToolStarted{"read_web_pages"});
    delivery.yield(TurnEvent::ApprovalRequested{"a1", "Send"});
    delivery.yield(TurnEvent::Visual{"{}"});
    delivery.yield(TurnEvent::FeatureRequest{});
    after(10ms);
    delivery.yield(TurnEvent::Done{"Hi", {}, "t1"});
    after(3ms);

    EXPECT_EQ(delivery.auditDetail("r/1"),
              R"({"context_ready_ms":5,"first_tool_ms":26.5,"first_visible_text_ms":25,"outcome":"answer_delivered",)"
              R"("producer_elapsed_ms":49.5,"request_id":"r\/1","terminal_ms":46.5})");
    using Kind = TurnEvent::Kind;
    EXPECT_EQ(forwarded(9), (std::vector<Kind>{Kind::contextReady, Kind::textDelta, Kind::textDelta,
                                               Kind::toolStarted, Kind::toolStarted, Kind::approvalRequested,
                                               Kind::visual, Kind::featureRequest, Kind::done}));
}

TEST_F(AskTurnDeliveryTest, OutcomeLabels) {
    struct Case {
        std::vector<TurnEvent> events;
        std::string outcome;
    };
    std::vector<Case> cases;
    cases.push_back({{TurnEvent::DocumentTaskPrepared{"d"}, TurnEvent::Done{}}, "handed_off"});
    cases.push_back({{TurnEvent::ComputerUseSessionStarted{"s"}, TurnEvent::Done{}}, "handed_off"});
    cases.push_back({{TurnEvent::EffectCommitted{}, TurnEvent::Done{}}, "answer_delivered"});
    cases.push_back({{TurnEvent::Failed{"No", kit::AskFailure::timeout}}, "failed"});
    cases.push_back({{TurnEvent::Cancelled{}}, "cancelled"});
    cases.push_back({{TurnEvent::TextDelta{"x"}}, "stream_ended"});
    for (auto& c : cases) {
        AskTurnDelivery delivery = make();
        for (auto& event : c.events) {
            after(1ms);
            delivery.yield(std::move(event));
        }
        const auto detail = json::parse(delivery.auditDetail(std::nullopt));
        EXPECT_EQ(detail.at("outcome"), c.outcome);
        EXPECT_FALSE(detail.contains("request_id"));
        EXPECT_EQ(detail.contains("terminal_ms"), c.outcome != "stream_ended") << c.outcome;
    }
}

TEST_F(AskTurnDeliveryTest, HandoffAndEffectMilestonesAndTheFirstOutcomeTime) {
    AskTurnDelivery delivery = make();
    after(2ms);
    delivery.yield(TurnEvent::GeneralTaskPrepared{"g"});
    after(2ms);
    delivery.yield(TurnEvent::DraftDelivered{});
    after(2ms);
    delivery.yield(TurnEvent::Failed{"x", kit::AskFailure::unknown});
    after(2ms);
    delivery.yield(TurnEvent::Cancelled{});
    const auto detail = json::parse(delivery.auditDetail(std::nullopt));
    EXPECT_EQ(detail.at("controller_handoff_ms"), 2);
    EXPECT_EQ(detail.at("first_verified_effect_ms"), 4);
    EXPECT_EQ(detail.at("terminal_ms"), 6);
    EXPECT_EQ(detail.at("outcome"), "cancelled");
}

TEST_F(AskTurnDeliveryTest, BuildKeysOnlyWithTheirTypes) {
    AskTurnDelivery full = make({{"CFBundleVersion", "42"},
                                 {"VeskBuildConfiguration", "Release"},
                                 {"VeskBuildBinaryUUID", "B1"},
                                 {"VeskBuildSourceRevision", "abc/def"},
                                 {"VeskBuildSourceDirty", true}});
    EXPECT_EQ(full.auditDetail(std::nullopt),
              R"({"binary_uuid":"B1","build":"42","configuration":"Release","outcome":"stream_ended",)"
              R"("producer_elapsed_ms":0,"source_dirty":true,"source_revision":"abc\/def"})");
    AskTurnDelivery mistyped = make({{"CFBundleVersion", 42}, {"VeskBuildSourceDirty", "true"}});
    EXPECT_EQ(mistyped.auditDetail(std::nullopt), R"({"outcome":"stream_ended","producer_elapsed_ms":0})");
}

} // namespace
} // namespace vesk::agent
