#include "AgentRuntime/Ask/AskFailureClassifier.h"

#include "AgentRuntime/Ask/AcceptedAskRequest.h"
#include "AgentRuntime/Policies/ContextEvidenceInvalidation.h"
#include "AgentRuntime/Selection/AskScreenErrors.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/JsonError.h"
#include "DocumentRuntime/Delivery/DeliveredDocumentErrors.h"
#include "ModelClients/Anthropic/AnthropicClient.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Gate/OutboundCloudPolicy.h"
#include "ModelClients/OpenAI/OpenAIClient.h"
#include "ModelClients/WebSearch/WebSearching.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Policies/Ask/AskWorkIntent.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk::agent {
namespace {

using kit::AskFailure;
using models::WebAccessError;
using WebCase = models::WebAccessErrorCase;

template <class E>
std::exception_ptr error(E value) {
    return std::make_exception_ptr(std::move(value));
}

std::exception_ptr described(const std::string& text) { return error(std::runtime_error(text)); }

std::exception_ptr modelFailure(AskFailure failure, const std::string& text) {
    // A model-service failure keeps its own case whatever its text says.
    (void)text;
    return error(models::ModelServiceFailure(failure, models::ModelServiceFailure::Provider::anthropic,
                                             models::ModelServiceFailure::Operation::model,
                                             models::ModelServiceFailure::Phase::transport, false, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt));
}

std::exception_ptr transport(platform::HttpErrorCase errorCase) {
    return error(platform::HttpError(errorCase, "transport"));
}

struct Case {
    const char* name;
    std::exception_ptr error;
    AskFailure relayOff;
    AskFailure relayOn;
};

TEST(AskFailureClassifier, TableOfTypedErrorsTransportCodesAndTexts) {
    using Screen = AskScreenAcquisitionFailureCase;
    using Observation = documents::DeliveredDocumentObservationFailureCase;
    using Identity = documents::DeliveredDocumentIdentityErrorCase;
    const Case cases[] = {
        {"cancellation", error(CancellationError()), AskFailure::cancelled, AskFailure::cancelled},
        {"model failure keeps its case", modelFailure(AskFailure::rateLimited, "network down"), AskFailure::rateLimited,
         AskFailure::rateLimited},
        {"model failure exhausted quota", modelFailure(AskFailure::exhaustedQuota, ""), AskFailure::exhaustedQuota,
         AskFailure::exhaustedQuota},
        {"accepted request source", error(AcceptedAskRequestError::sourceChanged()), AskFailure::sourceChanged,
         AskFailure::sourceChanged},
        {"screen navigation blocked", error(AskScreenObservationError::navigationBlocked("network cancel")),
         AskFailure::sourceChanged, AskFailure::sourceChanged},
        {"screen source gone", error(AskScreenObservationError::sourceChangedOrUnavailable()),
         AskFailure::sourceChanged, AskFailure::sourceChanged},
        {"evidence invalidated", error(ContextEvidenceInvalidation("card_revision")), AskFailure::sourceChanged,
         AskFailure::sourceChanged},
        {"policy unavailable", error(models::OutboundCloudPolicyError(models::OutboundCloudPolicyErrorCase::unavailable)),
         AskFailure::contextAssemblyFailed, AskFailure::contextAssemblyFailed},
        {"policy blocks source",
         error(models::OutboundCloudPolicyError(models::OutboundCloudPolicyErrorCase::currentSourceBlocked)),
         AskFailure::sourcePolicyBlocked, AskFailure::sourcePolicyBlocked},
        {"policy changed", error(models::OutboundCloudPolicyError(models::OutboundCloudPolicyErrorCase::changed)),
         AskFailure::sourceChanged, AskFailure::sourceChanged},
        {"json decoding", error(json::JsonError(json::JsonError::Case::typeMismatch, "x")),
         AskFailure::malformedResponse, AskFailure::malformedResponse},
        {"tool error", error(ToolError::badInput("network timeout")), AskFailure::toolFailed, AskFailure::toolFailed},
        {"web not configured", error(WebAccessError(WebCase::notConfigured)), AskFailure::invalidKey,
         AskFailure::relayUnavailable},
        {"web invalid response", error(WebAccessError(WebCase::invalidResponse)), AskFailure::malformedResponse,
         AskFailure::malformedResponse},
        {"web rate limited", error(WebAccessError(WebCase::rateLimited)), AskFailure::rateLimited,
         AskFailure::rateLimited},
        {"web blocked address", error(WebAccessError(WebCase::blockedAddress)), AskFailure::sourcePolicyBlocked,
         AskFailure::sourcePolicyBlocked},
        {"web unavailable", error(WebAccessError(WebCase::unavailable)), AskFailure::toolFailed, AskFailure::toolFailed},
        {"web empty page", error(WebAccessError(WebCase::emptyPage)), AskFailure::toolFailed, AskFailure::toolFailed},
        {"web unsupported", error(WebAccessError::unsupportedContent("a PDF document")), AskFailure::toolFailed,
         AskFailure::toolFailed},
        {"document not selected", error(documents::DeliveredDocumentObservationFailure(Observation::documentNotSelected)),
         AskFailure::screenUnavailable, AskFailure::screenUnavailable},
        {"document source changed", error(documents::DeliveredDocumentObservationFailure(Observation::sourceChanged)),
         AskFailure::sourceChanged, AskFailure::sourceChanged},
        {"document privacy", error(documents::DeliveredDocumentObservationFailure(Observation::privacyDenied)),
         AskFailure::sourcePolicyBlocked, AskFailure::sourcePolicyBlocked},
        {"document automation denied", error(documents::DeliveredDocumentIdentityError(Identity::automationDenied)),
         AskFailure::screenPermissionRequired, AskFailure::screenPermissionRequired},
        {"document identity unavailable", error(documents::DeliveredDocumentIdentityError(Identity::unavailable)),
         AskFailure::screenUnavailable, AskFailure::screenUnavailable},
        {"screen source blocked", error(AskScreenAcquisitionFailure(Screen::sourceBlocked)),
         AskFailure::sourcePolicyBlocked, AskFailure::sourcePolicyBlocked},
        {"screen pixel permission", error(AskScreenAcquisitionFailure(Screen::pixelPermissionUnavailable)),
         AskFailure::screenPermissionRequired, AskFailure::screenPermissionRequired},
        {"screen automation permission", error(AskScreenAcquisitionFailure(Screen::browserAutomationPermissionUnavailable)),
         AskFailure::screenPermissionRequired, AskFailure::screenPermissionRequired},
        {"screen source changed", error(AskScreenAcquisitionFailure(Screen::sourceChanged)), AskFailure::sourceChanged,
         AskFailure::sourceChanged},
        {"screen cancelled", error(AskScreenAcquisitionFailure(Screen::cancelled)), AskFailure::cancelled,
         AskFailure::cancelled},
        {"screen secure input", error(AskScreenAcquisitionFailure(Screen::secureInput)), AskFailure::screenUnavailable,
         AskFailure::screenUnavailable},
        {"screen observation invalid", error(AskScreenAcquisitionFailure(Screen::observationInvalid)),
         AskFailure::screenUnavailable, AskFailure::screenUnavailable},
        {"relay unavailable", error(models::AnthropicClientError::hostedUnavailable(503)),
         AskFailure::relayUnavailable, AskFailure::relayUnavailable},
        {"relay rate limited", error(models::AnthropicClientError::hostedRateLimited(30)), AskFailure::rateLimited,
         AskFailure::rateLimited},
        {"messages 401", error(models::AnthropicClientError::httpError(401, "")), AskFailure::invalidKey,
         AskFailure::invalidKey},
        {"messages 429", error(models::AnthropicClientError::httpError(429, "")), AskFailure::rateLimited,
         AskFailure::rateLimited},
        {"messages missing key", error(models::AnthropicClientError::missingAPIKey()), AskFailure::invalidKey,
         AskFailure::invalidKey},
        {"messages refusal", error(models::AnthropicClientError::providerRefusal()), AskFailure::providerRefusal,
         AskFailure::providerRefusal},
        {"responses 503", error(models::OpenAIClientError::httpError(503, "network")), AskFailure::providerUnavailable,
         AskFailure::providerUnavailable},
        {"responses 403", error(models::OpenAIClientError::httpError(403, "")), AskFailure::invalidKey,
         AskFailure::invalidKey},
        {"responses missing key", error(models::OpenAIClientError::missingAPIKey()), AskFailure::invalidKey,
         AskFailure::invalidKey},
        {"timed out -1001", transport(platform::HttpErrorCase::timedOut), AskFailure::timeout, AskFailure::timeout},
        {"connection lost -1005", transport(platform::HttpErrorCase::connectionLost), AskFailure::noNetwork,
         AskFailure::noNetwork},
        {"cannot connect -1004", transport(platform::HttpErrorCase::cannotConnect), AskFailure::providerUnavailable,
         AskFailure::relayUnavailable},
        {"secure connection -1200", transport(platform::HttpErrorCase::secureConnectionFailed),
         AskFailure::providerUnavailable, AskFailure::relayUnavailable},
        {"cancel before network", described("Request cancelled: network gone"), AskFailure::cancelled,
         AskFailure::cancelled},
        {"timed out text", described("The operation timed out"), AskFailure::timeout, AskFailure::timeout},
        {"api key text", described("No Anthropic API key"), AskFailure::invalidKey, AskFailure::invalidKey},
        {"context without assembly", described("context retrieval broke"), AskFailure::retrievalFailed,
         AskFailure::retrievalFailed},
        {"context assembly", described("Context assembly stopped"), AskFailure::contextAssemblyFailed,
         AskFailure::contextAssemblyFailed},
        {"sqlite", described("sqlite busy"), AskFailure::databaseFailed, AskFailure::databaseFailed},
        {"empty answer", described("empty answer from model"), AskFailure::emptyResponse, AskFailure::emptyResponse},
        {"empty alone", described("empty result"), AskFailure::unknown, AskFailure::unknown},
        {"work limit error", error(kit::AskWorkLimitError()), AskFailure::unknown, AskFailure::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyAskFailure(c.error, false), c.relayOff) << c.name << " (relay off)";
        EXPECT_EQ(classifyAskFailure(c.error, true), c.relayOn) << c.name << " (relay on)";
    }
}

TEST(AskFailureClassifier, ProviderStatusWithoutRuleFallsToTheDescription) {
    // A 400 has no status rule; the body is not the description.
    const auto plain = models::AnthropicClientError::httpError(400, "rate limit");
    EXPECT_EQ(classifyTypedAskFailure(plain), std::nullopt);
    EXPECT_EQ(classifyAskFailure(error(plain), false),
              kit::ask_failure_rules::classifyDescription(plain.what()));
}

TEST(AskFailureClassifier, NullAndForeignExceptionsAreUnknown) {
    EXPECT_EQ(classifyAskFailure(std::exception_ptr(), false), AskFailure::unknown);
    EXPECT_EQ(classifyAskFailure(std::make_exception_ptr(42), true), AskFailure::unknown);
}

} // namespace
} // namespace vesk::agent
