#include "Platform/Defaults/FakeDefaults.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Hosted/LifecycleCounters.h"

#include "VeskKit/tests/Services/Hosted/HostedRelayTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>

namespace vesk::kit {
namespace {

using platform::testing::TestHttpExchange;
using platform::testing::TestHttpServer;

constexpr const char* kRelay = "https://relay.vesk.invalid/";

/// Counters over in-memory defaults, a recording `post` that answers with
/// `status_`, and sends that run only when the test runs them.
class LifecycleCounterTest : public ::testing::Test {
protected:
    LifecycleCounterTest() { makeCounters(); }

    void makeCounters() {
        counters_ = std::make_unique<LifecycleCounters>(
            defaults_, [this] { return platform::URL::parse(relay_); },
            [this](const platform::HttpRequest& request) {
                posted_.push_back(request);
                return status_;
            },
            [this](std::function<void()> work) { pending_.push_back(std::move(work)); });
    }

    void consent(bool setup, bool appCounts) {
        defaults_->set(LifecycleCounters::kSetupConsentKey, setup);
        defaults_->set(LifecycleCounters::kAppCountsConsentKey, appCounts);
    }

    /// Runs every send started so far, oldest first.
    void runSends() {
        while (!pending_.empty()) {
            auto work = std::move(pending_.front());
            pending_.pop_front();
            work();
        }
    }

    std::vector<std::int64_t> sentBuilds() const {
        std::vector<std::int64_t> builds;
        for (const auto& request : posted_) builds.push_back(nlohmann::json::parse(*request.body)["build"]);
        return builds;
    }

    std::shared_ptr<platform::FakeDefaults> defaults_ = std::make_shared<platform::FakeDefaults>();
    std::string relay_ = kRelay;
    std::optional<int> status_ = 202;
    std::vector<platform::HttpRequest> posted_;
    std::deque<std::function<void()>> pending_;
    std::unique_ptr<LifecycleCounters> counters_;
};

TEST_F(LifecycleCounterTest, SendsTheFirstOpenOfABuildWithNothingElse) {
    consent(true, true);
    counters_->didOpen(417);
    runSends();

    ASSERT_EQ(posted_.size(), 1u);
    const auto& request = posted_[0];
    EXPECT_EQ(request.url, "https://relay.vesk.invalid/v1/lifecycle-events");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, R"({"event":"first_open","build":417})");
    EXPECT_EQ(request.idleTimeout, std::chrono::seconds(5));
    EXPECT_EQ(request.headers,
              (platform::HttpHeaders{{"Content-Type", "application/json"}, {"User-Agent", "AskTavren"}}));
    EXPECT_TRUE(defaults_->boolean("vesk.lifecycle.openedBuild.417"));
    EXPECT_EQ(counters_->requestsInFlight(), 0u);
}

TEST_F(LifecycleCounterTest, BuildsOutsideTheRangeAreIgnored) {
    consent(true, true);
    const auto before = defaults_->changes().size();
    counters_->didOpen(0);
    counters_->didOpen(1'000'000);
    counters_->didOpen(-5);
    EXPECT_EQ(defaults_->changes().size(), before);
    EXPECT_TRUE(pending_.empty());

    counters_->didOpen(999'999);
    counters_->didOpen(1);
    runSends();
    EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(999'999, 1));
}

TEST_F(LifecycleCounterTest, EachBuildIsSentOncePerMac) {
    consent(true, true);
    counters_->didOpen(417);
    counters_->didOpen(417);
    runSends();
    makeCounters(); // a later run with the same defaults
    counters_->didOpen(417);
    runSends();
    EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(417));
}

TEST_F(LifecycleCounterTest, AnOpenBeforeConsentIsSentWhenConsentComesInTheSameRun) {
    defaults_->set(LifecycleCounters::kSetupConsentKey, true);
    counters_->didOpen(417);
    EXPECT_TRUE(defaults_->boolean("vesk.lifecycle.openedBuild.417")); // marked without consent
    EXPECT_TRUE(pending_.empty());

    counters_->setEnabled(true);
    counters_->setEnabled(true);
    runSends();
    EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(417));

    makeCounters(); // the next run does not send it again
    counters_->didOpen(417);
    runSends();
    EXPECT_EQ(posted_.size(), 1u);
}

TEST_F(LifecycleCounterTest, ConsentGivenElsewhereIsPickedUpByTheNextOpen) {
    counters_->didOpen(417);
    consent(true, true); // written by the settings, not through setEnabled
    counters_->didOpen(417);
    runSends();
    EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(417));
}

TEST_F(LifecycleCounterTest, AppCountsNeedTheSetupConsent) {
    counters_->setEnabled(true);
    EXPECT_EQ(defaults_->object(LifecycleCounters::kAppCountsConsentKey), nlohmann::json(false));
    EXPECT_FALSE(counters_->isEnabled());

    defaults_->set(LifecycleCounters::kSetupConsentKey, true);
    counters_->setEnabled(true);
    EXPECT_TRUE(counters_->isEnabled());
    counters_->setEnabled(false);
    EXPECT_FALSE(counters_->isEnabled());
}

TEST_F(LifecycleCounterTest, NotFoundOrNotImplementedStopsSendingForTheRun) {
    for (int status : {404, 501}) {
        SCOPED_TRACE(status);
        posted_.clear();
        makeCounters();
        consent(true, true);
        status_ = status;
        counters_->didOpen(status * 10);
        runSends();
        status_ = 202;
        counters_->didOpen(status * 10 + 1);
        runSends();
        EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(status * 10));
    }
}

TEST_F(LifecycleCounterTest, OtherFailuresAreNeitherRetriedNorFatal) {
    consent(true, true);
    for (std::optional<int> status : {std::optional<int>(500), std::optional<int>()}) {
        status_ = status;
        counters_->didOpen(posted_.empty() ? 10 : 11);
        runSends();
    }
    status_ = 202;
    counters_->didOpen(12);
    runSends();
    EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(10, 11, 12));
}

TEST_F(LifecycleCounterTest, CountsGoOnlyToThePermittedRelay) {
    struct Case {
        const char* relay;
        bool sent;
    };
    const Case cases[] = {
        {"https://relay.vesk.invalid", true},
        {"https://RELAY.VESK.INVALID/", true},
        {"https://relay-staging.vesk.invalid/", true},
        {"https://relay.vesk.invalid:443/", true},
        {"https://relay.vesk.invalid:8443/", false},
        {"https://relay.vesk.invalid/api/", false},
        {"https://relay.example.com/", false},
        {"http://relay.vesk.invalid/", false},
        {"https://relay.vesk.invalid/?q", false},
        {"https://relay.vesk.invalid/#f", false},
        {"https://user@relay.vesk.invalid/", false},
        {"", false},
    };
    consent(true, true);
    std::int64_t build = 100;
    for (const auto& c : cases) {
        posted_.clear();
        relay_ = c.relay;
        counters_->didOpen(++build);
        runSends();
        EXPECT_EQ(posted_.size(), c.sent ? 1u : 0u) << c.relay;
    }
}

TEST_F(LifecycleCounterTest, ADeveloperReplayNeitherMarksNorSends) {
    consent(true, true);
    defaults_->set(LifecycleCounters::kDeveloperReplayKey, true);
    counters_->didOpen(417);
    EXPECT_FALSE(defaults_->boolean("vesk.lifecycle.openedBuild.417"));
    EXPECT_TRUE(pending_.empty());

    defaults_->set(LifecycleCounters::kDeveloperReplayKey, false);
    counters_->didOpen(417);
    runSends();
    EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(417));
}

TEST_F(LifecycleCounterTest, WithdrawingConsentCancelsSendsNotYetStarted) {
    consent(true, true);
    counters_->didOpen(417);
    ASSERT_EQ(pending_.size(), 1u);
    EXPECT_EQ(counters_->requestsInFlight(), 1u);

    counters_->setEnabled(false);
    runSends();

    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(counters_->requestsInFlight(), 0u);
    // The build was taken: it is not sent again when consent returns.
    counters_->setEnabled(true);
    runSends();
    EXPECT_TRUE(posted_.empty());
}

TEST_F(LifecycleCounterTest, ADefaultsStoreThatCannotWriteKeepsTheRunConsistent) {
    consent(true, true);
    defaults_->setFailWrites(true);
    counters_->didOpen(417);
    counters_->didOpen(417);
    runSends();
    EXPECT_THAT(sentBuilds(), ::testing::ElementsAre(417));
}

// Over the wire: HTTPS on port 443 to a permitted host, mapped to the
// loopback server.
class LifecycleCounterWireTest : public ::testing::Test {
protected:
    std::unique_ptr<LifecycleCounters> counters(LifecycleCounters::TaskStarter start) {
        defaults_->set(LifecycleCounters::kSetupConsentKey, true);
        defaults_->set(LifecycleCounters::kAppCountsConsentKey, true);
        auto session = testing::clientFor(server_, {server_.connectTo("relay.vesk.invalid", 443)});
        return std::make_unique<LifecycleCounters>(
            defaults_, [] { return platform::URL::parse(kRelay); },
            [session](const platform::HttpRequest& request) {
                return AnonymousCounterSession::post(*session, request);
            },
            std::move(start));
    }

    TestHttpServer server_{testing::tlsServer({"relay.vesk.invalid"})};
    std::shared_ptr<platform::FakeDefaults> defaults_ = std::make_shared<platform::FakeDefaults>();
};

TEST_F(LifecycleCounterWireTest, PostsTheCountToTheRelay) {
    server_.setHandler([](TestHttpExchange& exchange) {
        exchange.respond(302, {{"Location", "https://elsewhere.example/"}, {"Set-Cookie", "id=1"}});
    });
    auto sendNow = [](std::function<void()> work) { work(); };
    auto lifecycle = counters(sendNow);

    lifecycle->didOpen(417);
    lifecycle->didOpen(418);

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u); // the redirect was not followed, and stopped nothing
    EXPECT_EQ(requests[0].target, "/v1/lifecycle-events");
    EXPECT_EQ(requests[0].header("Host"), "relay.vesk.invalid");
    EXPECT_EQ(requests[0].header("User-Agent"), "AskTavren");
    EXPECT_EQ(requests[0].body, R"({"event":"first_open","build":417})");
    EXPECT_FALSE(requests[1].header("Cookie"));
    EXPECT_FALSE(requests[1].header("Authorization"));
}

TEST_F(LifecycleCounterWireTest, WithdrawingConsentCancelsASendInFlight) {
    std::promise<void> arrived;
    server_.setHandler([&](TestHttpExchange& exchange) {
        arrived.set_value();
        exchange.waitForClientToLeave();
    });
    std::vector<std::thread> threads;
    auto lifecycle = counters([&](std::function<void()> work) { threads.emplace_back(std::move(work)); });

    lifecycle->didOpen(417);
    arrived.get_future().wait();
    EXPECT_EQ(lifecycle->requestsInFlight(), 1u);
    lifecycle->setEnabled(false);
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(lifecycle->requestsInFlight(), 0u);
}

TEST(AnonymousCounterSession, GivesTheStatusOrNothing) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) {
        if (exchange.request().target == "/ok") exchange.respond(204);
    });
    auto session = testing::clientFor(server);
    platform::HttpRequest request;
    request.url = server.url("/ok");
    EXPECT_EQ(AnonymousCounterSession::post(*session, request), 204);
    request.url = server.url("/dropped");
    EXPECT_EQ(AnonymousCounterSession::post(*session, request), std::nullopt);
}

} // namespace
} // namespace vesk::kit
