#include "ModelClients/Failures/AskFailureClassification.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/JsonError.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Gate/OutboundCloudPolicy.h"
#include "Platform/Http/HttpClient.h"

namespace vesk::models {

using kit::AskFailure;

int urlErrorCode(const platform::HttpError& error) {
    switch (error.errorCase()) {
    case platform::HttpErrorCase::invalidRequest: return -1000;
    case platform::HttpErrorCase::cannotConnect: return -1004;
    case platform::HttpErrorCase::timedOut: return -1001;
    case platform::HttpErrorCase::secureConnectionFailed: return -1200;
    case platform::HttpErrorCase::connectionLost: return -1005;
    case platform::HttpErrorCase::bodyTooLarge: return -1103;
    case platform::HttpErrorCase::transportFailed: return -1;
    }
    return -1;
}

AskFailure classifyAskFailure(const std::exception& error, bool usesHostedProxy) {
    if (dynamic_cast<const CancellationError*>(&error)) return AskFailure::cancelled;
    if (const auto* failure = dynamic_cast<const ModelServiceFailure*>(&error)) return failure->failure();
    if (const auto* policy = dynamic_cast<const OutboundCloudPolicyError*>(&error)) {
        switch (policy->errorCase()) {
        case OutboundCloudPolicyErrorCase::unavailable: return AskFailure::contextAssemblyFailed;
        case OutboundCloudPolicyErrorCase::currentSourceBlocked: return AskFailure::sourcePolicyBlocked;
        case OutboundCloudPolicyErrorCase::changed: return AskFailure::sourceChanged;
        }
    }
    if (dynamic_cast<const json::JsonError*>(&error)) return AskFailure::malformedResponse;
    if (const auto* http = dynamic_cast<const platform::HttpError*>(&error)) {
        if (auto byCode = kit::ask_failure_rules::classifyURLErrorCode(urlErrorCode(*http), usesHostedProxy)) {
            return *byCode;
        }
    }
    return kit::ask_failure_rules::classifyDescription(error.what());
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

} // namespace vesk::models
