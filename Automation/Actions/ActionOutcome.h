#pragma once

#include "Automation/Actions/ActionBindings.h"
#include "Base/Json/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

/// The answer to one action request: what became of it, in one sentence,
/// and, for callers in this process, the evidence that the effect landed.
///
/// JSON: "status" and "detail" required, "recoveryAction" only when present;
/// the four local fields are never written and read back at their defaults.
struct ActionOutcome {
    enum class Status { executed, sent, denied, failed, blocked, expired };
    /// Something the user can do about a failure, offered beside its text.
    enum class RecoveryAction { retryVoiceTranscription };

    Status status = Status::executed;
    std::string detail;
    std::optional<RecoveryAction> recoveryAction;
    /// For `openApp` and `revealURL`: the app and process that were opened.
    std::optional<NavigationApplicationIdentity> localNavigationIdentity;
    /// For typing: what the field must read back as.
    std::optional<NativeTextInsertionProof> localTextEntryProof;
    /// For a small edit: proof it was applied or already in place.
    std::optional<NativeTextEditReceipt> localTextEditReceipt;
    /// True when the failure happened before any input reached another app.
    bool localNoInputDelivered = false;

    static ActionOutcome executed(std::string detail) { return make(Status::executed, std::move(detail)); }
    static ActionOutcome sent(std::string detail) { return make(Status::sent, std::move(detail)); }
    static ActionOutcome failed(std::string detail) { return make(Status::failed, std::move(detail)); }
    static ActionOutcome noEffectFailure(std::string detail) {
        ActionOutcome outcome = make(Status::failed, std::move(detail));
        outcome.localNoInputDelivered = true;
        return outcome;
    }
    static ActionOutcome blocked(std::string detail, std::optional<RecoveryAction> recoveryAction = std::nullopt) {
        ActionOutcome outcome = make(Status::blocked, std::move(detail));
        outcome.recoveryAction = recoveryAction;
        return outcome;
    }
    static ActionOutcome denied() { return make(Status::denied, "The user denied this action."); }
    static ActionOutcome expired() { return make(Status::expired, "The approval request expired."); }

    bool operator==(const ActionOutcome&) const = default;

private:
    static ActionOutcome make(Status status, std::string detail) {
        ActionOutcome outcome;
        outcome.status = status;
        outcome.detail = std::move(detail);
        return outcome;
    }
};

/// Raw values: the status names; "retry_voice_transcription".
std::string_view toString(ActionOutcome::Status value);
std::optional<ActionOutcome::Status> actionOutcomeStatusFromString(std::string_view raw);
std::string_view toString(ActionOutcome::RecoveryAction value);
std::optional<ActionOutcome::RecoveryAction> recoveryActionFromString(std::string_view raw);

void to_json(nlohmann::json& j, const ActionOutcome& value);
void from_json(const nlohmann::json& j, ActionOutcome& value);

} // namespace vesk::automation
