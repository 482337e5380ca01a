#include "Base/Time/ManualClock.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"
#include "VeskKit/Services/Diagnostics/DeveloperAskPreparationTimer.h"
#include "Base/Concurrency/Task.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

namespace vesk::kit {
namespace {

// The trace keeps a line's key=value pairs in its own (sorted) order.
std::map<std::string, std::string> pairs(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        out[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return out;
}

struct TraceFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'700'000'000));
    std::shared_ptr<DeveloperDiagnostics> diagnostics =
        std::make_shared<DeveloperDiagnostics>(50, [] { return true; });
    bool enabled = true;

    DeveloperTaskTraceEnvironment environment() {
        return {.enabled = [this] { return enabled; }, .diagnostics = diagnostics, .clock = clock};
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& event : diagnostics->snapshot(std::nullopt, 50)) {
            EXPECT_EQ(event.title(), "Task timing");
            out.push_back(event.detail().value_or(""));
        }
        return out;
    }
};

TEST(DeveloperTaskSpan, WritesOneStartAndOneEndLine) {
    TraceFixture trace;
    auto span = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::routing, std::string("task-1"),
                                              std::nullopt, trace.environment());
    ASSERT_TRUE(span);
    trace.clock->advance(std::chrono::microseconds(1500));
    span->finish(DeveloperTaskSpanOutcome::returned);
    span->finish(DeveloperTaskSpanOutcome::failed);
    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 2u);
    using Pairs = std::map<std::string, std::string>;
    EXPECT_EQ(pairs(lines[0]), (Pairs{{"operation", "routing"},
                                      {"phase", "start"},
                                      {"request_id", span->spanID()},
                                      {"task_id", "task-1"},
                                      {"elapsed_ms", "0.0"}}));
    EXPECT_EQ(pairs(lines[1]), (Pairs{{"operation", "routing"},
                                      {"phase", "end"},
                                      {"request_id", span->spanID()},
                                      {"task_id", "task-1"},
                                      {"elapsed_ms", "1.5"},
                                      {"outcome", "returned"}}));
}

TEST(DeveloperTaskSpan, ReleasedUnfinishedEndsAbandoned) {
    TraceFixture trace;
    DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::tool, std::string("task-1"), std::nullopt,
                                  trace.environment());
    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(pairs(lines[1]).at("outcome"), "abandoned");
}

TEST(DeveloperTaskTrace, NoSpanWithoutTracingOrAValidTask) {
    TraceFixture trace;
    EXPECT_FALSE(DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::routing, std::nullopt, std::nullopt,
                                               trace.environment()));
    EXPECT_FALSE(DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::routing, std::string("has space"),
                                               std::nullopt, trace.environment()));
    trace.enabled = false;
    EXPECT_FALSE(DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::routing, std::string("task-1"),
                                               std::nullopt, trace.environment()));
    EXPECT_TRUE(trace.lines().empty());
}

TEST(DeveloperTaskTrace, TaskComesFromTheBoundIdentifierAndModelFromTheCatalogue) {
    TraceFixture trace;
    DeveloperTaskTrace::id().withValue(std::string("bound-task"), [&] {
        auto known = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::model, std::nullopt,
                                                   std::string("gpt-6.1-sol"), trace.environment());
        ASSERT_TRUE(known);
        EXPECT_EQ(known->taskID(), "bound-task");
        EXPECT_EQ(known->model(), "gpt-6.1-sol");
        auto unknown = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::model, std::nullopt,
                                                     std::string("made-up"), trace.environment());
        EXPECT_EQ(unknown->model(), "unavailable");
    });
}

TEST(DeveloperTaskSpanOperation, RawValues) {
    EXPECT_EQ(toString(DeveloperTaskSpanOperation::speechToText), "speech_to_text");
    EXPECT_EQ(developerTaskSpanOperationFromString("fixture_readback"), DeveloperTaskSpanOperation::fixtureReadback);
    EXPECT_EQ(developerTaskSpanOperationFromString("Routing"), std::nullopt);
    EXPECT_EQ(developerTaskSpanOutcomeFromString("abandoned"), DeveloperTaskSpanOutcome::abandoned);
}

} // namespace
} // namespace vesk::kit

namespace vesk::kit {
namespace {

/// A trace whose spans go to a timeline first.
struct TimelineTrace {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'700'000'000));
    std::shared_ptr<DeveloperDiagnostics> diagnostics =
        std::make_shared<DeveloperDiagnostics>(50, [] { return true; });
    std::shared_ptr<DeveloperTaskTimeline> timeline =
        std::make_shared<DeveloperTaskTimeline>(12, 160, [] { return true; }, clock);

    DeveloperTaskTraceEnvironment environment() const {
        auto t = timeline;
        return {.enabled = [t] { return t->isEnabled(); },
                .diagnostics = diagnostics,
                .clock = clock,
                .timeline = timeline};
    }
    std::vector<DeveloperTaskEvent> timings(const std::string& task) const {
        std::vector<DeveloperTaskEvent> out;
        for (const auto& event : timeline->snapshot(std::string_view(task), 160)) {
            if (event.title == "Task timing") out.push_back(event);
        }
        return out;
    }
};

TEST(DeveloperTaskSpanTimeline, LinesAreWrittenInTheirFixedOrder) {
    TimelineTrace trace;
    trace.timeline->begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "task-1");
    const auto span = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::askPolicy, std::string("task-1"),
                                                    std::nullopt, trace.environment());
    const std::string id = span->spanID();
    EXPECT_EQ(span->timingLine("start", 0.0, std::nullopt),
              "operation=ask_policy phase=start request_id=" + id + " task_id=task-1 elapsed_ms=0.0");
    EXPECT_EQ(span->timingLine("end", 12.25, DeveloperTaskSpanOutcome::failed),
              "operation=ask_policy phase=end request_id=" + id +
                  " task_id=task-1 elapsed_ms=12.25 outcome=failed");

    DeveloperTaskTrace::id().withValue(std::string("task-1"), [&] {
        const auto model = DeveloperTaskTrace::beginModelSpan(UsageLane::turnRouting, std::string("gpt-6.1-sol"),
                                                              trace.environment());
        trace.clock->advance(std::chrono::microseconds(250));
        model->observeOutput();
        model->observeUsage(120, -1);
        model->observeUsage(80, 7);
        EXPECT_EQ(model->timingLine("end", 3.0, DeveloperTaskSpanOutcome::returned),
                  "operation=model phase=end request_id=" + model->spanID() +
                      " task_id=task-1 elapsed_ms=3.0 lane=turn-routing model=gpt-6.1-sol input_tokens=120"
                      " output_tokens=7 first_output_ms=0.25 outcome=returned");
        const auto laneless = DeveloperTaskTrace::beginModelSpan(std::nullopt, std::string("made-up"),
                                                                 trace.environment());
        laneless->observeRoutedModel("also-made-up");
        laneless->observeOutput();
        laneless->finish(DeveloperTaskSpanOutcome::returned);
        laneless->observeUsage(5, 5);
        EXPECT_EQ(laneless->timingLine("end", 1.0, std::nullopt),
                  "operation=model phase=end request_id=" + laneless->spanID() +
                      " task_id=task-1 elapsed_ms=1.0 model=unavailable input_tokens=unavailable"
                      " output_tokens=unavailable first_output_ms=0.0");
        const auto routed = DeveloperTaskTrace::beginModelSpan(std::nullopt, std::nullopt, trace.environment());
        routed->observeRoutedModel("gpt-6.1-sol");
        EXPECT_EQ(routed->model(), "gpt-6.1-sol");
    });
}

TEST(DeveloperTaskSpanTimeline, SpansAddToTheTasksTotalsAndFallBackToTheTrace) {
    TimelineTrace trace;
    trace.timeline->begin("q", DeveloperTaskOrigin::voice, std::nullopt, std::nullopt, "task-1");
    DeveloperTaskTrace::id().withValue(std::string("task-1"), [&] {
        auto span = DeveloperTaskTrace::beginModelSpan(UsageLane::ask, std::nullopt, trace.environment());
        trace.clock->advance(std::chrono::milliseconds(40));
        span->finish(DeveloperTaskSpanOutcome::returned);
        span->finish(DeveloperTaskSpanOutcome::failed);
        DeveloperTaskTrace::record(DeveloperTaskStage::completed, "Task timing", std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, trace.environment());
    });
    const auto events = trace.timeline->snapshot(std::string_view("task-1"), 160);
    ASSERT_EQ(events.size(), 4u);
    using Total = DeveloperTaskEvent::PhaseTotal;
    EXPECT_EQ(events[0].phaseLedger.at(DeveloperTaskSpanOperation::model), (Total{1, 1, 40.0}));
    EXPECT_EQ(events[0].modelLanes.at(UsageLane::ask), (Total{1, 1, 40.0}));
    EXPECT_EQ(events[1].stage, DeveloperTaskStage::planning);
    EXPECT_EQ(pairs(events[2].detail.value()).at("outcome"), "returned");
    EXPECT_EQ(events[3].stage, DeveloperTaskStage::completed);
    EXPECT_TRUE(trace.diagnostics->snapshot(std::nullopt, 50).empty());

    // A task the timeline does not hold: the lines go to the developer trace.
    auto orphan = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::tool, std::string("elsewhere"),
                                                std::nullopt, trace.environment());
    orphan.reset();
    const auto traced = trace.diagnostics->snapshot(std::nullopt, 50);
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0].stage(), DeveloperTraceStage::model);
    EXPECT_EQ(traced[0].title(), "Task timing");
    EXPECT_EQ(pairs(traced[1].detail().value()).at("outcome"), "abandoned");
    EXPECT_TRUE(trace.timings("elsewhere").empty());
}

TEST(DeveloperTaskSpanTimeline, ConcurrentSpansInChildTasksFollowTheBoundTrace) {
    TimelineTrace trace;
    for (const std::string task : {"task-a", "task-b"}) {
        trace.timeline->begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, task);
    }
    auto work = [&](const std::string& task) {
        DeveloperTaskTrace::id().withValue(task, [&] {
            auto outer = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::task, std::nullopt, std::nullopt,
                                                       trace.environment());
            TaskGroup children;
            for (int i = 0; i < 4; ++i) {
                children.spawn([&] {
                    auto inner = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::tool, std::nullopt,
                                                               std::nullopt, trace.environment());
                    EXPECT_EQ(inner->taskID(), task);
                    inner->finish(DeveloperTaskSpanOutcome::returned);
                });
            }
            children.waitAll();
            outer->finish(DeveloperTaskSpanOutcome::returned);
        });
    };
    runAll([&] { work("task-a"); }, [&] { work("task-b"); });
    for (const std::string task : {"task-a", "task-b"}) {
        const auto events = trace.timeline->snapshot(std::string_view(task), 160);
        using Total = DeveloperTaskEvent::PhaseTotal;
        EXPECT_EQ(events[0].phaseLedger.at(DeveloperTaskSpanOperation::tool), (Total{4, 4, 0.0}));
        EXPECT_EQ(events[0].phaseLedger.at(DeveloperTaskSpanOperation::task), (Total{1, 1, 0.0}));
        EXPECT_EQ(trace.timings(task).size(), 10u);
        for (const auto& event : trace.timings(task)) EXPECT_EQ(pairs(event.detail.value()).at("task_id"), task);
    }
}

TEST(DeveloperAskPreparationTimer, PhasesFollowEachOtherAndEndCancelledInACancelledTask) {
    TimelineTrace trace;
    trace.timeline->begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "task-1");
    DeveloperTaskTrace::id().withValue(std::string("task-1"), [&] {
        DeveloperAskPreparationTimer timer(trace.environment());
        timer.advance(DeveloperTaskSpanOperation::askIngress);
        timer.advance(DeveloperTaskSpanOperation::askPolicy);
        CancellationSource source;
        source.cancel();
        {
            CancellationBinding cancelled(source.token());
            timer.finish();
            timer.finish();
        }
        timer.advance(DeveloperTaskSpanOperation::askPrompt);
    }); // the timer's release ends ask_prompt
    std::vector<std::string> phases;
    for (const auto& event : trace.timings("task-1")) {
        const auto line = pairs(event.detail.value());
        phases.push_back(line.at("operation") + ":" + line.at("phase") +
                         (line.count("outcome") ? ":" + line.at("outcome") : ""));
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"ask_ingress:start", "ask_ingress:end:returned", "ask_policy:start",
                                                "ask_policy:end:cancelled", "ask_prompt:start",
                                                "ask_prompt:end:returned"}));

    DeveloperAskPreparationTimer untraced(trace.environment());
    untraced.advance(DeveloperTaskSpanOperation::askIngress);
    EXPECT_EQ(untraced.span(), nullptr);
}

} // namespace
} // namespace vesk::kit

#include "VeskKit/Policies/Readiness/TracedReadinessTiming.h"

namespace vesk::kit {
namespace {

TEST(TracedReadinessTiming, EachWaitIsAWaitSpanAndErrorsPassThrough) {
    TimelineTrace trace;
    trace.timeline->begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "task-1");
    int waits = 0;
    BoundedReadinessSchedule::Timing base;
    base.now = [] { return std::chrono::nanoseconds(7); };
    base.sleep = [&](std::chrono::nanoseconds) {
        if (++waits == 2) throw CancellationError();
    };
    const auto traced = tracingReadinessWaits(base, std::string("task-1"), trace.environment());
    EXPECT_EQ(traced.now(), std::chrono::nanoseconds(7));
    traced.sleep(std::chrono::milliseconds(5));
    EXPECT_THROW(traced.sleep(std::chrono::milliseconds(5)), CancellationError);
    std::vector<std::string> outcomes;
    for (const auto& event : trace.timings("task-1")) {
        const auto line = pairs(event.detail.value());
        EXPECT_EQ(line.at("operation"), "wait");
        if (line.count("outcome")) outcomes.push_back(line.at("outcome"));
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"returned", "cancelled"}));
}

} // namespace
} // namespace vesk::kit

#include "VeskKit/Services/Diagnostics/DeveloperTimedCall.h"

namespace vesk::kit {
namespace {

TEST(DeveloperTimedCall, EndsTheSpanByHowTheWorkEnded) {
    TimelineTrace trace;
    trace.timeline->begin("q", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "task-1");
    DeveloperTaskTrace::id().withValue(std::string("task-1"), [&] {
        EXPECT_EQ(developerTimedCall(DeveloperTaskSpanOperation::context, [] { return 42; }, trace.environment()),
                  42);
        EXPECT_THROW(developerTimedCall(
                         DeveloperTaskSpanOperation::context, []() -> int { throw CancellationError(); },
                         trace.environment()),
                     CancellationError);
        EXPECT_THROW(developerTimedCall(
                         DeveloperTaskSpanOperation::context, [] { throw std::runtime_error("store failed"); },
                         trace.environment()),
                     std::runtime_error);
    });
    std::vector<std::string> outcomes;
    for (const auto& event : trace.timings("task-1")) {
        const auto line = pairs(event.detail.value());
        if (line.count("outcome")) outcomes.push_back(line.at("outcome"));
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"returned", "cancelled", "failed"}));
}

} // namespace
} // namespace vesk::kit
