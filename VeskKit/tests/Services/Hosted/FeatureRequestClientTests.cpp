#include "Base/Concurrency/Cancellation.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Hosted/FeatureRequestClient.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"

#include "VeskKit/tests/Services/Hosted/HostedRelayTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

using platform::testing::TestHttpExchange;
using platform::testing::TestHttpServer;
using testing::clientFor;
using testing::tlsServer;
using ClientError = FeatureRequestClient::ClientError;
using Receipt = FeatureRequestClient::Receipt;

const UUID kID = *UUID::fromString("0F8FAD5B-D9CB-469F-A165-70867728950E");
const UUID kOtherID = *UUID::fromString("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

template <class F>
std::optional<ClientError> clientError(F&& f) {
    try {
        f();
    } catch (const ClientError& error) {
        return error;
    }
    return std::nullopt;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The feature-request service on a loopback TLS server, with a token store
/// of the test's own.
class FeatureRequestTest : public ::testing::Test {
protected:
    FeatureRequestClient client(std::optional<std::string> base = std::nullopt, std::string version = "2.3.0-417") {
        FeatureRequestClient::ServiceConnection connection;
        connection.baseURL = [this, base] { return platform::URL::parse(base.value_or(server_.url("/"))); };
        connection.readToken = [this]() -> std::optional<std::string> {
            ++tokenReads_;
            if (tokenReadFails_) throw std::runtime_error("token store broken");
            return token_;
        };
        connection.writeToken = [this](const std::string& token) { token_ = token; };
        connection.session = session_;
        connection.enrollmentAppVersion = "2.3.0";
        return FeatureRequestClient(std::move(connection), [version] { return version; });
    }

    /// Answers a submission with `status` and a reply echoing the request
    /// (request id upper-cased), changed by `edit`.
    void answerSubmissions(int status = 202, std::function<void(nlohmann::json&)> edit = {}) {
        server_.setHandler([status, edit](TestHttpExchange& exchange) {
            const auto sent = nlohmann::json::parse(exchange.request().body);
            nlohmann::json reply = {{"request_id", UUID::fromString(sent["request_id"].get<std::string>())->uuidString()},
                                    {"feature_key", sent["feature_key"]},
                                    {"status", "received"},
                                    {"queue_position", 3}};
            if (edit) edit(reply);
            exchange.respond(status, {{"Content-Type", "application/json"}}, reply.dump());
        });
    }

    void answerAll(int status, std::string body, platform::HttpHeaders headers = {}) {
        server_.setHandler([status, body, headers](TestHttpExchange& exchange) {
            exchange.respond(status, headers, body);
        });
    }

    TestHttpServer server_{tlsServer()};
    std::shared_ptr<platform::CurlHttpClient> session_ = clientFor(server_);
    std::optional<std::string> token_ = "device-token";
    bool tokenReadFails_ = false;
    int tokenReads_ = 0;
};

TEST(FeatureRequestRules, FeatureKeys) {
    const std::pair<std::string, bool> cases[] = {
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"ab", false},
        {"abc", true},
        {"calendar-sync", true},
        {"calendar2-sync3", true},
        {"calendar--sync", false},
        {"-calendar", false},
        {"calendar-", false},
        {"Calendar", false},
        {"calendAr", false},
        {"2calendar", false},
        {"calendar_sync", false},
        {"kalender-\xc3\xa5r", false},
    };
    for (const auto& [key, valid] : cases) EXPECT_EQ(FeatureRequestClient::isValidKey(key), valid) << key;
}

TEST(FeatureRequestRules, Titles) {
    const std::pair<std::string, bool> cases[] = {
        {"Sync calendars", true},
        {"Synccalendars", false},           // no space
        {"Sync 2 calendars", false},        // a digit
        {"Sync  calendars", false},         // two separators in a row
        {"Ab c", false},                    // 4 UTF-16 units
        {"Ab cd", true},                    // 5
        {"A " + std::string(98, 'b'), true},  // 100
        {"A " + std::string(99, 'b'), false}, // 101
        {"Sync calendars-", false},
        {" Sync calendars", false},
        {"Sync-calendars now", true},
        {"Sync calendars!", false},
        {"Synk av kalendere på mobil", true},
        {"Sync \xf0\x9d\x90\x80\xf0\x9d\x90\x80", true}, // letters outside the BMP count two units each
        {"Sync\tcalendars", false},
    };
    for (const auto& [title, valid] : cases) EXPECT_EQ(FeatureRequestClient::isValidTitle(title), valid) << title;
}

TEST(FeatureRequestRules, AppVersions) {
    const std::pair<std::string, bool> cases[] = {
        {"2.3.0-417", true}, {"1.0+build_7", true}, {"", false}, {std::string(48, '1'), true},
        {std::string(49, '1'), false}, {"2.3 beta", false}, {"2.3/4", false},
    };
    for (const auto& [version, valid] : cases) EXPECT_EQ(FeatureRequestClient::isValidVersion(version), valid) << version;
}

TEST(FeatureRequestRules, TheDefaultVersionJoinsShortVersionAndBuild) {
    EXPECT_EQ(FeatureRequestClient::defaultAppVersion(platform::FakeBundleInfo(nlohmann::json{{"CFBundleShortVersionString", "2.3.0"}, {"CFBundleVersion", "417"}})),
              "2.3.0-417");
    EXPECT_EQ(FeatureRequestClient::defaultAppVersion(platform::FakeBundleInfo(nlohmann::json{{"CFBundleVersion", "9"}})), "dev-9");
    EXPECT_EQ(FeatureRequestClient::defaultAppVersion(
                  platform::FakeBundleInfo(nlohmann::json{{"CFBundleShortVersionString", "2.3.0"}, {"CFBundleVersion", 417}})),
              "2.3.0");
}

TEST_F(FeatureRequestTest, SubmitsAndReturnsTheEchoedReceipt) {
    answerSubmissions(202, [](nlohmann::json& reply) { reply["status"] = "already_requested"; });

    Receipt receipt = client().submit(kID, "calendar-sync", "Sync calendars");

    EXPECT_EQ(receipt, (Receipt{kID, "calendar-sync", Receipt::Status::alreadyRequested}));
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/feature-requests");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer device-token");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("Cookie"));
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"request_id", lower(kID.uuidString())},
                              {"feature_key", "calendar-sync"},
                              {"title", "Sync calendars"},
                              {"app_version", "2.3.0-417"}}));
}

TEST_F(FeatureRequestTest, TheReplyMustBeTheExpectedStatusAndEchoWhatWasSent) {
    struct Case {
        const char* name;
        int status;
        std::function<void(nlohmann::json&)> edit;
        ClientError expected;
    };
    const Case cases[] = {
        {"200 is not 202", 200, {}, ClientError::http(200)},
        {"a server error", 503, {}, ClientError::http(503)},
        {"another feature key", 202, [](nlohmann::json& r) { r["feature_key"] = "Calendar-sync"; },
         ClientError::malformedResponse()},
        {"another request id", 202, [](nlohmann::json& r) { r["request_id"] = kOtherID.uuidString(); },
         ClientError::malformedResponse()},
        {"an unknown status", 202, [](nlohmann::json& r) { r["status"] = "queued"; }, ClientError::malformedResponse()},
        {"a missing status", 202, [](nlohmann::json& r) { r.erase("status"); }, ClientError::malformedResponse()},
        {"an id that is no UUID", 202, [](nlohmann::json& r) { r["request_id"] = "17"; },
         ClientError::malformedResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerSubmissions(c.status, c.edit);
        EXPECT_EQ(clientError([&] { client().submit(kID, "calendar-sync", "Sync calendars"); }), c.expected);
    }
    answerAll(202, "not json");
    EXPECT_EQ(clientError([&] { client().submit(kID, "calendar-sync", "Sync calendars"); }),
              ClientError::malformedResponse());
}

TEST_F(FeatureRequestTest, ARedirectIsNotFollowed) {
    answerAll(302, "", {{"Location", server_.url("/elsewhere")}});
    EXPECT_EQ(clientError([&] { client().submit(kID, "calendar-sync", "Sync calendars"); }), ClientError::http(302));
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(FeatureRequestTest, RepliesAreCappedAt4096Bytes) {
    const std::string reply =
        nlohmann::json{{"request_id", kID.uuidString()}, {"feature_key", "calendar-sync"}, {"status", "received"}}
            .dump();
    const std::string exact = reply + std::string(4096 - reply.size(), ' ');
    const std::string over = exact + " ";

    server_.setHandler([&](TestHttpExchange& exchange) {
        const std::string& target = exchange.request().target;
        if (target == "/exact/v1/feature-requests") {
            exchange.respond(202, {}, exact);
        } else if (target == "/announced/v1/feature-requests") {
            exchange.respond(202, {}, over);
        } else {
            exchange.sendHead(202, {{"Transfer-Encoding", "chunked"}});
            exchange.sendChunk(over.substr(0, 4000));
            exchange.sendChunk(over.substr(4000));
            exchange.finishChunks();
        }
    });

    EXPECT_EQ(client(server_.url("/exact")).submit(kID, "calendar-sync", "Sync calendars").featureKey,
              "calendar-sync");
    EXPECT_EQ(clientError([&] { client(server_.url("/announced")).submit(kID, "calendar-sync", "Sync calendars"); }),
              ClientError::responseTooLarge());
    EXPECT_EQ(clientError([&] { client(server_.url("/unannounced")).submit(kID, "calendar-sync", "Sync calendars"); }),
              ClientError::responseTooLarge());
}

TEST_F(FeatureRequestTest, OnlyAPlainHttpsBaseAddressIsUsed) {
    for (const char* base : {"http://127.0.0.1/", "https://127.0.0.1/?x=1", "https://127.0.0.1/#f",
                             "https://user@127.0.0.1/", "https://u:p@127.0.0.1/", "https:///x", ""}) {
        EXPECT_EQ(clientError([&] { client(std::string(base)).submit(kID, "calendar-sync", "Sync calendars"); }),
                  ClientError::notConfigured())
            << base;
        EXPECT_EQ(clientError([&] { client(std::string(base)).deleteOwnRequests({kID}); }),
                  ClientError::notConfigured())
            << base;
    }
    EXPECT_EQ(server_.connectionCount(), 0u);
}

TEST_F(FeatureRequestTest, InvalidInputIsRefusedBeforeAnyTraffic) {
    EXPECT_EQ(clientError([&] { client(std::nullopt, "2.3 beta").submit(kID, "calendar-sync", "Sync calendars"); }),
              ClientError::invalidRequest());
    EXPECT_EQ(clientError([&] { client().submit(kID, "Calendar", "Sync calendars"); }), ClientError::invalidRequest());
    EXPECT_EQ(clientError([&] { client().submit(kID, "calendar-sync", "Sync"); }), ClientError::invalidRequest());
    // The input is checked before the address.
    EXPECT_EQ(clientError([&] { client("http://x/").submit(kID, "calendar-sync", "Sync"); }),
              ClientError::invalidRequest());
    EXPECT_EQ(server_.connectionCount(), 0u);
    EXPECT_EQ(tokenReads_, 0);
}

TEST_F(FeatureRequestTest, WithoutATokenTheDeviceEnrolsFirst) {
    token_.reset();
    server_.setHandler([](TestHttpExchange& exchange) {
        if (exchange.request().target == "/v1/enroll") {
            exchange.respond(200, {}, R"({"device_token":"enrolled-token"})");
            return;
        }
        exchange.respond(202, {},
                         nlohmann::json{{"request_id", kID.uuidString()}, {"feature_key", "calendar-sync"}, {"status", "received"}}
                             .dump());
    });

    client().submit(kID, "calendar-sync", "Sync calendars");

    EXPECT_EQ(token_, "enrolled-token");
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/v1/enroll");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"app_version", "2.3.0"}, {"platform", "macos"}}));
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer enrolled-token");
}

TEST_F(FeatureRequestTest, FailuresOfEnrolmentAndOfTheTokenStorePassThrough) {
    token_ = "";
    answerAll(401, "{}");
    try {
        client().submit(kID, "calendar-sync", "Sync calendars");
        FAIL() << "no error";
    } catch (const ModelAccess::HostedEnrollmentError& error) {
        EXPECT_EQ(error, ModelAccess::HostedEnrollmentError::rejected(401));
    }
    EXPECT_EQ(server_.requests().size(), 1u); // nothing submitted
    EXPECT_EQ(token_, "");

    tokenReadFails_ = true;
    EXPECT_THROW(client().submit(kID, "calendar-sync", "Sync calendars"), std::runtime_error);
    EXPECT_THROW(client().deleteOwnRequests({kID}), std::runtime_error);
}

TEST_F(FeatureRequestTest, ACancelledTaskSendsNothing) {
    answerSubmissions();
    CancellationSource source;
    source.cancel();
    CancellationBinding binding(source.token());
    EXPECT_THROW(client().submit(kID, "calendar-sync", "Sync calendars"), CancellationError);
    EXPECT_THROW(client().deleteOwnRequests({kID}), CancellationError);
    EXPECT_EQ(server_.connectionCount(), 0u);
}

TEST_F(FeatureRequestTest, DeletionSendsEachIdOnceInOrder) {
    answerAll(200, R"({"ok":true})");

    client().deleteOwnRequests({kOtherID, kID, kOtherID});

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].target, "/v1/feature-requests");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer device-token");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"request_ids", {lower(kID.uuidString()), lower(kOtherID.uuidString())}}}));
}

TEST_F(FeatureRequestTest, AnEmptyDeletionSendsNoBodyWithATokenAndNothingWithout) {
    answerAll(200, R"({"ok":true})");
    client().deleteOwnRequests({});
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_FALSE(requests[0].header("Content-Type"));

    token_.reset();
    client().deleteOwnRequests({});
    EXPECT_EQ(clientError([&] { client().deleteOwnRequests({kID}); }), ClientError::notConfigured());
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(FeatureRequestTest, DeletionIsBoundedAndMustBeConfirmed) {
    std::vector<UUID> hundred;
    for (int i = 0; i < 100; ++i) hundred.push_back(UUID::random());
    std::vector<UUID> tooMany = hundred;
    tooMany.push_back(UUID::random());

    EXPECT_EQ(clientError([&] { client().deleteOwnRequests(tooMany); }), ClientError::invalidRequest());
    EXPECT_EQ(server_.connectionCount(), 0u);
    EXPECT_EQ(tokenReads_, 0);

    answerAll(200, R"({"ok":true})");
    client().deleteOwnRequests(hundred);

    struct Case {
        int status;
        const char* body;
        ClientError expected;
    };
    const Case cases[] = {
        {200, R"({"ok":false})", ClientError::malformedResponse()},
        {200, R"({"ok":1})", ClientError::malformedResponse()},
        {200, R"({})", ClientError::malformedResponse()},
        {200, "", ClientError::malformedResponse()},
        {202, R"({"ok":true})", ClientError::http(202)},
    };
    for (const auto& c : cases) {
        answerAll(c.status, c.body);
        EXPECT_EQ(clientError([&] { client().deleteOwnRequests({kID}); }), c.expected) << c.body;
    }
}

TEST_F(FeatureRequestTest, TheHostedConnectionUsesTheRelayAndTheKeychainToken) {
    TestHttpServer relay(tlsServer({"relay.vesk.test"}));
    relay.setHandler([](TestHttpExchange& exchange) {
        if (exchange.request().target == "/v1/enroll") {
            exchange.respond(200, {}, R"({"device_token":"stored-token"})");
        } else {
            exchange.respond(200, {}, R"({"ok":true})");
        }
    });
    testing::TestKeychain keychain;
    auto bundle = testing::bundleWith({{"VeskHostedProxyURL", "https://relay.vesk.test/"},
                                       {"CFBundleShortVersionString", "2.3.0"}});
    ModelAccess access(bundle, keychain.store);
    auto connection = FeatureRequestClient::ServiceConnection::hosted(
        access, keychain.store, clientFor(relay, {relay.connectTo("relay.vesk.test")}), *bundle);
    FeatureRequestClient hosted(connection, bundle);

    hosted.deleteOwnRequests({}); // no token yet: nothing is sent, and no enrolment
    EXPECT_TRUE(relay.requests().empty());

    keychain.putToken("stored-token");
    hosted.deleteOwnRequests({kID});
    auto requests = relay.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Host"), "relay.vesk.test");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer stored-token");
}

} // namespace
} // namespace vesk::kit
