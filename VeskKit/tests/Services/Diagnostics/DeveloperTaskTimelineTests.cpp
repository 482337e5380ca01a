#include "Base/Identifiers/UUIDv7.h"
#include "Base/Time/ManualClock.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vesk::kit {
namespace {

using Stage = DeveloperTaskStage;
using Transition = DeveloperExecutionMetadata::Transition;

struct TimelineFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'700'000'000));
    std::shared_ptr<std::atomic<bool>> enabled = std::make_shared<std::atomic<bool>>(true);

    DeveloperTaskTimeline make(std::int64_t tasks = 12, std::int64_t events = 160) const {
        auto flag = enabled;
        return DeveloperTaskTimeline(tasks, events, [flag] { return flag->load(); }, clock);
    }
};

std::vector<std::string> titles(const std::vector<DeveloperTaskEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.title);
    return out;
}

TEST(DeveloperTaskStage, RawValuesAreExact) {
    EXPECT_EQ(developerTaskStageFromString("failed"), Stage::failed);
    EXPECT_EQ(developerTaskStageFromString("Failed"), std::nullopt);
    EXPECT_EQ(toString(Stage::speaking), "speaking");
    EXPECT_EQ(developerTaskOriginFromString("voice"), DeveloperTaskOrigin::voice);
    EXPECT_EQ(developerTaskOriginFromString("spoken"), std::nullopt);
    EXPECT_EQ(timelineStage(DeveloperTaskSpanOperation::context), Stage::retrieval);
    EXPECT_EQ(timelineStage(DeveloperTaskSpanOperation::model), Stage::planning);
    EXPECT_EQ(timelineStage(DeveloperTaskSpanOperation::verification), Stage::action);
    EXPECT_EQ(timelineStage(DeveloperTaskSpanOperation::tts), Stage::speaking);
    EXPECT_EQ(timelineStage(DeveloperTaskSpanOperation::askPolicy), Stage::preparing);
}

TEST(DeveloperTaskEvent, MetadataOnlyKeepsOnlyContentFreeFields) {
    DeveloperTaskEvent tool("t1", 5, Stage::tool, "Opened the user's secret file",
                            "operation=tool elapsed_ms=2 note=private prose", std::string(129, 'a'),
                            "has space", DeveloperExecutionMetadata(Transition::effectDispatched));
    tool.phaseLedger[DeveloperTaskSpanOperation::tool].started = 1;
    const auto reduced = tool.metadataOnly();
    EXPECT_EQ(reduced.title, "tool event");
    EXPECT_EQ(reduced.detail, "elapsed_ms=2 operation=tool");
    EXPECT_EQ(reduced.errorCode, std::nullopt);
    EXPECT_EQ(reduced.correlationID, std::nullopt);
    EXPECT_EQ(reduced.execution, tool.execution);
    EXPECT_TRUE(reduced.phaseLedger.empty());
    EXPECT_NE(reduced, tool);

    DeveloperTaskEvent kept("t1", 5, Stage::failed, "Task timing", std::nullopt, std::string(128, 'a'));
    EXPECT_EQ(kept.metadataOnly().errorCode, std::string(128, 'a'));
    EXPECT_EQ(kept.metadataOnly().title, "Task timing");
}

TEST(DeveloperTaskEvent, AcceptedRequestTextIsRedactedAndClipped) {
    const DeveloperTaskEvent longText("t1", 5, Stage::accepted, "Accepted typed request", std::string(5000, 'a'));
    const auto clipped = longText.metadataOnly().detail.value();
    EXPECT_EQ(clipped, std::string(3999, 'a') + "…");
    const DeveloperTaskEvent fits("t1", 5, Stage::accepted, "Accepted typed request", std::string(4000, 'a'));
    EXPECT_EQ(fits.metadataOnly().detail, std::string(4000, 'a'));
    const DeveloperTaskEvent secret("t1", 5, Stage::accepted, "Accepted typed request",
                                    std::string("log in with api_key=abc123 please"));
    EXPECT_EQ(secret.metadataOnly().detail, "log in with ⟨SECRET:REDACTED⟩ please");
    const DeveloperTaskEvent none("t1", 5, Stage::accepted, "Accepted typed request");
    EXPECT_EQ(none.metadataOnly().detail, std::nullopt);
}

TEST(DeveloperCaptureAttempt, EqualityCoversEveryField) {
    DeveloperCaptureAttempt a;
    a.id = "x";
    auto b = a;
    b.isRetry = true;
    EXPECT_NE(a, b);
}

TEST(DeveloperTaskTimeline, CapacitiesAreClamped) {
    TimelineFixture fixture;
    const auto small = fixture.make(0, 1);
    EXPECT_EQ(small.taskCapacity(), 1);
    EXPECT_EQ(small.eventCapacity(), 2);
    const auto large = fixture.make(50, 1000);
    EXPECT_EQ(large.taskCapacity(), 12);
    EXPECT_EQ(large.eventCapacity(), 160);
}

TEST(DeveloperTaskTimeline, BeginsTasksAndEvictsTheEarliestBeyondCapacity) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    for (int i = 1; i <= 13; ++i) {
        const std::string id = "task-" + std::to_string(i);
        ASSERT_EQ(timeline.begin("question " + std::to_string(i), DeveloperTaskOrigin::typed, std::nullopt,
                                 std::nullopt, id),
                  id);
        timeline.record(id, Stage::tool, "Task timing");
    }
    EXPECT_TRUE(timeline.snapshot(std::string_view("task-1"), 160).empty());
    EXPECT_EQ(timeline.latestTask()->id, "task-13");
    EXPECT_EQ(timeline.snapshot(std::string_view("task-2"), 160).size(), 2u);
    // Events of an evicted task are dropped without a trace.
    timeline.record(std::string_view("task-1"), Stage::tool, "Task timing");
    EXPECT_TRUE(timeline.snapshot(std::string_view("task-1"), 160).empty());
}

TEST(DeveloperTaskTimeline, BeginTwiceKeepsTheFirstAndBindsAMissingThreadOnly) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    EXPECT_EQ(timeline.begin("first", DeveloperTaskOrigin::voice, std::nullopt, "overlay", "req-1", 1000), "req-1");
    EXPECT_EQ(timeline.begin("second", DeveloperTaskOrigin::typed, "thread-a", std::nullopt, "req-1", 2000), "req-1");
    EXPECT_EQ(timeline.begin("third", DeveloperTaskOrigin::typed, "thread-b", std::nullopt, "req-1", 3000), "req-1");
    const auto task = timeline.latestTask().value();
    EXPECT_EQ(task.id, "req-1");
    EXPECT_EQ(task.threadID, "thread-a");
    EXPECT_EQ(task.startedAt, 1000);
    const auto events = timeline.snapshot(std::nullopt, 160);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Accepted voice request");
    EXPECT_EQ(events[0].detail, "first");
    EXPECT_EQ(events[0].ts, 1000);
    EXPECT_EQ(events[0].execution->transition(), Transition::intentResolved);
    EXPECT_EQ(events[0].execution->invocationSource(), "overlay");

    EXPECT_TRUE(timeline.bindThread(std::string_view("req-1"), "thread-c"));
    EXPECT_EQ(timeline.latestTask()->threadID, "thread-c");
    EXPECT_FALSE(timeline.bindThread(std::string_view("req-1"), "bad thread"));
    EXPECT_FALSE(timeline.bindThread(std::string_view("unknown"), "thread-d"));
}

TEST(DeveloperTaskTimeline, RejectedRequestIDRecordsNothingAndMissingOneGetsATimeOrderedID) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    EXPECT_EQ(timeline.begin("hello", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "has space"),
              std::nullopt);
    EXPECT_EQ(timeline.latestTask(), std::nullopt);
    const auto id = timeline.begin("hello", DeveloperTaskOrigin::typed, "bad thread");
    ASSERT_TRUE(id);
    EXPECT_EQ(UUIDv7::timestamp(*id)->unixMillis(), 1'700'000'000'000);
    EXPECT_EQ(timeline.latestTask()->threadID, std::nullopt);
    EXPECT_EQ(timeline.latestTask()->startedAt, 1'700'000'000'000);
}

TEST(DeveloperTaskTimeline, DisabledRecordsAndAnswersNothingButStillEmpties) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    timeline.begin("kept", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "t1");
    timeline.beginCaptureAttempt(1, false);
    fixture.enabled->store(false);
    EXPECT_EQ(timeline.begin("x", DeveloperTaskOrigin::typed), std::nullopt);
    EXPECT_EQ(timeline.latestTask(), std::nullopt);
    EXPECT_TRUE(timeline.snapshot(std::nullopt, 160).empty());
    EXPECT_TRUE(timeline.recentSnapshots(6, 24).empty());
    EXPECT_TRUE(timeline.captureSnapshot(6).empty());
    EXPECT_EQ(timeline.beginCaptureAttempt(2, false), std::nullopt);
    EXPECT_FALSE(timeline.recordTiming(DeveloperTaskEvent("t1", 0, Stage::preparing, "Task timing"),
                                       DeveloperTaskSpanOperation::task, std::nullopt, std::nullopt));
    timeline.removeAll();
    fixture.enabled->store(true);
    EXPECT_EQ(timeline.latestTask(), std::nullopt);
    EXPECT_TRUE(timeline.captureSnapshot(6).empty());
}

TEST(DeveloperTaskTimeline, OverflowKeepsTheAcceptedEventAndTheNewest) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    timeline.begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "t1");
    for (int i = 0; i < 159; ++i) timeline.record(std::string_view("t1"), Stage::tool, "Task timing");
    ASSERT_EQ(timeline.snapshot(std::nullopt, 500).size(), 160u);
    timeline.record(std::string_view("t1"), Stage::completed, "Context assembled");
    const auto events = timeline.snapshot(std::nullopt, 500);
    ASSERT_EQ(events.size(), 160u);
    EXPECT_EQ(events.front().stage, Stage::accepted);
    EXPECT_EQ(events.back().title, "Context assembled");
}

TEST(DeveloperTaskTimeline, TimingAddsToTheAcceptedEventsTotals) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    timeline.begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "t1");
    const DeveloperTaskEvent line("t1", 0, Stage::planning, "Task timing");
    EXPECT_TRUE(timeline.recordTiming(line, DeveloperTaskSpanOperation::model, UsageLane::ask, std::nullopt));
    EXPECT_TRUE(timeline.recordTiming(line, DeveloperTaskSpanOperation::model, UsageLane::ask, 250.5));
    EXPECT_TRUE(timeline.recordTiming(line, DeveloperTaskSpanOperation::tool, std::nullopt, 4.0));
    EXPECT_FALSE(timeline.recordTiming(DeveloperTaskEvent("t2", 0, Stage::planning, "Task timing"),
                                       DeveloperTaskSpanOperation::model, std::nullopt, std::nullopt));
    const auto events = timeline.snapshot(std::string_view("t1"), 160);
    ASSERT_EQ(events.size(), 4u);
    using Total = DeveloperTaskEvent::PhaseTotal;
    EXPECT_EQ(events[0].phaseLedger.at(DeveloperTaskSpanOperation::model), (Total{1, 1, 250.5}));
    EXPECT_EQ(events[0].phaseLedger.at(DeveloperTaskSpanOperation::tool), (Total{0, 1, 4.0}));
    EXPECT_EQ(events[0].modelLanes.at(UsageLane::ask), (Total{1, 1, 250.5}));
    EXPECT_EQ(events[0].modelLanes.size(), 1u);
    EXPECT_TRUE(timeline.snapshot(std::string_view("t2"), 160).empty());
}

TEST(DeveloperTaskTimeline, SnapshotsClampTheirLimitsAndKeepFailedTasksWhole) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    for (const std::string id : {"ok", "bad"}) {
        timeline.begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, id);
        for (int i = 0; i < 5; ++i) timeline.record(id, Stage::tool, "Task timing");
    }
    timeline.record(std::string_view("bad"), Stage::failed, "Task timing", std::nullopt, "timeout");
    const auto recent = timeline.recentSnapshots(6, 0);
    ASSERT_EQ(recent.size(), 2u + 7u);
    EXPECT_EQ(recent[0].taskID, "ok");
    EXPECT_EQ(recent[1].taskID, "ok");
    EXPECT_EQ(recent[2].taskID, "bad");
    EXPECT_EQ(timeline.recentSnapshots(1, 24).front().taskID, "bad");
    EXPECT_TRUE(timeline.recentSnapshots(-3, 24).empty());
    EXPECT_EQ(timeline.snapshot(std::nullopt, 500).size(), 7u);
    EXPECT_EQ(timeline.snapshot(std::nullopt, 1).front().stage, Stage::failed);
    EXPECT_TRUE(timeline.snapshot(std::nullopt, -1).empty());
}

TEST(DeveloperTaskTimeline, CaptureAttemptsFinishOnceAndKeepOnlyValidStatuses) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    struct Case {
        int status;
        std::optional<int> kept;
    };
    for (const Case& c : {Case{99, std::nullopt}, Case{100, 100}, Case{599, 599}, Case{600, std::nullopt}}) {
        const auto id = timeline.beginCaptureAttempt(7, true);
        fixture.clock->advance(std::chrono::milliseconds(5));
        timeline.finishCaptureAttempt(id, AcceptedAskRequestOutcome::failed, "stt_http", c.status, -1009);
        const auto attempt = timeline.captureSnapshot(1).at(0);
        EXPECT_EQ(attempt.httpStatus, c.kept) << c.status;
        EXPECT_EQ(attempt.networkCode, -1009);
        EXPECT_EQ(attempt.finishedAt, attempt.startedAt + 5);
    }
    const auto id = timeline.beginCaptureAttempt(8, false);
    timeline.finishCaptureAttempt(id, AcceptedAskRequestOutcome::pending);
    EXPECT_EQ(timeline.captureSnapshot(1)[0].outcome, AcceptedAskRequestOutcome::pending);
    timeline.finishCaptureAttempt(id, AcceptedAskRequestOutcome::done, std::string(97, 'e'));
    timeline.finishCaptureAttempt(id, AcceptedAskRequestOutcome::cancelled, "later");
    const auto done = timeline.captureSnapshot(1)[0];
    EXPECT_EQ(done.outcome, AcceptedAskRequestOutcome::done);
    EXPECT_EQ(done.errorCode, std::nullopt);
    EXPECT_EQ(done.generation, 8u);
    EXPECT_FALSE(done.isRetry);
}

TEST(DeveloperTaskTimeline, TheThirteenthCaptureAttemptDropsTheOldestEvenWhenPending) {
    TimelineFixture fixture;
    auto timeline = fixture.make();
    const auto first = timeline.beginCaptureAttempt(0, false);
    for (std::uint64_t g = 1; g < 13; ++g) timeline.beginCaptureAttempt(g, false);
    const auto attempts = timeline.captureSnapshot(50);
    ASSERT_EQ(attempts.size(), 12u);
    EXPECT_NE(attempts.front().id, first);
    EXPECT_EQ(attempts.front().generation, 1u);
    EXPECT_EQ(timeline.captureSnapshot(6).size(), 6u);
}

TEST(DeveloperTaskTimeline, ConcurrentWritersKeepTheBounds) {
    TimelineFixture fixture;
    auto timeline = fixture.make(3, 10);
    std::vector<std::jthread> writers;
    for (int w = 0; w < 8; ++w) writers.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            const std::string id = "t" + std::to_string(i % 5);
            timeline.begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, id);
            timeline.record(id, Stage::tool, "Task timing");
            timeline.recordTiming(DeveloperTaskEvent(id, 0, Stage::tool, "Task timing"),
                                  DeveloperTaskSpanOperation::tool, std::nullopt, 1.0);
            timeline.beginCaptureAttempt(1, false);
        }
    });
    writers.clear();
    const auto events = timeline.recentSnapshots(12, 160);
    EXPECT_LE(events.size(), 30u);
    EXPECT_LE(timeline.captureSnapshot(12).size(), 3u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i == 0 || events[i].taskID != events[i - 1].taskID) {
            EXPECT_EQ(events[i].stage, Stage::accepted);
        }
    }
}

// The causal selection over the eight events of the documented example:
// 0 accepted, 1 "Context assembled", 2 tool, 3 tool with an error code,
// 4 tool, 5 tool, 6 completed, 7 tool.
std::vector<DeveloperTaskEvent> exampleEvents() {
    std::vector<DeveloperTaskEvent> events;
    const Stage stages[] = {Stage::accepted, Stage::preparing, Stage::tool,      Stage::tool,
                            Stage::tool,     Stage::tool,      Stage::completed, Stage::tool};
    for (const auto stage : stages) events.emplace_back("t", 0, stage, "Step");
    events[1].title = "Context assembled";
    events[3].errorCode = "tool_failed";
    return events;
}

TEST(DeveloperTaskTimelineSelection, ReservesAcceptedFailureTerminalAndNewest) {
    const auto events = exampleEvents();
    EXPECT_EQ(DeveloperTaskTimeline::causalIndices(events), (std::vector<std::size_t>{3, 1}));
    struct Case {
        std::int64_t limit;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {4, {0, 3, 6, 7}}, {2, {0, 6}}, {1, {6}}, {0, {}}, {-2, {}}, {5, {0, 1, 3, 6, 7}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}}, {20, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeveloperTaskTimeline::reservedIndices(events, c.limit), c.expected) << c.limit;
    }
    auto noTerminal = events;
    noTerminal[6].stage = Stage::tool;
    EXPECT_EQ(DeveloperTaskTimeline::reservedIndices(noTerminal, 1), (std::vector<std::size_t>{7}));
    EXPECT_TRUE(DeveloperTaskTimeline::reservedIndices({}, 4).empty());

    EXPECT_EQ(titles(DeveloperTaskTimeline::causalEvents(events, 1)), (std::vector<std::string>{"Step"}));
    const auto five = DeveloperTaskTimeline::causalEvents(events, 5);
    ASSERT_EQ(five.size(), 2u);
    EXPECT_EQ(five[0].errorCode, "tool_failed");
    EXPECT_EQ(five[1].title, "Context assembled");
    EXPECT_TRUE(DeveloperTaskTimeline::causalEvents(events, 0).empty());
}

TEST(DeveloperTaskTimelineSelection, RanksMilestonesOnceInCandidateOrder) {
    using Effect = DeveloperExecutionMetadata::EffectState;
    auto withExecution = [](DeveloperTaskEvent event, Transition transition, std::optional<Effect> effect,
                            std::optional<std::string> destination = std::nullopt) {
        DeveloperExecutionMetadata::Fields fields;
        fields.transition = transition;
        fields.effectState = effect;
        fields.requestedDestination = std::move(destination);
        event.execution = DeveloperExecutionMetadata(std::move(fields));
        return event;
    };
    std::vector<DeveloperTaskEvent> events{
        DeveloperTaskEvent("t", 0, Stage::accepted, "Accepted typed request"),
        withExecution(DeveloperTaskEvent("t", 0, Stage::action, "Computer-use step outcome", "kind=revealURL"),
                      Transition::effectDispatched, Effect::notSent),
        withExecution(DeveloperTaskEvent("t", 0, Stage::action, "Computer-use step outcome"),
                      Transition::effectVerified, Effect::verified),
        DeveloperTaskEvent("t", 0, Stage::action, "Computer-use navigation boundary", "phase=successor"),
        DeveloperTaskEvent("t", 0, Stage::action, "Computer-use navigation boundary", "phase=task_binding",
                           "nav_blocked"),
        DeveloperTaskEvent("t", 0, Stage::speaking, "Speech recognition result"),
        withExecution(DeveloperTaskEvent("t", 0, Stage::action, "Step"),
                      Transition::attemptStarted, std::nullopt, "example.com"),
    };
    // 4 is the first failure and also the failed boundary: listed once, at rank 1.
    EXPECT_EQ(DeveloperTaskTimeline::causalIndices(events), (std::vector<std::size_t>{4, 1, 2, 6, 3, 5}));
}

} // namespace
} // namespace vesk::kit
