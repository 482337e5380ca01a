#include "Automation/Navigation/DeveloperNavigationTrace.h"
#include "Base/Time/ManualClock.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"

#include <gtest/gtest.h>

namespace vesk::automation {
namespace {

using perception::ComputerObservation;
using perception::ComputerObservationMetadata;
using Relation = DeveloperNavigationTrace::URLRelation;
using Trace = DeveloperNavigationTrace;

ComputerObservation observed(std::optional<std::string> url) {
    ComputerObservation observation;
    observation.id = "obs";
    observation.appBundleId = "com.example.browser";
    observation.url = std::move(url);
    ComputerObservationMetadata metadata;
    metadata.privacy.urlWasAvailable = true;
    observation.metadata = metadata;
    return observation;
}

struct TimelineTrace {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'700'000'000));
    std::shared_ptr<kit::DeveloperTaskTimeline> timeline =
        std::make_shared<kit::DeveloperTaskTimeline>(12, 160, [] { return true; }, clock);
    kit::DeveloperTaskTraceEnvironment environment() const {
        return {.enabled = [] { return true; },
                .diagnostics = std::make_shared<kit::DeveloperDiagnostics>(10, [] { return true; }),
                .clock = clock,
                .timeline = timeline};
    }
};

TEST(DeveloperNavigationTrace, RelationsNeverJudgeWhatPrivacyHides) {
    const std::string page = "https://example.com/docs";
    struct Case {
        const char* name;
        std::optional<std::string> expected;
        ComputerObservation observation;
        Relation relation;
    };
    auto incognito = observed(page);
    incognito.metadata->privacy.isIncognito = true;
    auto blocked = observed(page);
    blocked.privacyBlockedReason = "secure_field";
    auto withoutMetadata = observed(page);
    withoutMetadata.metadata.reset();
    auto hidden = observed(page);
    hidden.metadata->privacy.urlWasAvailable = false;
    auto denied = observed(page);
    denied.metadata->privacy.decision = perception::ComputerObservationPrivacyDecision::blocked;
    const Case cases[] = {
        {"exact", page, observed(page), Relation::exact},
        {"equivalent", page, observed("https://example.com/docs/"), Relation::equivalent},
        {"same origin", page, observed("https://example.com/other"), Relation::sameOriginChanged},
        {"cross origin", page, observed("https://other.example/docs"), Relation::crossOrigin},
        {"no expected", std::nullopt, observed(page), Relation::unavailable},
        {"incognito", page, incognito, Relation::unavailable},
        {"blocked", page, blocked, Relation::unavailable},
        {"no metadata", page, withoutMetadata, Relation::unavailable},
        {"address hidden", page, hidden, Relation::unavailable},
        {"denied", page, denied, Relation::unavailable},
    };
    for (const auto& c : cases) EXPECT_EQ(Trace::urlRelation(c.expected, c.observation), c.relation) << c.name;
}

TEST(DeveloperNavigationTrace, BoundaryFieldsAreRecordedContentFree) {
    TimelineTrace trace;
    trace.timeline->begin("q", kit::DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "task-1");
    auto observation = observed("https://example.com/private-path");
    observation.appBundleId.reset();
    const auto fields = Trace::navigationBoundary(
        std::string("task-1"), "successor", "source_identity_changed", std::string("https://example.com/x"),
        observation, {{"phase", "old"}, {"goal_id", "g1"}}, trace.environment());
    EXPECT_EQ(fields, (Trace::Fields{{"actual_app", "unavailable"},
                                     {"goal_id", "g1"},
                                     {"phase", "successor"},
                                     {"reason", "source_identity_changed"},
                                     {"rule", "source_identity_changed"},
                                     {"url_relation", "same_origin_changed"}}));
    const auto allowed = Trace::navigationBoundary(std::string("task-1"), "opening_readback", "allowed",
                                                   std::nullopt, observed(std::nullopt), {{"rule", "own"}},
                                                   trace.environment());
    EXPECT_EQ(allowed.at("rule"), "own");
    Trace::navigationBoundary(std::nullopt, "successor", "blocked_here", std::nullopt, observation, {},
                              trace.environment());

    const auto events = trace.timeline->snapshot(std::string_view("task-1"), 160);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].title, "Computer-use navigation boundary");
    EXPECT_EQ(events[1].stage, kit::DeveloperTaskStage::action);
    EXPECT_EQ(events[1].errorCode, "source_identity_changed");
    EXPECT_EQ(events[1].detail, "actual_app=unavailable goal_id=g1 phase=successor reason=source_identity_changed "
                                "rule=source_identity_changed url_relation=same_origin_changed");
    EXPECT_EQ(events[1].detail->find("private-path"), std::string::npos);
    EXPECT_EQ(events[2].errorCode, std::nullopt);
}

TEST(DeveloperNavigationTrace, ObservationIsTimedAsASpan) {
    TimelineTrace trace;
    trace.timeline->begin("q", kit::DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "task-1");
    const ActionRequest request(ActionKind::revealURL, std::nullopt, std::string("https://example.com/docs"),
                                std::nullopt, std::nullopt, ActionAuthorization::requiresApproval, std::string("REQ"));
    const auto result = kit::DeveloperTaskTrace::id().withValue(std::string("task-1"), [&] {
        return Trace::observeNavigation(
            [](const ActionRequest&, bool explicitTask) {
                EXPECT_TRUE(explicitTask);
                return observed("https://example.com/docs");
            },
            request, true, trace.environment());
    });
    EXPECT_EQ(result.url, "https://example.com/docs");
    const auto accepted = trace.timeline->snapshot(std::string_view("task-1"), 160).at(0);
    EXPECT_EQ(accepted.phaseLedger.at(kit::DeveloperTaskSpanOperation::observation).finished, 1);
}

} // namespace
} // namespace vesk::automation
