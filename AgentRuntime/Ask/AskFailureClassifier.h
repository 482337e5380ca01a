#pragma once

#include "VeskKit/Records/AskFailure.h"

#include <exception>
#include <optional>
#include <string_view>

namespace vesk::kit {
class ModelAccess;
}

namespace vesk::agent {

/// The ask turn's failure classifier: any error that ends a turn, reduced to
/// one `AskFailure`. Rules in this order, the first that applies wins:
///   1. cancellation -> `cancelled`;
///   2. a model-service failure -> its own case, unchanged;
///   3. AcceptedAskRequestError, AskScreenObservationError,
///      ContextEvidenceInvalidation -> `sourceChanged`;
///   4. the outbound cloud-policy error, JSON decoding errors;
///   5. ToolError -> `toolFailed`; web-access errors by case
///      (`notConfigured` is `relayUnavailable` with the hosted relay, else
///      `invalidKey`);
///   6. the typed errors of delivered documents, screen acquisition and both
///      provider clients (an HTTP status without a rule goes on);
///   7. transport errors by their URL-system code;
///   8. the words of the description.
/// Nothing here yields `workLimitReached` or `mediaPlaybackUnverified`
/// (they come only inside a model-service failure or from the code that
/// detects them). `usesHostedProxy` tells whether model calls go through the
/// makers' hosted relay. Pure; never throws.
kit::AskFailure classifyAskFailure(const std::exception& error, bool usesHostedProxy);
/// As above; `unknown` for a null pointer or a non-standard exception.
kit::AskFailure classifyAskFailure(std::exception_ptr error, bool usesHostedProxy);
/// As above with the relay setting read from `access` at the moment of the call.
kit::AskFailure classifyAskFailure(std::exception_ptr error, const kit::ModelAccess& access);

/// The English sentence of the error's classification.
std::string_view consumerMessage(std::exception_ptr error, const kit::ModelAccess& access);

/// The rules for the typed errors of step 6 alone: nothing for any other
/// error, and for a provider HTTP error whose status has no rule.
std::optional<kit::AskFailure> classifyTypedAskFailure(const std::exception& error);

} // namespace vesk::agent
