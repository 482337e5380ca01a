#include "Base/Time/ManualClock.h"
#include "ModelClients/Tracing/DeveloperTimedModelClient.h"
#include "ModelClients/tests/ModelClientsTestSupport.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <sstream>

namespace vesk::models {
namespace {

using namespace testing;

std::map<std::string, std::string> pairs(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        out[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return out;
}

/// A client whose stream is fed by the test through `feed`.
struct ScriptedClient final : ModelClient {
    mutable std::optional<AsyncStream<ModelEvent>::Continuation> feed;
    /// How the latest stream ended.
    mutable std::shared_ptr<std::promise<AsyncStreamTermination>> ended;

    AsyncStream<ModelEvent> stream(const ModelRequest&) const override {
        auto [stream, continuation] = AsyncStream<ModelEvent>::makeStream();
        auto done = ended = std::make_shared<std::promise<AsyncStreamTermination>>();
        continuation.onTermination([done](AsyncStreamTermination how) { done->set_value(how); });
        feed = continuation;
        return std::move(stream);
    }
};

struct TracedTask {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1'700'000'000));
    std::shared_ptr<kit::DeveloperTaskTimeline> timeline =
        std::make_shared<kit::DeveloperTaskTimeline>(12, 160, [] { return true; }, clock);
    bool enabled = true;

    TracedTask() { timeline->begin("q", kit::DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "task-1"); }

    kit::DeveloperTaskTraceEnvironment environment() {
        return {.enabled = [this] { return enabled; },
                .diagnostics = std::make_shared<kit::DeveloperDiagnostics>(10, [] { return true; }),
                .clock = clock,
                .timeline = timeline};
    }
    std::vector<std::map<std::string, std::string>> lines() const {
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& event : timeline->snapshot(std::string_view("task-1"), 160)) {
            if (event.title == "Task timing") out.push_back(pairs(event.detail.value_or("")));
        }
        return out;
    }
    kit::DeveloperTaskEvent::PhaseTotal modelTotal() const {
        const auto ledger = timeline->snapshot(std::string_view("task-1"), 160)[0].phaseLedger;
        const auto found = ledger.find(kit::DeveloperTaskSpanOperation::model);
        return found == ledger.end() ? kit::DeveloperTaskEvent::PhaseTotal{} : found->second;
    }
};

template <class F>
auto inTask(F&& work) {
    return kit::DeveloperTaskTrace::id().withValue(std::string("task-1"), std::forward<F>(work));
}

TEST(DeveloperTimedModelClient, RelaysEveryEventAndMeasuresTheCall) {
    TracedTask task;
    auto client = std::make_shared<ScriptedClient>();
    const DeveloperTimedModelClient timed(client, task.environment());
    const auto outcome = inTask([&] {
        auto stream = timed.stream(makeRequest("made-up-model", 100, kit::UsageLane::turnRouting));
        const std::vector<ModelEvent> script{
            ModelEvent{ModelEvent::Thinking{"hm", "sig"}}, usage(120, 3),
            ModelEvent{ModelEvent::RoutedModel{"gpt-6.1-sol"}}, text("Hi"), usage(80, 9), usage(-1, -1),
            stopped("end_turn")};
        for (const auto& event : script) client->feed->yield(event);
        client->feed->finish();
        return drain(std::move(stream));
    });
    EXPECT_EQ(outcome.events.size(), 7u);
    EXPECT_EQ(outcome.events[3], text("Hi"));
    EXPECT_FALSE(outcome.error);
    const auto lines = task.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].at("phase"), "start");
    EXPECT_EQ(lines[0].at("model"), "unavailable");
    EXPECT_EQ(lines[0].at("lane"), "turn-routing");
    EXPECT_EQ(lines[1].at("outcome"), "returned");
    EXPECT_EQ(lines[1].at("model"), "gpt-6.1-sol");
    EXPECT_EQ(lines[1].at("input_tokens"), "120");
    EXPECT_EQ(lines[1].at("output_tokens"), "9");
    EXPECT_EQ(lines[1].at("first_output_ms"), "0.0");
    EXPECT_EQ(task.modelTotal().finished, 1);
}

TEST(DeveloperTimedModelClient, UpstreamFailureEndsTheSpanFailedAndReachesTheConsumer) {
    TracedTask task;
    auto client = std::make_shared<ScriptedClient>();
    const DeveloperTimedModelClient timed(client, task.environment());
    const auto outcome = inTask([&] {
        auto stream = timed.stream(makeRequest("gpt-6.1-sol"));
        client->feed->yield(ModelEvent{ModelEvent::Thinking{"hm", "sig"}});
        client->feed->finish(std::make_exception_ptr(std::runtime_error("provider broke")));
        return drain(std::move(stream));
    });
    ASSERT_TRUE(outcome.error);
    EXPECT_THROW(std::rethrow_exception(outcome.error), std::runtime_error);
    const auto lines = task.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].at("outcome"), "failed");
    EXPECT_EQ(lines[1].at("first_output_ms"), "unavailable");
    EXPECT_EQ(lines[1].at("input_tokens"), "unavailable");
}

TEST(DeveloperTimedModelClient, ConsumerCancellationEndsTheSpanCancelledAndReachesTheUpstream) {
    TracedTask task;
    auto client = std::make_shared<ScriptedClient>();
    const DeveloperTimedModelClient timed(client, task.environment());
    inTask([&] {
        auto stream = timed.stream(makeRequest("gpt-6.1-sol"));
        client->feed->yield(text("a"));
        EXPECT_EQ(stream.next(), text("a"));
        stream.cancel();
    });
    EXPECT_EQ(client->ended->get_future().get(), AsyncStreamTermination::cancelled);
    const auto lines = task.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].at("outcome"), "cancelled");
}

TEST(DeveloperTimedModelClient, WithoutTracingTheClientsStreamPassesUntouched) {
    TracedTask task;
    task.enabled = false;
    auto client = std::make_shared<ScriptedClient>();
    const DeveloperTimedModelClient timed(client, task.environment());
    const auto outcome = inTask([&] {
        auto stream = timed.stream(makeRequest("gpt-6.1-sol"));
        client->feed->yield(text("a"));
        client->feed->finish();
        return drain(std::move(stream));
    });
    EXPECT_EQ(outcome.events.size(), 1u);
    EXPECT_TRUE(task.lines().empty());
    // Without a bound task there is no span either.
    task.enabled = true;
    auto stream = timed.stream(makeRequest("gpt-6.1-sol"));
    client->feed->finish();
    EXPECT_TRUE(task.lines().empty());
}

} // namespace
} // namespace vesk::models
