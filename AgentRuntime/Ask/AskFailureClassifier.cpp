#include "AgentRuntime/Ask/AskFailureClassifier.h"

#include "AgentRuntime/Ask/AcceptedAskRequest.h"
#include "AgentRuntime/Policies/ContextEvidenceInvalidation.h"
#include "AgentRuntime/Selection/AskScreenErrors.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "DocumentRuntime/Delivery/DeliveredDocumentErrors.h"
#include "ModelClients/Anthropic/AnthropicClient.h"
#include "ModelClients/Failures/AskFailureClassification.h"
#include "ModelClients/OpenAI/OpenAIClient.h"
#include "ModelClients/WebSearch/WebSearching.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"

namespace vesk::agent {

using kit::AskFailure;

namespace {

std::optional<AskFailure> classifyStatus(int status) { return kit::ask_failure_rules::classifyStatus(status); }

std::optional<AskFailure> classifyWebAccess(const models::WebAccessError& error, bool usesHostedProxy) {
    using Case = models::WebAccessErrorCase;
    switch (error.errorCase()) {
    case Case::notConfigured: return usesHostedProxy ? AskFailure::relayUnavailable : AskFailure::invalidKey;
    case Case::invalidResponse: return AskFailure::malformedResponse;
    case Case::rateLimited: return AskFailure::rateLimited;
    case Case::blockedAddress: return AskFailure::sourcePolicyBlocked;
    case Case::unavailable:
    case Case::tooLarge:
    case Case::emptyPage:
    case Case::unsupportedContent: return AskFailure::toolFailed;
    }
    return AskFailure::toolFailed;
}

AskFailure classifyScreenAcquisition(AskScreenAcquisitionFailureCase failure) {
    using Case = AskScreenAcquisitionFailureCase;
    switch (failure) {
    case Case::sourceBlocked: return AskFailure::sourcePolicyBlocked;
    case Case::pixelPermissionUnavailable:
    case Case::accessibilityPermissionUnavailable:
    case Case::browserAutomationPermissionUnavailable: return AskFailure::screenPermissionRequired;
    case Case::sourceChanged: return AskFailure::sourceChanged;
    case Case::cancelled: return AskFailure::cancelled;
    default: return AskFailure::screenUnavailable;
    }
}

std::optional<AskFailure> classifyAnthropic(const models::AnthropicClientError& error) {
    using Case = models::AnthropicClientErrorCase;
    switch (error.errorCase()) {
    case Case::hostedUnavailable: return AskFailure::relayUnavailable;
    case Case::hostedRateLimited: return AskFailure::rateLimited;
    case Case::httpError: return classifyStatus(error.status());
    case Case::missingAPIKey:
    case Case::rejectedAPIKey: return AskFailure::invalidKey;
    case Case::providerRefusal: return AskFailure::providerRefusal;
    }
    return std::nullopt;
}

/// The rules of the ask turn's own error types (steps 3 and 5), in order.
std::optional<AskFailure> classifyAgentErrors(const std::exception& error, bool usesHostedProxy) {
    if (dynamic_cast<const AcceptedAskRequestError*>(&error)) return AskFailure::sourceChanged;
    if (dynamic_cast<const AskScreenObservationError*>(&error)) return AskFailure::sourceChanged;
    if (dynamic_cast<const ContextEvidenceInvalidation*>(&error)) return AskFailure::sourceChanged;
    if (dynamic_cast<const ToolError*>(&error)) return AskFailure::toolFailed;
    if (const auto* web = dynamic_cast<const models::WebAccessError*>(&error)) {
        return classifyWebAccess(*web, usesHostedProxy);
    }
    return std::nullopt;
}

} // namespace

std::optional<AskFailure> classifyTypedAskFailure(const std::exception& error) {
    using ObservationCase = documents::DeliveredDocumentObservationFailureCase;
    if (const auto* observation = dynamic_cast<const documents::DeliveredDocumentObservationFailure*>(&error)) {
        switch (observation->errorCase()) {
        case ObservationCase::documentNotSelected:
        case ObservationCase::observationUnavailable: return AskFailure::screenUnavailable;
        case ObservationCase::sourceChanged: return AskFailure::sourceChanged;
        case ObservationCase::privacyDenied: return AskFailure::sourcePolicyBlocked;
        }
    }
    if (const auto* identity = dynamic_cast<const documents::DeliveredDocumentIdentityError*>(&error)) {
        return identity->errorCase() == documents::DeliveredDocumentIdentityErrorCase::automationDenied
                   ? AskFailure::screenPermissionRequired
                   : AskFailure::screenUnavailable;
    }
    if (const auto* screen = dynamic_cast<const AskScreenAcquisitionFailure*>(&error)) {
        return classifyScreenAcquisition(screen->errorCase());
    }
    if (const auto* anthropic = dynamic_cast<const models::AnthropicClientError*>(&error)) {
        return classifyAnthropic(*anthropic);
    }
    if (const auto* openAI = dynamic_cast<const models::OpenAIClientError*>(&error)) {
        if (openAI->errorCase() == models::OpenAIClientErrorCase::missingAPIKey) return AskFailure::invalidKey;
        return classifyStatus(openAI->status());
    }
    return std::nullopt;
}

AskFailure classifyAskFailure(const std::exception& error, bool usesHostedProxy) {
    // The model layer's rules (cancellation, model-service failures, the
    // cloud-policy gate, JSON decoding, transport codes, the description)
    // and ours see disjoint error types, so asking ours first keeps the
    // documented order.
    if (auto failure = classifyAgentErrors(error, usesHostedProxy)) return *failure;
    if (auto failure = classifyTypedAskFailure(error)) return *failure;
    return models::classifyAskFailure(error, usesHostedProxy);
}

AskFailure classifyAskFailure(std::exception_ptr error, bool usesHostedProxy) {
    if (!error) return AskFailure::unknown;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return classifyAskFailure(e, usesHostedProxy);
    } catch (...) {
        return AskFailure::unknown;
    }
}

AskFailure classifyAskFailure(std::exception_ptr error, const kit::ModelAccess& access) {
    return classifyAskFailure(std::move(error), access.usesHostedProxy());
}

std::string_view consumerMessage(std::exception_ptr error, const kit::ModelAccess& access) {
    return kit::consumerMessage(classifyAskFailure(std::move(error), access));
}

} // namespace vesk::agent
