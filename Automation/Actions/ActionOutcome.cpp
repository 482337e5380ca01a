#include "Automation/Actions/ActionOutcome.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::automation {

namespace {

using Status = ActionOutcome::Status;
using RecoveryAction = ActionOutcome::RecoveryAction;

constexpr std::pair<Status, std::string_view> kStatusRaw[] = {
    {Status::executed, "executed"}, {Status::sent, "sent"},       {Status::denied, "denied"},
    {Status::failed, "failed"},     {Status::blocked, "blocked"}, {Status::expired, "expired"},
};
constexpr json::EnumTable<Status> kStatusTable{"ActionOutcome.Status", kStatusRaw};

constexpr std::pair<RecoveryAction, std::string_view> kRecoveryRaw[] = {
    {RecoveryAction::retryVoiceTranscription, "retry_voice_transcription"},
};
constexpr json::EnumTable<RecoveryAction> kRecoveryTable{"ActionOutcome.RecoveryAction", kRecoveryRaw};

} // namespace

std::string_view toString(Status value) { return kStatusTable.toString(value); }
std::optional<Status> actionOutcomeStatusFromString(std::string_view raw) { return kStatusTable.fromString(raw); }
std::string_view toString(RecoveryAction value) { return kRecoveryTable.toString(value); }
std::optional<RecoveryAction> recoveryActionFromString(std::string_view raw) { return kRecoveryTable.fromString(raw); }

void to_json(nlohmann::json& j, const ActionOutcome& value) {
    j = json::Value::object();
    j["status"] = json::encodeEnum(value.status, kStatusTable);
    j["detail"] = value.detail;
    if (value.recoveryAction) j["recoveryAction"] = json::encodeEnum(*value.recoveryAction, kRecoveryTable);
}

void from_json(const nlohmann::json& j, ActionOutcome& value) {
    json::expectObject(j);
    ActionOutcome read;
    read.status = json::requireEnum(j, "status", kStatusTable);
    read.detail = json::requireString(j, "detail");
    read.recoveryAction = json::optionalEnum(j, "recoveryAction", kRecoveryTable);
    value = std::move(read);
}

} // namespace vesk::automation
