#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"

#include "VeskKit/tests/Services/Hosted/HostedRelayTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

using platform::testing::TestHttpExchange;
using platform::testing::TestHttpServer;
using testing::bundleWith;
using testing::clientFor;
using testing::TestKeychain;
using EnrollmentError = ModelAccess::HostedEnrollmentError;
using Upstream = ModelAccess::HostedUpstream;

template <class F>
std::optional<EnrollmentError> enrollmentError(F&& f) {
    try {
        f();
    } catch (const EnrollmentError& error) {
        return error;
    }
    return std::nullopt;
}

/// A relay on the loopback server, reached over plain HTTP as the relay rules
/// allow for 127.0.0.1, answering enrolment with `status` and `body`.
class EnrolmentTest : public ::testing::Test {
protected:
    void answer(int status, std::string body) {
        server_.setHandler([status, body](TestHttpExchange& exchange) {
            exchange.respond(status, {{"Content-Type", "application/json"}}, body);
        });
    }
    ModelAccess access(nlohmann::json info = {{"CFBundleShortVersionString", "2.3.0"}}) {
        info["VeskHostedProxyURL"] = server_.url("/relay");
        return ModelAccess(bundleWith(info), keychain_.store);
    }

    TestHttpServer server_;
    std::shared_ptr<platform::CurlHttpClient> client_ = clientFor(server_);
    TestKeychain keychain_;
};

TEST_F(EnrolmentTest, StoresTheNewTokenAsReceivedAndReturnsTheRoute) {
    answer(201, R"({"device_token":"  fresh-token\n","expires":"later"})");
    keychain_.putToken("old-token");

    auto route = access().reenrollHostedRoute(Upstream::openAI, *client_);

    EXPECT_EQ(route.base.string(), server_.url("/relay/u/openai"));
    EXPECT_EQ(route.token, "  fresh-token\n");
    EXPECT_EQ(keychain_.token(), "  fresh-token\n");
    EXPECT_EQ(access().hostedProxyDeviceToken(), "  fresh-token\n");
    EXPECT_EQ(access().hostedRoute(Upstream::openAI), route);

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/relay/v1/enroll");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("Authorization"));
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body, (nlohmann::json{{"app_version", "2.3.0"}, {"platform", "macos"}}));
    EXPECT_EQ(requests[0].body.find(' '), std::string::npos); // no extra white space
}

TEST_F(EnrolmentTest, ABundleWithoutAShortVersionEnrolsAsDev) {
    answer(200, R"({"device_token":"t"})");
    access(nlohmann::json::object()).reenrollHostedRoute(Upstream::anthropic, *client_);
    access({{"CFBundleShortVersionString", 7}}).reenrollHostedRoute(Upstream::anthropic, *client_);
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(nlohmann::json::parse(request.body)["app_version"], "dev");
    }
}

TEST_F(EnrolmentTest, ARefusalLeavesTheStoredTokenAlone) {
    keychain_.putToken("old-token");
    struct Case {
        int status;
        const char* body;
        EnrollmentError expected;
    };
    const Case cases[] = {
        {401, R"({"device_token":"should-not-be-stored"})", EnrollmentError::rejected(401)},
        {302, "", EnrollmentError::rejected(302)},
        {500, "oops", EnrollmentError::rejected(500)},
        {200, R"({"device_token":" \t\n "})", EnrollmentError::invalidResponse()},
        {200, R"({"device_token":""})", EnrollmentError::invalidResponse()},
        {200, R"({"device_token":42})", EnrollmentError::invalidResponse()},
        {200, R"({"token":"t"})", EnrollmentError::invalidResponse()},
        {200, R"(["device_token"])", EnrollmentError::invalidResponse()},
        {200, "not json", EnrollmentError::invalidResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        answer(c.status, c.body);
        EXPECT_EQ(enrollmentError([&] { access().reenrollHostedRoute(Upstream::openAI, *client_); }), c.expected);
        EXPECT_EQ(keychain_.token(), "old-token");
    }
}

TEST_F(EnrolmentTest, WithoutARelayNothingIsSent) {
    ModelAccess unconfigured(bundleWith({{"VeskHostedProxyURL", "http://relay.example.com/"}}), keychain_.store);
    EXPECT_EQ(enrollmentError([&] { unconfigured.reenrollHostedRoute(Upstream::openAI, *client_); }),
              EnrollmentError::notConfigured());
    EXPECT_EQ(server_.connectionCount(), 0u);
}

TEST_F(EnrolmentTest, TransportAndKeychainFailuresPassThroughUnchanged) {
    server_.setHandler([](TestHttpExchange&) {}); // closes without an answer
    EXPECT_THROW(access().reenrollHostedRoute(Upstream::openAI, *client_), platform::HttpError);

    answer(200, R"({"device_token":"t"})");
    keychain_.fake->script({platform::FakeKeychain::Operation::copyData, std::nullopt, std::nullopt, std::nullopt,
                            platform::KeychainStatus::kInteractionNotAllowed});
    try {
        access().reenrollHostedRoute(Upstream::openAI, *client_);
        FAIL() << "the keychain's refusal was swallowed";
    } catch (const KeychainStore::KeychainError& error) {
        EXPECT_EQ(error.status(), platform::KeychainStatus::kInteractionNotAllowed);
    }
}

} // namespace
} // namespace vesk::kit
