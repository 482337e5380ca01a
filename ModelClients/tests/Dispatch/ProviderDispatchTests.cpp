#include "ModelClients/Dispatch/HostedProviderFallback.h"
#include "ModelClients/Dispatch/ProviderModelClient.h"
#include "ModelClients/tests/ModelClientsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace vesk::models {
namespace {

using namespace testing;
using kit::AskFailure;
using kit::CloudModelProvider;
using Failure = ModelServiceFailure;

/// A client that answers every request with a fixed script and records
/// what it was asked.
class ScriptedClient final : public ModelClient {
public:
    std::vector<ModelEvent> events;
    std::exception_ptr error;
    /// When set, the stream yields its events and then waits, unfinished.
    bool hang = false;

    AsyncStream<ModelEvent> stream(const ModelRequest& request) const override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        auto [stream, continuation] = AsyncStream<ModelEvent>::makeStream();
        for (const ModelEvent& event : events) continuation.yield(event);
        if (hang) {
            hanging_.push_back(continuation);
        } else {
            error ? continuation.finish(error) : continuation.finish();
        }
        return std::move(stream);
    }

    std::vector<ModelRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<ModelRequest> requests_;
    mutable std::vector<AsyncStream<ModelEvent>::Continuation> hanging_;
};

std::exception_ptr providerQuotaFailure() {
    return std::make_exception_ptr(Failure(AskFailure::providerUnavailable, Failure::Provider::anthropic,
                                           Failure::Operation::model, Failure::Phase::response, true,
                                           "claude-haiku-5-5", 400, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, Failure::QuotaOwner::provider));
}

ModelRequest eligibleRequest(std::vector<bool>* hookCalls = nullptr) {
    ModelRequest request = makeRequest("claude-haiku-5-5");
    request.authorizeHostedFallback = [hookCalls](bool afterFailure) {
        if (hookCalls) hookCalls->push_back(afterFailure);
    };
    return request;
}

struct FallbackFixture {
    std::shared_ptr<ScriptedClient> primary = std::make_shared<ScriptedClient>();
    std::shared_ptr<ScriptedClient> alternate = std::make_shared<ScriptedClient>();
    std::shared_ptr<HostedProviderAvailability> availability = std::make_shared<HostedProviderAvailability>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::atomic<bool> route = true;

    FallbackFixture() { alternate->events = {text("from the alternate")}; }

    Outcome run(const ModelRequest& request) {
        return drain(HostedProviderFallback::stream(request, primary, alternate, availability,
                                                    [this] { return route.load(); }, clock));
    }
};

TEST(HostedProviderFallback, SwitchesOnceAfterAProviderQuotaFailureAndThenSkipsThePrimary) {
    FallbackFixture fixture;
    fixture.primary->error = providerQuotaFailure();
    std::vector<bool> hookCalls;

    Outcome first = fixture.run(eligibleRequest(&hookCalls));
    ASSERT_FALSE(first.error);
    EXPECT_EQ(first.events, (std::vector<ModelEvent>{ModelEvent{ModelEvent::RoutedModel{"gpt-6.1-sol"}},
                                                     text("from the alternate")}));
    const auto sent = fixture.alternate->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].model, "gpt-6.1-sol");
    EXPECT_EQ(sent[0].providerOverride, CloudModelProvider::openAI);
    EXPECT_NE(sent[0].billingDispatchID, fixture.primary->requests()[0].billingDispatchID);

    fixture.clock->advance(std::chrono::seconds(899));
    Outcome second = fixture.run(eligibleRequest(&hookCalls));
    ASSERT_FALSE(second.error);
    EXPECT_EQ(fixture.primary->requests().size(), 1u);
    EXPECT_EQ(hookCalls, (std::vector<bool>{true, false}));

    fixture.clock->advance(std::chrono::seconds(2));
    fixture.primary->error = nullptr;
    fixture.primary->events = {text("primary")};
    EXPECT_EQ(fixture.run(eligibleRequest()).events, (std::vector<ModelEvent>{text("primary")}));
    EXPECT_EQ(fixture.availability->retryAt(), 0);
}

TEST(HostedProviderFallback, CasesThatNeverSwitch) {
    struct Case {
        const char* name;
        std::function<void(ModelRequest&)> change;
        std::vector<ModelEvent> primaryEvents;
        std::exception_ptr error;
        bool setsRetryAt;
    };
    const auto otherFailure = [](int status, std::optional<Failure::QuotaOwner> owner, bool hosted) {
        return std::make_exception_ptr(Failure(AskFailure::rateLimited, Failure::Provider::anthropic,
                                               Failure::Operation::model, Failure::Phase::response, hosted, "m",
                                               status, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                               owner));
    };
    const std::vector<Case> cases = {
        {"after an event", [](ModelRequest&) {}, {text("partial")}, providerQuotaFailure(), true},
        {"another model", [](ModelRequest& r) { r.model = "claude-sonnet-5"; }, {}, providerQuotaFailure(), true},
        {"a provider override", [](ModelRequest& r) { r.providerOverride = CloudModelProvider::anthropic; }, {},
         providerQuotaFailure(), true},
        {"a distillation input",
         [](ModelRequest& r) { r.memoryDistillationInput = MemoryDistillationInput("log", "known"); }, {},
         providerQuotaFailure(), true},
        {"another lane", [](ModelRequest& r) { r.usageLane = kit::UsageLane::distillation; }, {},
         providerQuotaFailure(), true},
        {"no authorisation hook", [](ModelRequest& r) { r.authorizeHostedFallback = nullptr; }, {},
         providerQuotaFailure(), true},
        {"400 without quota owner", [](ModelRequest&) {}, {}, otherFailure(400, std::nullopt, true), false},
        {"429", [](ModelRequest&) {}, {}, otherFailure(429, Failure::QuotaOwner::provider, true), false},
        {"not through the relay", [](ModelRequest&) {}, {}, otherFailure(400, Failure::QuotaOwner::provider, false),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FallbackFixture fixture;
        fixture.primary->events = c.primaryEvents;
        fixture.primary->error = c.error;
        ModelRequest request = eligibleRequest();
        c.change(request);
        const Outcome outcome = fixture.run(request);
        EXPECT_EQ(outcome.events, c.primaryEvents);
        EXPECT_TRUE(outcome.error);
        EXPECT_TRUE(fixture.alternate->requests().empty());
        EXPECT_EQ(fixture.availability->retryAt() > 0, c.setsRetryAt);
    }
}

TEST(HostedProviderFallback, RoutePredicateDecidesEachSwitch) {
    FallbackFixture fixture;
    fixture.availability->record(providerQuotaFailure(), 0);
    fixture.route = false;
    fixture.primary->events = {text("primary")};
    // Inside the window but without the route: the primary is used.
    EXPECT_EQ(fixture.run(eligibleRequest()).events, (std::vector<ModelEvent>{text("primary")}));
    // A success without the route leaves the window as it was.
    EXPECT_GT(fixture.availability->retryAt(), 0);

    FallbackFixture failing;
    failing.primary->error = providerQuotaFailure();
    failing.route = false;
    const auto failure = failing.run(eligibleRequest()).failure();
    EXPECT_EQ(failure.httpStatus(), 400); // the primary's own error
    EXPECT_TRUE(failing.alternate->requests().empty());
}

TEST(HostedProviderFallback, CancellationNeverSwitchesAndEndsAsCancelled) {
    FallbackFixture fixture;
    fixture.primary->events = {text("partial")};
    fixture.primary->hang = true;
    CancellationSource cancel;
    auto stream = HostedProviderFallback::stream(eligibleRequest(), fixture.primary, fixture.alternate,
                                                 fixture.availability, [] { return true; }, fixture.clock);
    EXPECT_EQ(stream.next(cancel.token()), text("partial"));
    cancel.cancel();
    EXPECT_THROW(stream.next(cancel.token()), CancellationError);
    EXPECT_TRUE(fixture.alternate->requests().empty());
}

TEST(ProviderModelClient, ResolvesProviderAndModel) {
    struct Case {
        std::string model;
        kit::UsageLane lane;
        std::optional<CloudModelProvider> override;
        CloudModelProvider provider;
        std::string sent;
        std::optional<CloudModelProvider> sentOverride;
    };
    const auto anthropic = CloudModelProvider::anthropic;
    const auto openAI = CloudModelProvider::openAI;
    const std::vector<Case> cases = {
        {"gpt-6-sol", kit::UsageLane::ask, anthropic, openAI, "gpt-6.1-sol", openAI},
        {"gpt-6-luna", kit::UsageLane::ask, std::nullopt, anthropic, "claude-haiku-5-5", anthropic},
        {"gpt-5.6-luna", kit::UsageLane::ask, std::nullopt, openAI, "gpt-5.6-luna", std::nullopt},
        {"mystery", kit::UsageLane::distillation, std::nullopt, anthropic, "claude-haiku-5-5", std::nullopt},
        {"mystery", kit::UsageLane::ask, std::nullopt, openAI, "gpt-6.1-sol", std::nullopt},
        {"claude-sonnet-5", kit::UsageLane::ask, openAI, openAI, "claude-sonnet-5", openAI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ModelRequest request = makeRequest(c.model, 100, c.lane);
        request.providerOverride = c.override;
        const auto resolved = ProviderModelClient::resolve(request);
        EXPECT_EQ(resolved.provider, c.provider);
        EXPECT_EQ(resolved.request.model, c.sent);
        EXPECT_EQ(resolved.request.providerOverride, c.sentOverride);
    }
}

TEST(ProviderModelClient, DispatchesByProviderThroughTheFallbackForAnthropic) {
    auto anthropic = std::make_shared<ScriptedClient>();
    auto openAI = std::make_shared<ScriptedClient>();
    anthropic->events = {text("claude")};
    openAI->events = {text("gpt")};
    auto availability = std::make_shared<HostedProviderAvailability>();
    auto clock = std::make_shared<ManualClock>();
    const ProviderModelClient client(anthropic, openAI, [] { return true; }, availability, clock);

    EXPECT_EQ(drain(client.stream(makeRequest("gpt-6.1-sol"))).events, (std::vector<ModelEvent>{text("gpt")}));
    EXPECT_EQ(drain(client.stream(eligibleRequest())).events, (std::vector<ModelEvent>{text("claude")}));

    availability->record(providerQuotaFailure(), 0);
    EXPECT_EQ(drain(client.stream(eligibleRequest())).events,
              (std::vector<ModelEvent>{ModelEvent{ModelEvent::RoutedModel{"gpt-6.1-sol"}}, text("gpt")}));
    EXPECT_EQ(anthropic->requests().size(), 1u);
    ASSERT_EQ(openAI->requests().size(), 2u);
    EXPECT_EQ(openAI->requests()[1].model, "gpt-6.1-sol");
}

} // namespace
} // namespace vesk::models
