#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/tests/TestSupport.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Testing/TestHttpServer.h"
#include "VeskKit/Services/Diagnostics/ClientDiagnosticsQueue.h"
#include "Platform/Http/CurlHttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>

namespace vesk::kit {

void PrintTo(const ClientDiagnosticEvent& event, std::ostream* out) { *out << event.eventID; }

namespace {

using platform::testing::TestHttpExchange;
using platform::testing::TestHttpServer;
using vesk::testing::TemporaryFolder;

ClientDiagnosticEvent event(int n) {
    ClientDiagnosticEvent e;
    e.eventID = "00000000-0000-4000-8000-" + std::string(12 - std::to_string(n).size(), '0') + std::to_string(n);
    e.occurredAtMS = 1'700'000'000'000 + n;
    e.kind = ClientDiagnosticKind::hang;
    e.code = "metric_kit";
    e.severity = ClientDiagnosticSeverity::error;
    e.appVersion = "1.2.3";
    e.appBuild = "45";
    e.osMajor = 15;
    e.architecture = "arm64";
    e.process = "vesk";
    e.durationMS = 2500;
    return e;
}

std::vector<ClientDiagnosticEvent> events(int from, int count) {
    std::vector<ClientDiagnosticEvent> out;
    for (int i = from; i < from + count; ++i) out.push_back(event(i));
    return out;
}

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::shared_ptr<platform::HttpClient> session() {
    platform::CurlHttpClient::Configuration configuration;
    configuration.useEnvironmentProxy = false;
    return std::make_shared<platform::CurlHttpClient>(configuration);
}

struct QueueFixture {
    TemporaryFolder folder;
    std::filesystem::path file = ClientDiagnosticsQueue::queueURL(folder.path());
    std::shared_ptr<std::atomic<bool>> consent = std::make_shared<std::atomic<bool>>(true);
    std::optional<std::string> relay;
    std::optional<std::string> token = "device-token";

    ClientDiagnosticsQueue::Environment environment() {
        auto flag = consent;
        return {.queueFile = file,
                .consent = [flag] { return flag->load(); },
                .relayURL = [this] { return relay ? platform::URL::parse(*relay) : std::nullopt; },
                .deviceToken = [this] { return token; },
                .session = session()};
    }
};

TEST(ClientDiagnosticEvent, CodingWritesOnlyPresentMeasurements) {
    auto e = event(1);
    e.durationMS.reset();
    const std::string text = json::write(nlohmann::json(e), json::WriteOptions::canonical());
    EXPECT_EQ(text,
              R"({"app_build":"45","app_version":"1.2.3","architecture":"arm64","code":"metric_kit","count":1,)"
              R"("event_id":"00000000-0000-4000-8000-000000000001","kind":"hang","occurred_at_ms":1700000000001,)"
              R"("os_major":15,"os_minor":0,"os_patch":0,"process":"vesk","severity":"error"})");
    EXPECT_EQ(json::parse(text).get<ClientDiagnosticEvent>(), e);
    auto bad = json::parse(text);
    bad["kind"] = "freeze";
    EXPECT_THROW(bad.get<ClientDiagnosticEvent>(), json::JsonError);

    const auto envelope = json::parse(R"({"schema_version":7,"events":[]})").get<ClientDiagnosticEnvelope>();
    EXPECT_TRUE(envelope.events.empty());
    EXPECT_EQ(json::write(nlohmann::json(ClientDiagnosticEnvelope{}), json::WriteOptions::canonical()),
              R"({"events":[],"schema_version":1})");
}

TEST(ClientDiagnosticEvent, BoundedBundleValuesAndFingerprints) {
    const platform::FakeBundleInfo bundle(nlohmann::json{{"CFBundleShortVersionString", "1.2.3 (beta)"},
                                                         {"Long", std::string(40, 'a')},
                                                         {"Number", 7}});
    EXPECT_EQ(ClientDiagnosticEvent::boundedBundleValue(bundle, "CFBundleShortVersionString", "0"), "1.2.3beta");
    EXPECT_EQ(ClientDiagnosticEvent::boundedBundleValue(bundle, "Missing", "0"), "0");
    EXPECT_EQ(ClientDiagnosticEvent::boundedBundleValue(bundle, "Number", "x y"), "xy");
    EXPECT_EQ(ClientDiagnosticEvent::boundedBundleValue(bundle, "Long", "0"), std::string(32, 'a'));

    const std::string tree = R"({"callStacks":[]})";
    const auto none = ClientDiagnosticEvent::fingerprintOf(tree, {});
    EXPECT_EQ(none.size(), 24u);
    EXPECT_EQ(ClientDiagnosticEvent::fingerprintOf(tree, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
              none);
    EXPECT_EQ(ClientDiagnosticEvent::fingerprintOf(tree, {"1", std::nullopt, "9"}),
              ClientDiagnosticEvent::fingerprintOf("1|9" + tree, {}));
    // SHA-256("abc") begins ba7816bf8f01cfea414140de.
    EXPECT_EQ(ClientDiagnosticEvent::fingerprintOf("abc", {}), "ba7816bf8f01cfea414140de");
}

TEST(ClientDiagnosticsQueue, FileIsOwnerOnlySortedCompactAndGoneWhenEmpty) {
    QueueFixture fixture;
    ClientDiagnosticsQueue queue(fixture.environment());
    queue.enqueue(events(0, 2));
    struct stat info {};
    ASSERT_EQ(::stat(fixture.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(fixture.file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(read(fixture.file), json::write(nlohmann::json(events(0, 2)), json::WriteOptions::canonical()));
    EXPECT_EQ(read(fixture.file).front(), '[');

    EXPECT_EQ(ClientDiagnosticsQueue(fixture.environment()).events(), events(0, 2));
    queue.purge();
    EXPECT_FALSE(std::filesystem::exists(fixture.file));
    queue.purge(); // no file: silent
}

TEST(ClientDiagnosticsQueue, BoundsOnEnqueueAndLoad) {
    QueueFixture fixture;
    ClientDiagnosticsQueue queue(fixture.environment());
    queue.enqueue(events(0, 40));
    EXPECT_EQ(queue.events(), events(0, 32));
    queue.purge();
    queue.enqueue(events(0, 30));
    queue.enqueue(events(100, 5));
    // 35 events: the 3 oldest make room.
    auto expected = events(3, 27);
    for (const auto& e : events(100, 5)) expected.push_back(e);
    EXPECT_EQ(queue.events(), expected);

    write(fixture.file, json::write(nlohmann::json(events(0, 40)), json::WriteOptions::canonical()));
    EXPECT_EQ(ClientDiagnosticsQueue::loadQueue(fixture.file, true), events(8, 32));
    EXPECT_TRUE(ClientDiagnosticsQueue::loadQueue(fixture.file, false).empty());
    EXPECT_TRUE(std::filesystem::exists(fixture.file));

    auto damaged = nlohmann::json(events(0, 3));
    damaged[1]["kind"] = "freeze";
    write(fixture.file, damaged.dump());
    EXPECT_TRUE(ClientDiagnosticsQueue::loadQueue(fixture.file, true).empty());
}

TEST(ClientDiagnosticsQueue, FilesUpToTheByteLimitAreRead) {
    QueueFixture fixture;
    const std::string array = json::write(nlohmann::json(events(0, 1)), json::WriteOptions::canonical());
    for (const std::size_t size : {std::size_t{49152}, std::size_t{49153}}) {
        write(fixture.file, array + std::string(size - array.size(), ' '));
        ASSERT_EQ(std::filesystem::file_size(fixture.file), size);
        EXPECT_EQ(ClientDiagnosticsQueue::loadQueue(fixture.file, true).size(), size == 49152 ? 1u : 0u) << size;
    }
}

TEST(ClientDiagnosticsQueue, UploadsAgainstALoopbackRelay) {
    QueueFixture fixture;
    TestHttpServer relay;
    std::atomic<int> status = 204;
    relay.setHandler([&](TestHttpExchange& exchange) { exchange.respond(status.load()); });
    fixture.relay = relay.url("/api");
    ClientDiagnosticsQueue queue(fixture.environment());
    queue.enqueue(events(0, 2));

    // (A 1xx answer is an interim head to the HTTP client, which waits on
    // for the final one; it cannot stand as an answer here.)
    for (const int rejected : {300, 500}) {
        status = rejected;
        EXPECT_EQ(queue.transmit(queue.events()), DiagnosticsSendResult::rejected) << rejected;
        queue.flushContinuous();
        EXPECT_EQ(queue.events().size(), 2u);
    }
    status = 204;
    queue.flushContinuous();
    EXPECT_TRUE(queue.events().empty());
    EXPECT_FALSE(std::filesystem::exists(fixture.file));

    const auto requests = relay.requests();
    const auto& last = requests.back();
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.target, "/api/v1/client-events");
    EXPECT_EQ(last.header("Authorization"), "Bearer device-token");
    EXPECT_EQ(last.header("Content-Type"), "application/json");
    EXPECT_EQ(last.body, json::write(nlohmann::json(ClientDiagnosticEnvelope{events(0, 2)}),
                                     json::WriteOptions::canonical()));
    EXPECT_EQ(last.body.rfind(R"({"events":[)", 0), 0u);
    EXPECT_EQ(last.body.find("device-token"), std::string::npos);
}

TEST(ClientDiagnosticsQueue, NothingIsSentOrDroppedWithoutARelayOrOverAClosedPort) {
    QueueFixture fixture;
    ClientDiagnosticsQueue queue(fixture.environment());
    queue.enqueue(events(0, 1));
    EXPECT_EQ(queue.transmit(queue.events()), DiagnosticsSendResult::notConfigured);

    TestHttpServer relay;
    relay.setHandler([&](TestHttpExchange& exchange) { exchange.respond(204); });
    fixture.relay = relay.url("/");
    fixture.token = "";
    EXPECT_EQ(queue.transmit(queue.events()), DiagnosticsSendResult::notConfigured);
    fixture.token = "device-token";
    EXPECT_TRUE(relay.requests().empty());

    std::optional<std::string> closed;
    {
        TestHttpServer gone;
        closed = gone.url("/");
    }
    fixture.relay = closed;
    EXPECT_EQ(queue.transmit(queue.events()), DiagnosticsSendResult::transportFailed);
    queue.flushContinuous();
    EXPECT_EQ(queue.events().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(fixture.file));

    // A body over 49,152 bytes is not sent.
    auto big = event(9);
    big.code = std::string(50'000, 'x');
    fixture.relay = relay.url("/");
    EXPECT_EQ(queue.transmit({big}), DiagnosticsSendResult::rejected);
    EXPECT_TRUE(relay.requests().empty());
}

TEST(ClientDiagnosticsQueue, EventsAddedDuringAnAcceptedUploadStay) {
    QueueFixture fixture;
    TestHttpServer relay;
    std::promise<void> arrived;
    std::promise<void> release;
    auto released = release.get_future().share();
    relay.setHandler([&](TestHttpExchange& exchange) {
        arrived.set_value();
        released.wait();
        exchange.respond(202);
    });
    fixture.relay = relay.url("/");
    ClientDiagnosticsQueue queue(fixture.environment());
    queue.enqueue(events(0, 2));
    auto flushing = std::async(std::launch::async, [&] { queue.flushContinuous(); });
    arrived.get_future().wait();
    queue.enqueue(events(50, 1));
    release.set_value();
    flushing.get();
    EXPECT_EQ(queue.events(), events(50, 1));
    EXPECT_EQ(ClientDiagnosticsQueue::loadQueue(fixture.file, true), events(50, 1));
}

TEST(ClientDiagnosticsQueue, WithoutConsentNothingIsKeptOrSent) {
    QueueFixture fixture;
    TestHttpServer relay;
    relay.setHandler([&](TestHttpExchange& exchange) { exchange.respond(204); });
    fixture.relay = relay.url("/");
    ClientDiagnosticsQueue queue(fixture.environment());
    queue.enqueue(events(0, 3));
    fixture.consent->store(false);
    queue.enqueue(events(10, 1));
    EXPECT_EQ(queue.events().size(), 3u);
    queue.flushContinuous();
    EXPECT_TRUE(queue.events().empty());
    EXPECT_FALSE(std::filesystem::exists(fixture.file));
    EXPECT_TRUE(relay.requests().empty());
}

} // namespace
} // namespace vesk::kit
