#include "Base/Time/ManualClock.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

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
