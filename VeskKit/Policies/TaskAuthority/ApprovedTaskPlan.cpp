#include "VeskKit/Policies/TaskAuthority/ApprovedTaskPlan.h"

#include <algorithm>
#include <utility>

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::kit {

namespace {

using Phase = ApprovedTaskPhase;

constexpr std::pair<ApprovedTaskOutputFormat, std::string_view> kFormatRaw[] = {
    {ApprovedTaskOutputFormat::pptx, "pptx"},
    {ApprovedTaskOutputFormat::docx, "docx"},
};
constexpr json::EnumTable<ApprovedTaskOutputFormat> kFormatTable{"ApprovedTaskOutputFormat",
                                                                 kFormatRaw};

constexpr std::pair<Phase, std::string_view> kPhaseRaw[] = {
    {Phase::awaitingApproval, "awaitingApproval"},
    {Phase::queued, "queued"},
    {Phase::running, "running"},
    {Phase::validating, "validating"},
    {Phase::delivering, "delivering"},
    {Phase::pausing, "pausing"},
    {Phase::paused, "paused"},
    {Phase::recovering, "recovering"},
    {Phase::completed, "completed"},
    {Phase::stopping, "stopping"},
    {Phase::cancelled, "cancelled"},
    {Phase::failed, "failed"},
    {Phase::needsApproval, "needsApproval"},
};
constexpr json::EnumTable<Phase> kPhaseTable{"ApprovedTaskPhase", kPhaseRaw};

} // namespace

std::string_view toString(ApprovedTaskOutputFormat format) { return kFormatTable.toString(format); }
std::optional<ApprovedTaskOutputFormat> outputFormatFromString(std::string_view text) {
    return kFormatTable.fromString(text);
}
std::string_view toString(ApprovedTaskPhase phase) { return kPhaseTable.toString(phase); }
std::optional<ApprovedTaskPhase> approvedTaskPhaseFromString(std::string_view text) {
    return kPhaseTable.fromString(text);
}

bool isTerminal(ApprovedTaskPhase phase) {
    return phase == Phase::completed || phase == Phase::cancelled || phase == Phase::failed;
}

bool isWorking(ApprovedTaskPhase phase) {
    switch (phase) {
    case Phase::running:
    case Phase::validating:
    case Phase::delivering:
    case Phase::pausing:
    case Phase::recovering:
    case Phase::stopping:
        return true;
    default:
        return false;
    }
}

std::string ApprovedTaskPlan::canonicalManifest() const {
    // The plain form but for the creation time: milliseconds since 1970 as a
    // double, keeping any sub-millisecond part.
    nlohmann::json manifest;
    json::encodeFields(manifest, *this);
    manifest["createdAt"] = createdAt.timeIntervalSince1970() * 1000.0;
    return json::write(manifest, json::WriteOptions::canonical());
}

std::string ApprovedTaskPlan::manifestSHA256() const {
    return crypto::hexEncode(crypto::sha256(canonicalManifest()));
}

ApprovedTaskSnapshot::ApprovedTaskSnapshot(std::string id, ApprovedTaskPlan plan,
                                           std::uint64_t generation, std::int64_t revision,
                                           ApprovedTaskPhase phase,
                                           std::vector<ApprovedTaskArtifact> artifacts,
                                           std::optional<std::string> errorMessage, Date updatedAt,
                                           bool canRetry, bool isDismissed)
    : id(std::move(id)),
      plan(std::move(plan)),
      generation(generation),
      revision(revision),
      phase(phase),
      artifacts(std::move(artifacts)),
      errorMessage(std::move(errorMessage)),
      updatedAt(updatedAt),
      canRetry(canRetry),
      isDismissed(isDismissed) {
    std::erase_if(this->artifacts, [](const ApprovedTaskArtifact& a) { return !a.isDelivered; });
}

void to_json(nlohmann::json& j, const ApprovedTaskOutputFormat& value) {
    j = json::encodeEnum(value, kFormatTable);
}
void from_json(const nlohmann::json& j, ApprovedTaskOutputFormat& value) {
    value = json::decodeEnum(j, kFormatTable);
}
void to_json(nlohmann::json& j, const ApprovedTaskPhase& value) {
    j = json::encodeEnum(value, kPhaseTable);
}
void from_json(const nlohmann::json& j, ApprovedTaskPhase& value) {
    value = json::decodeEnum(j, kPhaseTable);
}

void to_json(nlohmann::json& j, const ApprovedTaskSource& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ApprovedTaskSource& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const ApprovedTaskDestination& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ApprovedTaskDestination& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const ApprovedTaskPlan& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ApprovedTaskPlan& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const ApprovedTaskArtifact& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ApprovedTaskArtifact& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const ApprovedTaskSnapshot& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ApprovedTaskSnapshot& value) { json::decodeFields(j, value); }

} // namespace vesk::kit
