#include "Base/tests/TestSupport.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Defaults/FakeDefaults.h"
#include "Platform/Diagnostics/DiagnosticPayloads.h"
#include "Platform/Http/CurlHttpClient.h"
#include "Platform/Testing/TestHttpServer.h"
#include "VeskKit/Services/Diagnostics/ClientDiagnosticsQueue.h"
#include "VeskKit/Services/Diagnostics/DiagnosticsManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vesk::kit {
namespace {

using platform::DiagnosticPayload;

struct ManagerFixture {
    vesk::testing::TemporaryFolder folder;
    platform::testing::TestHttpServer relay;
    std::shared_ptr<platform::FakeDefaults> defaults = std::make_shared<platform::FakeDefaults>();
    std::shared_ptr<platform::FakeDiagnosticPayloadSource> source =
        std::make_shared<platform::FakeDiagnosticPayloadSource>();
    std::shared_ptr<const platform::BundleInfo> bundle = std::make_shared<platform::FakeBundleInfo>(
        nlohmann::json{{"CFBundleShortVersionString", "1.4.0"}, {"CFBundleVersion", "812"}});
    std::shared_ptr<ClientDiagnosticsQueue> queue;

    ManagerFixture() {
        relay.setHandler([](platform::testing::TestHttpExchange& exchange) { exchange.respond(500); });
        platform::CurlHttpClient::Configuration configuration;
        configuration.useEnvironmentProxy = false;
        auto flag = defaults;
        queue = std::make_shared<ClientDiagnosticsQueue>(ClientDiagnosticsQueue::Environment{
            .queueFile = ClientDiagnosticsQueue::queueURL(folder.path()),
            .consent = [flag] { return flag->boolean(ClientDiagnosticsQueue::kConsentDefaultsKey); },
            .relayURL = [this] { return platform::URL::parse(relay.url("/")); },
            .deviceToken = [] { return std::optional<std::string>("token"); },
            .session = std::make_shared<platform::CurlHttpClient>(configuration)});
    }
    std::unique_ptr<DiagnosticsManager> manager() {
        return std::make_unique<DiagnosticsManager>(queue, source, defaults, bundle);
    }
};

DiagnosticPayload payload() {
    DiagnosticPayload p;
    p.timeStampEnd = 1'700'000'000.0004;
    p.hangDiagnostics.push_back({R"({"tree":1})", 90'000.0});
    p.hangDiagnostics.push_back({R"({"tree":2})", 0.0025});
    p.crashDiagnostics.push_back({R"({"tree":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    return p;
}

TEST(DiagnosticsManager, SubscribesOnlyWithConsentAndOnce) {
    ManagerFixture fixture;
    auto manager = fixture.manager();
    manager->start();
    EXPECT_FALSE(manager->isSubscribed());
    fixture.defaults->set(ClientDiagnosticsQueue::kConsentDefaultsKey, true);
    manager->start();
    manager->start();
    manager->setContinuousConsentEnabled(true);
    manager->waitUntilIdle();
    EXPECT_EQ(fixture.source->subscriptions(), 1u);
    EXPECT_TRUE(manager->isSubscribed());
}

TEST(DiagnosticsManager, DeliveriesBecomeOneQueuedBatchAndConsentOffPurges) {
    ManagerFixture fixture;
    auto manager = fixture.manager();
    manager->setContinuousConsentEnabled(true);
    DiagnosticPayload second;
    second.diskWriteExceptionDiagnostics.push_back({"{}", 2e12});
    fixture.source->deliver({payload(), second});
    manager->waitUntilIdle();
    const auto events = fixture.queue->events(); // the relay answered 500: all kept
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, ClientDiagnosticKind::crash);
    EXPECT_EQ(events[1].kind, ClientDiagnosticKind::hang);
    EXPECT_EQ(events[3].bytesWritten, 1'000'000'000'000);
    EXPECT_FALSE(fixture.relay.requests().empty());

    manager->setContinuousConsentEnabled(false);
    manager->waitUntilIdle();
    EXPECT_FALSE(manager->isSubscribed());
    EXPECT_TRUE(fixture.queue->events().empty());
    EXPECT_FALSE(std::filesystem::exists(ClientDiagnosticsQueue::queueURL(fixture.folder.path())));
}

TEST(DiagnosticsManager, EventsAreClampedContentFreeAndFingerprinted) {
    const platform::FakeBundleInfo bundle(nlohmann::json{{"CFBundleShortVersionString", "1.4.0 (beta)"}});
    const auto events = DiagnosticsManager::metricEvents(payload(), bundle, {15, 3, 1});
    ASSERT_EQ(events.size(), 3u);
    const auto& crash = events[0];
    EXPECT_EQ(crash.severity, ClientDiagnosticSeverity::fatal);
    EXPECT_EQ(crash.occurredAtMS, 1'700'000'000'000);
    EXPECT_EQ(crash.exceptionType, std::nullopt);
    EXPECT_EQ(crash.fingerprint, events[1].fingerprint); // same tree, no stable parts
    EXPECT_EQ(crash.appVersion, "1.4.0beta");
    EXPECT_EQ(crash.appBuild, "0");
    EXPECT_EQ(crash.code, "metric_kit");
    EXPECT_EQ(crash.architecture, "arm64");
    EXPECT_EQ(crash.process, "vesk");
    EXPECT_EQ(crash.osMinor, 3);
    EXPECT_EQ(crash.eventID.size(), 36u);
    EXPECT_EQ(events[1].durationMS, 86'400'000);
    EXPECT_EQ(events[2].durationMS, 3);

    DiagnosticPayload early;
    early.timeStampEnd = -5;
    early.crashDiagnostics.push_back({"TREE", 1, std::nullopt, 11, std::nullopt});
    early.hangDiagnostics.push_back({"", -4});
    const auto built = DiagnosticsManager::metricEvents(early, bundle, {});
    EXPECT_EQ(built[0].occurredAtMS, 0);
    EXPECT_EQ(built[0].fingerprint, ClientDiagnosticEvent::fingerprintOf("1|11TREE", {}));
    EXPECT_EQ(built[1].durationMS, 0);
}

} // namespace
} // namespace vesk::kit
