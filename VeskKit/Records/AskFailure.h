#pragma once

#include "Base/Json/Value.h"

#include <array>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// The one failure vocabulary of a user request. Whatever layer raised the
/// error that ended a turn (transport, provider, tools, screen, privacy gate,
/// memory, speech), it is reduced to one of these cases, which carries a
/// stable machine string and the sentence the user is shown in English and
/// Norwegian.
///
/// The raw value is the case name, except `mediaPlaybackUnverified`
/// ("media_playback_unverified"); it is also the developer type, the JSON
/// form and the last part of a model-service failure's code.
///
/// Which error stands for which case is decided in layers: the pure rules
/// below (HTTP status, URL-system error code, words of a description) live
/// here beside the vocabulary; each layer that owns typed errors adds its
/// rules in front of them (the model layer for its failures and policy
/// errors, the ask turn for tool, screen and request errors).
enum class AskFailure {
    cancelled,
    timeout,
    workLimitReached,
    noNetwork,
    rateLimited,
    invalidKey,
    exhaustedQuota,
    relayUnavailable,
    providerUnavailable,
    providerRefusal,
    malformedResponse,
    redactionBlocked,
    sourcePolicyBlocked,
    sourceChanged,
    screenPermissionRequired,
    screenUnavailable,
    contextAssemblyFailed,
    retrievalFailed,
    transcriptionFailed,
    toolFailed,
    mediaPlaybackUnverified,
    databaseFailed,
    emptyResponse,
    unknown,
};

/// Every case, in declaration order.
inline constexpr std::array kAllAskFailures{
    AskFailure::cancelled,           AskFailure::timeout,
    AskFailure::workLimitReached,    AskFailure::noNetwork,
    AskFailure::rateLimited,         AskFailure::invalidKey,
    AskFailure::exhaustedQuota,      AskFailure::relayUnavailable,
    AskFailure::providerUnavailable, AskFailure::providerRefusal,
    AskFailure::malformedResponse,   AskFailure::redactionBlocked,
    AskFailure::sourcePolicyBlocked, AskFailure::sourceChanged,
    AskFailure::screenPermissionRequired, AskFailure::screenUnavailable,
    AskFailure::contextAssemblyFailed, AskFailure::retrievalFailed,
    AskFailure::transcriptionFailed, AskFailure::toolFailed,
    AskFailure::mediaPlaybackUnverified, AskFailure::databaseFailed,
    AskFailure::emptyResponse,       AskFailure::unknown,
};

/// The raw value (also the developer type).
std::string_view toString(AskFailure failure);
/// The case whose raw value is exactly `raw` (case-sensitive); nothing for
/// any other text, "mediaPlaybackUnverified" included.
std::optional<AskFailure> askFailureFromString(std::string_view raw);

void to_json(nlohmann::json& j, AskFailure failure);
void from_json(const nlohmann::json& j, AskFailure& failure);

/// The English sentence shown to the user.
std::string_view consumerMessage(AskFailure failure);
/// The Norwegian sentence when `norwegian` is true, otherwise exactly the
/// English one. The caller chooses by the language of the request.
std::string_view consumerMessage(AskFailure failure, bool norwegian);

/// Pure classification rules shared by every layer's classifier.
namespace ask_failure_rules {

/// The provider-HTTP rule: 401 and 403 `invalidKey`, 429 `rateLimited`,
/// 500 to 599 `providerUnavailable`; nothing for any other status.
std::optional<AskFailure> classifyStatus(int status);

/// The rule for an error of the URL-loading system, by its code (the other
/// platform's NSURLError numbering): -999 `cancelled`; -1001 `timeout`;
/// -1005, -1009, -1018, -1020 `noNetwork`; -1003, -1004, -1006, -1008,
/// -1011 and -1200 to -1204 `relayUnavailable` when the hosted relay is in
/// use, else `providerUnavailable`; nothing for other codes.
std::optional<AskFailure> classifyURLErrorCode(int code, bool usesHostedProxy);

/// The last rule: plain substring tests on the lower-cased description,
/// first matching row wins, `unknown` when none does.
AskFailure classifyDescription(std::string_view description);

} // namespace ask_failure_rules

} // namespace vesk::kit
