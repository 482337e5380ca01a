#pragma once

#include "Base/Concurrency/TaskLocal.h"
#include "Base/Core/Error.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "VeskKit/Records/AcceptedAskRequestOutcome.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::agent {

using kit::AcceptedAskRequestOutcome;

// The vocabulary of one accepted user request, wherever it travels: the app
// that accepted it, the turn that answers it, the tasks that take it over and
// the thread where its fate is written down. Every record codes as a JSON
// object with exactly the keys of its field list; `failureCode` is left out
// when absent (and reads as absent when missing or null), every other key is
// always written and required. Unknown keys are ignored; `kind` is not checked
// by the coding, only by `AcceptedAskRequestStatus::decode`.

/// The identity of one accepted request. Times are Unix milliseconds.
struct AcceptedAskRequestReceipt {
    std::string id;
    std::string threadID;
    std::int64_t acceptedAt = 0;

    /// "ask-user-" + id: the request's user message.
    std::string userMessageID() const { return "ask-user-" + id; }
    /// "ask-answer-" + id: the final answer.
    std::string answerMessageID() const { return "ask-answer-" + id; }
    /// "ask-terminal-" + id: the settlement record.
    std::string terminalMessageID() const { return "ask-terminal-" + id; }

    bool operator==(const AcceptedAskRequestReceipt&) const = default;

    static constexpr auto fields() {
        return json::fieldList(json::field("id", &AcceptedAskRequestReceipt::id),
                               json::field("threadID", &AcceptedAskRequestReceipt::threadID),
                               json::field("acceptedAt", &AcceptedAskRequestReceipt::acceptedAt));
    }
};

/// The cases of AcceptedAskRequestError (one).
enum class AcceptedAskRequestErrorCase { sourceChanged };
inline constexpr std::pair<AcceptedAskRequestErrorCase, std::string_view> kAcceptedAskRequestErrorCaseRaw[] = {
    {AcceptedAskRequestErrorCase::sourceChanged, "sourceChanged"},
};
constexpr std::string_view toString(AcceptedAskRequestErrorCase errorCase) {
    return rawCode(kAcceptedAskRequestErrorCaseRaw, errorCase);
}

/// The stored source of an accepted request (its thread, or its user message
/// with the same text) is no longer there.
class AcceptedAskRequestError : public CaseError<AcceptedAskRequestErrorCase> {
public:
    explicit AcceptedAskRequestError(Case errorCase = Case::sourceChanged);
    static AcceptedAskRequestError sourceChanged() { return AcceptedAskRequestError(Case::sourceChanged); }
};

/// Where a request stands: the metadata of its user message while pending and
/// of its terminal message once settled.
struct AcceptedAskRequestStatus {
    static constexpr std::string_view kKind = "accepted_ask_request";

    std::string kind{kKind};
    std::string requestID;
    AcceptedAskRequestOutcome outcome = AcceptedAskRequestOutcome::pending;
    std::optional<std::string> failureCode;

    AcceptedAskRequestStatus() = default;
    AcceptedAskRequestStatus(std::string requestID, AcceptedAskRequestOutcome outcome,
                             std::optional<std::string> failureCode = std::nullopt)
        : requestID(std::move(requestID)), outcome(outcome), failureCode(std::move(failureCode)) {}

    /// Compact JSON with sorted keys (failureCode, kind, outcome, requestID);
    /// empty when it cannot be written.
    std::string metadataJSON() const;
    /// The status in a message's metadata: nothing for no text, text that is
    /// not a status, or a status whose kind is not exactly kKind.
    static std::optional<AcceptedAskRequestStatus> decode(const std::optional<std::string>& metadata);

    bool operator==(const AcceptedAskRequestStatus&) const = default;

    static constexpr auto fields();
};

/// Which kind of task took a request over.
enum class AcceptedAskRequestOwnerKind { computerUse, screenGuidance, background, document };
std::string_view toString(AcceptedAskRequestOwnerKind kind);
std::optional<AcceptedAskRequestOwnerKind> acceptedAskRequestOwnerKindFromString(std::string_view raw);

/// Binds a request to the task that owns it (all of it, or one goal of it).
struct AcceptedAskRequestOwnerBinding {
    static constexpr std::string_view kKind = "accepted_request_owner";

    std::string kind{kKind};
    AcceptedAskRequestReceipt receipt;
    AcceptedAskRequestOwnerKind ownerKind = AcceptedAskRequestOwnerKind::computerUse;
    std::string ownerID;
    /// True when the owner's outcome is the outcome of the whole request.
    bool completesRequest = true;

    /// "ask-owner-" + request id + "-" + owner kind + "-" + owner id.
    std::string messageID() const;

    bool operator==(const AcceptedAskRequestOwnerBinding&) const = default;
    static constexpr auto fields();
};

/// What one owner reported.
struct AcceptedAskRequestOwnerOutcome {
    static constexpr std::string_view kKind = "accepted_request_owner_outcome";

    std::string kind{kKind};
    /// The `messageID` of the binding it answers.
    std::string bindingID;
    AcceptedAskRequestOutcome outcome = AcceptedAskRequestOutcome::pending;
    std::optional<std::string> failureCode;

    bool operator==(const AcceptedAskRequestOwnerOutcome&) const = default;
    static constexpr auto fields();
};

/// The frozen partial owners of a compound request and what its other goals
/// came to.
struct AcceptedAskRequestHandoffSet {
    static constexpr std::string_view kKind = "accepted_request_handoff_set";

    std::string kind{kKind};
    AcceptedAskRequestReceipt receipt;
    /// Binding message ids that must all report before the request settles.
    std::vector<std::string> bindingIDs;
    AcceptedAskRequestOutcome otherGoalsOutcome = AcceptedAskRequestOutcome::pending;
    std::optional<std::string> failureCode;

    bool operator==(const AcceptedAskRequestHandoffSet&) const = default;
    static constexpr auto fields();
};

constexpr auto AcceptedAskRequestStatus::fields() {
    return json::fieldList(json::field("kind", &AcceptedAskRequestStatus::kind),
                           json::field("requestID", &AcceptedAskRequestStatus::requestID),
                           json::field("outcome", &AcceptedAskRequestStatus::outcome),
                           json::field("failureCode", &AcceptedAskRequestStatus::failureCode));
}

constexpr auto AcceptedAskRequestOwnerBinding::fields() {
    return json::fieldList(json::field("kind", &AcceptedAskRequestOwnerBinding::kind),
                           json::field("receipt", &AcceptedAskRequestOwnerBinding::receipt),
                           json::field("ownerKind", &AcceptedAskRequestOwnerBinding::ownerKind),
                           json::field("ownerID", &AcceptedAskRequestOwnerBinding::ownerID),
                           json::field("completesRequest", &AcceptedAskRequestOwnerBinding::completesRequest));
}

constexpr auto AcceptedAskRequestOwnerOutcome::fields() {
    return json::fieldList(json::field("kind", &AcceptedAskRequestOwnerOutcome::kind),
                           json::field("bindingID", &AcceptedAskRequestOwnerOutcome::bindingID),
                           json::field("outcome", &AcceptedAskRequestOwnerOutcome::outcome),
                           json::field("failureCode", &AcceptedAskRequestOwnerOutcome::failureCode));
}

constexpr auto AcceptedAskRequestHandoffSet::fields() {
    return json::fieldList(
        json::field("kind", &AcceptedAskRequestHandoffSet::kind),
        json::field("receipt", &AcceptedAskRequestHandoffSet::receipt),
        json::field("bindingIDs", &AcceptedAskRequestHandoffSet::bindingIDs),
        json::field("otherGoalsOutcome", &AcceptedAskRequestHandoffSet::otherGoalsOutcome),
        json::field("failureCode", &AcceptedAskRequestHandoffSet::failureCode));
}

void to_json(nlohmann::json& j, const AcceptedAskRequestReceipt& value);
void from_json(const nlohmann::json& j, AcceptedAskRequestReceipt& value);
void to_json(nlohmann::json& j, const AcceptedAskRequestStatus& value);
void from_json(const nlohmann::json& j, AcceptedAskRequestStatus& value);
void to_json(nlohmann::json& j, AcceptedAskRequestOwnerKind value);
void from_json(const nlohmann::json& j, AcceptedAskRequestOwnerKind& value);
void to_json(nlohmann::json& j, const AcceptedAskRequestOwnerBinding& value);
void from_json(const nlohmann::json& j, AcceptedAskRequestOwnerBinding& value);
void to_json(nlohmann::json& j, const AcceptedAskRequestOwnerOutcome& value);
void from_json(const nlohmann::json& j, AcceptedAskRequestOwnerOutcome& value);
void to_json(nlohmann::json& j, const AcceptedAskRequestHandoffSet& value);
void from_json(const nlohmann::json& j, AcceptedAskRequestHandoffSet& value);

/// Compact JSON with sorted keys at every level, as the thread's metadata
/// texts are written; empty when it cannot be written.
std::string acceptedRequestMetadataJSON(const nlohmann::json& record);

/// The task-local values through which a caller hands a turn the receipt of
/// its request and a callback run whenever the request's standing has been
/// durably stored (after a confirmed settlement and after an owner binding).
/// Tasks started inside a binding inherit them; `receipt().get()` reads the
/// current value (nothing, or an empty function, outside any binding).
struct AcceptedAskRequestTurn {
    using StoredOutcomeCallback = std::function<void(const AcceptedAskRequestReceipt&)>;

    static const TaskLocal<std::optional<AcceptedAskRequestReceipt>>& receipt();
    static const TaskLocal<StoredOutcomeCallback>& onStoredOutcome();
};

} // namespace vesk::agent
