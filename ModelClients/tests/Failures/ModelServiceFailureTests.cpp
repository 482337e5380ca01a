#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/JsonError.h"
#include "ModelClients/Failures/AskFailureClassification.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Gate/OutboundCloudPolicy.h"
#include "Platform/Http/HttpClient.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace vesk::models {
namespace {

using kit::AskFailure;
using Failure = ModelServiceFailure;
using Provider = Failure::Provider;
using QuotaOwner = Failure::QuotaOwner;

platform::HttpResponseHead head(int status, platform::HttpHeaders headers = {}) {
    platform::HttpResponseHead response;
    response.status = status;
    response.headers = std::move(headers);
    return response;
}

std::string errorBody(std::string_view codeKey, std::string_view code, std::string_view message) {
    nlohmann::json body{{"type", "error"}, {"error", {{std::string(codeKey), code}, {"message", message}}}};
    return body.dump();
}

struct HttpCase {
    std::string name;
    int status;
    std::string body;
    Provider provider;
    bool hosted;
    AskFailure failure;
    std::optional<std::string> providerCode;
    std::optional<QuotaOwner> owner;
};

class HttpClassification : public testing::TestWithParam<HttpCase> {};

TEST_P(HttpClassification, KindCodeAndQuotaOwner) {
    const auto& c = GetParam();
    const auto failure =
        Failure::http(head(c.status), c.body, c.provider, Failure::Operation::model, c.hosted, std::string("m-1"));
    EXPECT_EQ(failure.failure(), c.failure);
    EXPECT_EQ(failure.providerErrorCode(), c.providerCode);
    EXPECT_EQ(failure.quotaOwner(), c.owner);
    EXPECT_EQ(failure.phase(), Failure::Phase::response);
    EXPECT_EQ(failure.httpStatus(), c.status);
    EXPECT_EQ(failure.usesHostedProxy(), c.hosted);
    EXPECT_EQ(failure.networkCode(), std::nullopt);
    EXPECT_EQ(failure.model(), "m-1");
}

const std::string kCreditMessage = "Your Credit Balance is too low to access the API";

INSTANTIATE_TEST_SUITE_P(
    StatusesCodesAndBodies, HttpClassification,
    testing::Values(
        HttpCase{"Overloaded", 529, errorBody("type", "overloaded_error", "Overloaded"), Provider::anthropic, false,
                 AskFailure::providerUnavailable, "overloaded_error", std::nullopt},
        HttpCase{"CreditBalanceDirect", 400, errorBody("type", "invalid_request_error", kCreditMessage),
                 Provider::anthropic, false, AskFailure::exhaustedQuota, "invalid_request_error", QuotaOwner::account},
        HttpCase{"CreditBalanceThroughRelay", 400, errorBody("type", "invalid_request_error", kCreditMessage),
                 Provider::anthropic, true, AskFailure::providerUnavailable, "invalid_request_error",
                 QuotaOwner::provider},
        HttpCase{"CreditBalanceThroughRelayToOpenAI", 400, errorBody("type", "invalid_request_error", kCreditMessage),
                 Provider::openAI, true, AskFailure::exhaustedQuota, "invalid_request_error", QuotaOwner::account},
        HttpCase{"InvalidRequest", 400, errorBody("type", "invalid_request_error", "max_tokens too large"),
                 Provider::anthropic, false, AskFailure::malformedResponse, "invalid_request_error", std::nullopt},
        HttpCase{"QuotaWordPastFiveHundredCharacters", 400,
                 errorBody("type", "invalid_request_error", std::string(500, 'x') + " quota"), Provider::anthropic,
                 false, AskFailure::malformedResponse, "invalid_request_error", std::nullopt},
        HttpCase{"InsufficientQuota", 429, errorBody("code", "insufficient_quota", "You exceeded your quota"),
                 Provider::openAI, false, AskFailure::exhaustedQuota, "insufficient_quota", QuotaOwner::account},
        HttpCase{"RelayDisabled", 503, errorBody("code", "disabled", ""), Provider::openAI, true,
                 AskFailure::relayUnavailable, "disabled", std::nullopt},
        HttpCase{"DisabledWithoutRelay", 503, errorBody("code", "disabled", ""), Provider::openAI, false,
                 AskFailure::providerUnavailable, "disabled", std::nullopt},
        HttpCase{"Unauthorized", 401, "", Provider::openAI, false, AskFailure::invalidKey, std::nullopt, std::nullopt},
        HttpCase{"Forbidden", 403, "not json", Provider::anthropic, true, AskFailure::invalidKey, std::nullopt,
                 std::nullopt},
        HttpCase{"PaymentRequired", 402, "", Provider::openAI, false, AskFailure::exhaustedQuota, std::nullopt,
                 QuotaOwner::account},
        HttpCase{"RequestTimeout", 408, "", Provider::openAI, false, AskFailure::timeout, std::nullopt, std::nullopt},
        HttpCase{"GatewayTimeout", 504, "", Provider::openAI, false, AskFailure::timeout, std::nullopt, std::nullopt},
        HttpCase{"TooManyRequests", 429, errorBody("type", "rate_limit_error", "slow down"), Provider::anthropic,
                 false, AskFailure::rateLimited, "rate_limit_error", std::nullopt},
        HttpCase{"UnknownCodeIsNotKept", 500, errorBody("code", "secret_internal_thing", "boom"), Provider::openAI,
                 false, AskFailure::providerUnavailable, std::nullopt, std::nullopt},
        HttpCase{"NotFound", 404, "", Provider::openAI, false, AskFailure::malformedResponse, std::nullopt,
                 std::nullopt},
        // A body over 64,000 bytes is not read: the status alone decides.
        HttpCase{"OversizedBody", 429,
                 errorBody("code", "insufficient_quota", std::string(64001, 'q')), Provider::openAI, false,
                 AskFailure::rateLimited, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<HttpCase>& info) { return info.param.name; });

TEST(ModelServiceFailure, CodeJoinsOperationPhaseAndKind) {
    const auto failure = Failure::http(head(529), errorBody("type", "overloaded_error", ""), Provider::anthropic,
                                       Failure::Operation::model, false, std::nullopt);
    EXPECT_EQ(failure.code(), "model_response_providerUnavailable");
    EXPECT_EQ(failure.errorDescription(), "The AI service is temporarily unavailable. Try again.");
    const auto search = Failure::http(head(429), "", Provider::brave, Failure::Operation::webSearch, false,
                                      std::nullopt);
    EXPECT_EQ(search.code(), "webSearch_response_rateLimited");
}

TEST(ModelServiceFailure, KeepsNoMessageText) {
    const auto failure = Failure::http(head(400), errorBody("type", "invalid_request_error", "PROMPT SECRET 42"),
                                       Provider::openAI, Failure::Operation::model, false, std::nullopt);
    EXPECT_EQ(std::string(failure.what()).find("PROMPT"), std::string::npos);
    EXPECT_EQ(failure.code().find("PROMPT"), std::string::npos);
}

TEST(ModelServiceFailure, RetryAfterHeader) {
    const auto retry = [](std::string value) {
        return Failure::http(head(429, {{"Retry-After", std::move(value)}}), "", Provider::openAI,
                             Failure::Operation::model, false, std::nullopt)
            .retryAfterSeconds();
    };
    EXPECT_EQ(retry("12"), 12);
    EXPECT_EQ(retry("-3"), std::nullopt);
    EXPECT_EQ(retry("Wed, 21 Oct 2015 07:28:00 GMT"), std::nullopt);
}

TEST(ModelServiceFailure, CorrelationFromHeadersThenBody) {
    const auto correlation = [](platform::HttpHeaders headers, std::string body) {
        return Failure::http(head(500, std::move(headers)), body, Provider::anthropic, Failure::Operation::model,
                             false, std::nullopt)
            .correlationID();
    };
    EXPECT_EQ(correlation({{"x-request-id", "req_abc"}}, ""), "req_abc");
    EXPECT_EQ(correlation({{"x-request-id", "bad id"}, {"request-id", "req_def"}}, ""), "req_def");
    EXPECT_EQ(correlation({}, R"({"request_id":"req_body1"})"), "req_body1");
    EXPECT_EQ(correlation({}, R"({"request_id":"not-safe"})"), std::nullopt);
}

TEST(ModelServiceFailure, Sanitisers) {
    EXPECT_EQ(Failure::safeCorrelation("req_abc"), "req_abc");
    EXPECT_EQ(Failure::safeCorrelation("abc"), std::nullopt);
    EXPECT_EQ(Failure::safeCorrelation("req_a:b"), std::nullopt);
    EXPECT_EQ(Failure::safeCorrelation("req_"), std::nullopt);
    EXPECT_EQ(Failure::safeCorrelation("123e4567-e89b-12d3-a456-426614174000"),
              "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ(Failure::safeLabel("gpt-6.1-sol"), "gpt-6.1-sol");
    EXPECT_EQ(Failure::safeLabel("has space"), std::nullopt);
    EXPECT_EQ(Failure::safeLabel(std::string(129, 'a')), std::nullopt);
    EXPECT_EQ(Failure::safeLabel(""), std::nullopt);

    const Failure built(AskFailure::timeout, Provider::openAI, Failure::Operation::model, Failure::Phase::transport,
                        false, std::string("bad model"), 700, -1001, std::string("xyz"), std::string("made_up"), -5,
                        std::nullopt);
    EXPECT_EQ(built.model(), std::nullopt);
    EXPECT_EQ(built.httpStatus(), std::nullopt);
    EXPECT_EQ(built.networkCode(), -1001);
    EXPECT_EQ(built.correlationID(), std::nullopt);
    EXPECT_EQ(built.providerErrorCode(), std::nullopt);
    EXPECT_EQ(built.retryAfterSeconds(), std::nullopt);
    const Failure zero(AskFailure::timeout, Provider::openAI, Failure::Operation::model, Failure::Phase::transport,
                       false, std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(zero.httpStatus(), std::nullopt);
}

TEST(ModelServiceFailure, StreamErrors) {
    const auto anthropic = Failure::streamError(nlohmann::json::parse(R"({"type":"error","error":{"type":"rate_limit_error"}})"),
                                                Provider::anthropic, Failure::Operation::model, true, std::nullopt);
    EXPECT_EQ(anthropic.failure(), AskFailure::rateLimited);
    EXPECT_EQ(anthropic.phase(), Failure::Phase::stream);
    EXPECT_EQ(anthropic.httpStatus(), std::nullopt);

    const auto response = head(200);
    const auto openAI = Failure::streamError(
        nlohmann::json::parse(R"({"type":"response.failed","response":{"request_id":"req_r1","error":{"code":"server_error"}}})"),
        Provider::openAI, Failure::Operation::model, false, std::nullopt, &response);
    EXPECT_EQ(openAI.failure(), AskFailure::providerUnavailable);
    EXPECT_EQ(openAI.correlationID(), "req_r1");
    EXPECT_EQ(openAI.httpStatus(), 200);

    const auto table = [](std::string code) {
        nlohmann::json payload{{"code", code}};
        return Failure::streamError(payload, Provider::openAI, Failure::Operation::model, false, std::nullopt)
            .failure();
    };
    EXPECT_EQ(table("invalid_api_key"), AskFailure::invalidKey);
    EXPECT_EQ(table("billing_error"), AskFailure::exhaustedQuota);
    EXPECT_EQ(table("content_filter"), AskFailure::providerRefusal);
    EXPECT_EQ(table("context_length_exceeded"), AskFailure::malformedResponse);
    EXPECT_EQ(table("nothing_known"), AskFailure::malformedResponse);
}

template <class E>
std::exception_ptr ptr(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(ModelServiceFailure, WrappingClassifiesOtherErrors) {
    const auto wrap = [](std::exception_ptr error, Failure::Phase phase = Failure::Phase::transport,
                         bool hosted = false) {
        return Failure::wrapping(error, Provider::openAI, Failure::Operation::model, phase, hosted, std::nullopt);
    };
    const Failure existing(AskFailure::rateLimited, Provider::anthropic, Failure::Operation::webSearch,
                           Failure::Phase::response, true, std::nullopt, 429, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(wrap(ptr(existing), Failure::Phase::decode), existing);

    const auto timedOut = wrap(ptr(platform::HttpError(platform::HttpErrorCase::timedOut, "idle")));
    EXPECT_EQ(timedOut.failure(), AskFailure::timeout);
    EXPECT_EQ(timedOut.networkCode(), -1001);
    EXPECT_EQ(wrap(ptr(platform::HttpError(platform::HttpErrorCase::cannotConnect, "x")), Failure::Phase::transport,
                   true)
                  .failure(),
              AskFailure::relayUnavailable);
    EXPECT_EQ(wrap(ptr(platform::HttpError(platform::HttpErrorCase::cannotConnect, "x"))).failure(),
              AskFailure::providerUnavailable);
    EXPECT_EQ(wrap(ptr(CancellationError())).failure(), AskFailure::cancelled);
    EXPECT_EQ(wrap(ptr(CancellationError())).networkCode(), std::nullopt);
    EXPECT_EQ(wrap(ptr(std::runtime_error("odd")), Failure::Phase::decode).failure(), AskFailure::malformedResponse);
    EXPECT_EQ(wrap(ptr(std::runtime_error("odd"))).failure(), AskFailure::unknown);
    EXPECT_EQ(wrap(ptr(json::JsonError(json::JsonErrorCase::keyNotFound, "missing"))).failure(),
              AskFailure::malformedResponse);
}

TEST(AskFailureClassification, LayerRules) {
    EXPECT_EQ(classifyAskFailure(ptr(OutboundCloudPolicyError(OutboundCloudPolicyErrorCase::unavailable)), false),
              AskFailure::contextAssemblyFailed);
    EXPECT_EQ(classifyAskFailure(ptr(OutboundCloudPolicyError(OutboundCloudPolicyErrorCase::currentSourceBlocked)),
                                 false),
              AskFailure::sourcePolicyBlocked);
    EXPECT_EQ(classifyAskFailure(ptr(OutboundCloudPolicyError(OutboundCloudPolicyErrorCase::changed)), false),
              AskFailure::sourceChanged);
    // A failure keeps its kind whatever its description says.
    const Failure limited(AskFailure::rateLimited, Provider::openAI, Failure::Operation::model,
                          Failure::Phase::response, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(classifyAskFailure(ptr(limited), true), AskFailure::rateLimited);
    EXPECT_EQ(classifyAskFailure(ptr(std::runtime_error("network and cancel")), false), AskFailure::cancelled);
    EXPECT_EQ(classifyAskFailure(ptr(42), false), AskFailure::unknown);
    EXPECT_EQ(classifyAskFailure(std::exception_ptr(), false), AskFailure::unknown);
}

} // namespace
} // namespace vesk::models
