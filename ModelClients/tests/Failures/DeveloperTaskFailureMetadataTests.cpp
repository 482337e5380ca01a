#include "ModelClients/Anthropic/AnthropicClient.h"
#include "ModelClients/Failures/DeveloperTaskFailureMetadata.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/OpenAI/OpenAIClient.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Policies/Ask/AskWorkIntent.h"

#include <gtest/gtest.h>

namespace vesk::models {
namespace {

template <class E>
DeveloperTaskFailureMetadata describe(E error) {
    return DeveloperTaskFailureMetadata::describing(std::make_exception_ptr(std::move(error)), false);
}

TEST(DeveloperTaskFailureMetadata, ModelServiceFailureLineIsWrittenByteForByte) {
    const ModelServiceFailure failure(kit::AskFailure::rateLimited, ModelServiceFailure::Provider::anthropic,
                                      ModelServiceFailure::Operation::model, ModelServiceFailure::Phase::response,
                                      true, std::string("claude-haiku-5-5"), 429, std::nullopt,
                                      std::string("req_abc123"), std::string("rate_limit_error"), 3, std::nullopt);
    const auto metadata = describe(failure);
    EXPECT_EQ(metadata.code, failure.code());
    EXPECT_EQ(metadata.correlationID, "req_abc123");
    EXPECT_EQ(metadata.detail(), "failure=rateLimited code=" + failure.code() +
                                     " http_status=429 network_code=unavailable provider_code=rate_limit_error"
                                     " provider=anthropic operation=model phase=response model=claude-haiku-5-5");
    EXPECT_EQ(DeveloperTaskFailureMetadata::localDeadlineExceeded().detail(),
              "failure=timeout code=ask_turn_deadline_exceeded http_status=unavailable network_code=unavailable"
              " provider_code=unavailable operation=ask_turn phase=local_deadline");
}

TEST(DeveloperTaskFailureMetadata, ProviderHttpErrorsReadOnlyKnownCodesAndRequestIDs) {
    const auto notFound = describe(OpenAIClientError::httpError(
        404, R"({"error":{"type":"invalid_request_error","code":"model_not_found"}})"));
    EXPECT_EQ(notFound.code, "provider_http_404");
    EXPECT_EQ(notFound.httpStatus, 404);
    EXPECT_EQ(notFound.providerErrorCode, "model_not_found");
    EXPECT_EQ(notFound.correlationID, std::nullopt);

    struct Case {
        std::string body;
        std::optional<std::string> code;
        std::optional<std::string> correlation;
    };
    const std::string longID = "req_" + std::string(124, 'a');
    const Case cases[] = {
        {R"({"error":{"type":"invalid_request_error","code":"made_up"}})", std::nullopt, std::nullopt},
        {R"({"error":{"type":"rate_limit_error","code":42}})", "rate_limit_error", std::nullopt},
        {R"({"request_id":"req_7Zk9"})", std::nullopt, "req_7Zk9"},
        {R"({"request_id":"req_"})", std::nullopt, std::nullopt},
        {R"({"request_id":"req_a b"})", std::nullopt, std::nullopt},
        {R"({"request_id":"id_abcdef"})", std::nullopt, std::nullopt},
        {R"({"request_id":")" + longID + R"("})", std::nullopt, longID},
        {R"({"request_id":")" + longID + R"(a"})", std::nullopt, std::nullopt},
        {"[1,2]", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto metadata = describe(AnthropicClientError::httpError(500, c.body));
        EXPECT_EQ(metadata.providerErrorCode, c.code) << c.body;
        EXPECT_EQ(metadata.correlationID, c.correlation) << c.body;
    }
    std::string padded = R"({"error":{"type":"api_error"}})";
    padded += std::string(64001 - padded.size(), ' ');
    EXPECT_EQ(describe(OpenAIClientError::httpError(500, padded)).providerErrorCode, std::nullopt);
}

TEST(DeveloperTaskFailureMetadata, CodesOfOtherErrors) {
    const auto limited = describe(AnthropicClientError::hostedRateLimited(120));
    EXPECT_EQ(limited.code, "hosted_rate_limited");
    EXPECT_EQ(limited.httpStatus, 429);

    const auto offline = describe(platform::HttpError(platform::HttpErrorCase::cannotConnect, "no route"));
    EXPECT_EQ(offline.networkCode, -1004);
    EXPECT_EQ(offline.code, "url_error_-1004");

    const auto budget = describe(kit::AskWorkLimitError());
    EXPECT_EQ(budget.failure, kit::AskFailure::workLimitReached);

    const auto unknown = describe(std::runtime_error("something odd"));
    EXPECT_EQ(unknown.code, std::string(kit::toString(unknown.failure)));
    EXPECT_EQ(unknown.detail(), "failure=" + unknown.code + " code=" + unknown.code +
                                    " http_status=unavailable network_code=unavailable provider_code=unavailable");
    EXPECT_EQ(unknown.consumerMessage(true), kit::consumerMessage(unknown.failure, true));
}

} // namespace
} // namespace vesk::models
