#include "Automation/ComputerUse/ComputerUseStep.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::automation {

namespace {

using Status = ComputerUseSessionStatus;
constexpr std::pair<Status, std::string_view> kStatusRaw[] = {
    {Status::observing, "observing"}, {Status::planning, "planning"},   {Status::awaitingApproval, "awaitingApproval"},
    {Status::acting, "acting"},       {Status::verifying, "verifying"}, {Status::completed, "completed"},
    {Status::blocked, "blocked"},     {Status::stopped, "stopped"},     {Status::failed, "failed"},
};
constexpr json::EnumTable<Status> kStatusTable{kComputerUseSessionStatusCoder.typeName, kStatusRaw};

using VerificationStatus = ActionVerification::Status;
constexpr std::pair<VerificationStatus, std::string_view> kVerificationStatusRaw[] = {
    {VerificationStatus::succeeded, "succeeded"},
    {VerificationStatus::failed, "failed"},
    {VerificationStatus::uncertain, "uncertain"},
};
constexpr json::EnumTable<VerificationStatus> kVerificationStatusTable{kVerificationStatusCoder.typeName,
                                                                       kVerificationStatusRaw};

using Method = ActionVerification::Method;
constexpr std::pair<Method, std::string_view> kMethodRaw[] = {
    {Method::observationDelta, "observationDelta"}, {Method::observationMatch, "observationMatch"},
    {Method::localFailure, "localFailure"},         {Method::localProof, "localProof"},
    {Method::unavailable, "unavailable"},
};
constexpr json::EnumTable<Method> kMethodTable{kVerificationMethodCoder.typeName, kMethodRaw};

} // namespace

bool isTerminal(Status status) {
    return status == Status::completed || status == Status::blocked || status == Status::stopped ||
           status == Status::failed;
}
std::string_view toString(Status value) { return kStatusTable.toString(value); }
std::optional<Status> computerUseSessionStatusFromString(std::string_view raw) { return kStatusTable.fromString(raw); }
std::string_view toString(VerificationStatus value) { return kVerificationStatusTable.toString(value); }
std::optional<VerificationStatus> verificationStatusFromString(std::string_view raw) {
    return kVerificationStatusTable.fromString(raw);
}
std::string_view toString(Method value) { return kMethodTable.toString(value); }
std::optional<Method> verificationMethodFromString(std::string_view raw) { return kMethodTable.fromString(raw); }

void to_json(nlohmann::json& j, const ComputerUseStep& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerUseStep& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ActionVerification& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ActionVerification& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ComputerUseVerifiedEffect& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerUseVerifiedEffect& value) { json::decodeFields(j, value); }

} // namespace vesk::automation
