#include "VeskKit/Policies/TaskAuthority/ApprovedTaskPlan.h"

#include <algorithm>
#include <utility>

#include "Base/Crypto/Base64.h"
#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Json/Coding.h"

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

nlohmann::json encodeBytes(const std::vector<std::uint8_t>& bytes) {
    return crypto::base64Encode(bytes);
}

std::vector<std::uint8_t> decodeBytes(const nlohmann::json& value) {
    auto bytes = crypto::base64Decode(json::decodeString(value));
    if (!bytes) {
        throw json::JsonError(json::JsonError::Case::dataCorrupted,
                              "Encountered Data is not valid Base64.");
    }
    return std::move(*bytes);
}

std::vector<std::uint8_t> requireBytes(const nlohmann::json& obj, std::string_view key) {
    const auto& value = json::requireKey(obj, key);
    return json::scoped(key, [&] { return decodeBytes(value); });
}

std::optional<std::vector<std::uint8_t>> optionalBytes(const nlohmann::json& obj,
                                                       std::string_view key) {
    const auto* value = json::find(obj, key);
    if (value == nullptr) return std::nullopt;
    return json::scoped(key, [&] { return decodeBytes(*value); });
}

/// The plan's members with the given encodings of the creation time; the
/// plain form and the canonical manifest differ only there.
nlohmann::json encodePlan(const ApprovedTaskPlan& plan, nlohmann::json createdAt) {
    nlohmann::json j = nlohmann::json::object();
    j["id"] = plan.id;
    j["title"] = plan.title;
    j["summary"] = plan.summary;
    j["details"] = plan.details;
    j["source"] = plan.source;
    j["destination"] = plan.destination;
    j["outputFormats"] = plan.outputFormats;
    j["requestData"] = encodeBytes(plan.requestData);
    j["createdAt"] = std::move(createdAt);
    j["maximumOutputBytes"] = plan.maximumOutputBytes;
    j["maximumAttempts"] = plan.maximumAttempts;
    j["maximumActiveSeconds"] = plan.maximumActiveSeconds;
    return j;
}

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
    // Milliseconds since 1970 as a double, keeping any sub-millisecond part.
    const double createdAtMillis = createdAt.timeIntervalSince1970() * 1000.0;
    return json::write(encodePlan(*this, createdAtMillis), json::WriteOptions::canonical());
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

void to_json(nlohmann::json& j, const ApprovedTaskSource& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["displayName"] = value.displayName;
    j["sha256"] = value.sha256;
}

void from_json(const nlohmann::json& j, ApprovedTaskSource& value) {
    json::expectObject(j);
    ApprovedTaskSource decoded;
    decoded.id = json::requireString(j, "id");
    decoded.displayName = json::requireString(j, "displayName");
    decoded.sha256 = json::requireString(j, "sha256");
    value = std::move(decoded);
}

void to_json(nlohmann::json& j, const ApprovedTaskDestination& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["displayName"] = value.displayName;
    if (value.bookmarkData) {
        j["bookmarkData"] = encodeBytes(*value.bookmarkData);
    }
}

void from_json(const nlohmann::json& j, ApprovedTaskDestination& value) {
    json::expectObject(j);
    ApprovedTaskDestination decoded;
    decoded.id = json::requireString(j, "id");
    decoded.displayName = json::requireString(j, "displayName");
    decoded.bookmarkData = optionalBytes(j, "bookmarkData");
    value = std::move(decoded);
}

void to_json(nlohmann::json& j, const ApprovedTaskPlan& value) {
    j = encodePlan(value, json::encodeReferenceSeconds(value.createdAt));
}

void from_json(const nlohmann::json& j, ApprovedTaskPlan& value) {
    json::expectObject(j);
    ApprovedTaskPlan decoded;
    decoded.id = json::requireString(j, "id");
    decoded.title = json::requireString(j, "title");
    decoded.summary = json::requireString(j, "summary");
    decoded.details = json::requireList<std::string>(j, "details");
    decoded.source = json::requireAs<ApprovedTaskSource>(j, "source");
    decoded.destination = json::requireAs<ApprovedTaskDestination>(j, "destination");
    decoded.outputFormats = json::requireEnumList(j, "outputFormats", kFormatTable);
    decoded.requestData = requireBytes(j, "requestData");
    decoded.createdAt = json::requireReferenceDate(j, "createdAt");
    decoded.maximumOutputBytes = json::requireInt64(j, "maximumOutputBytes");
    decoded.maximumAttempts = json::requireInt64(j, "maximumAttempts");
    decoded.maximumActiveSeconds = json::requireDouble(j, "maximumActiveSeconds");
    value = std::move(decoded);
}

void to_json(nlohmann::json& j, const ApprovedTaskArtifact& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["displayName"] = value.displayName;
    j["format"] = value.format;
    j["sha256"] = value.sha256;
    j["byteCount"] = value.byteCount;
    j["location"] = value.location;
    j["isDelivered"] = value.isDelivered;
}

void from_json(const nlohmann::json& j, ApprovedTaskArtifact& value) {
    json::expectObject(j);
    ApprovedTaskArtifact decoded;
    decoded.id = json::requireString(j, "id");
    decoded.displayName = json::requireString(j, "displayName");
    decoded.format = json::requireEnum(j, "format", kFormatTable);
    decoded.sha256 = json::requireString(j, "sha256");
    decoded.byteCount = json::requireInt64(j, "byteCount");
    decoded.location = json::requireString(j, "location");
    decoded.isDelivered = json::requireBool(j, "isDelivered");
    value = std::move(decoded);
}

void to_json(nlohmann::json& j, const ApprovedTaskSnapshot& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["plan"] = value.plan;
    j["generation"] = value.generation;
    j["revision"] = value.revision;
    j["phase"] = value.phase;
    j["artifacts"] = value.artifacts;
    json::setOptional(j, "errorMessage", value.errorMessage);
    j["updatedAt"] = json::encodeReferenceSeconds(value.updatedAt);
    j["canRetry"] = value.canRetry;
    j["isDismissed"] = value.isDismissed;
}

void from_json(const nlohmann::json& j, ApprovedTaskSnapshot& value) {
    json::expectObject(j);
    // Fields are set directly: a decoded snapshot keeps its artifacts as
    // written, undelivered ones included.
    ApprovedTaskSnapshot decoded;
    decoded.id = json::requireString(j, "id");
    decoded.plan = json::requireAs<ApprovedTaskPlan>(j, "plan");
    decoded.generation = json::requireUInt64(j, "generation");
    decoded.revision = json::requireInt64(j, "revision");
    decoded.phase = json::requireEnum(j, "phase", kPhaseTable);
    decoded.artifacts = json::requireList<ApprovedTaskArtifact>(j, "artifacts");
    decoded.errorMessage = json::optionalString(j, "errorMessage");
    decoded.updatedAt = json::requireReferenceDate(j, "updatedAt");
    decoded.canRetry = json::requireBool(j, "canRetry");
    decoded.isDismissed = json::requireBool(j, "isDismissed");
    value = std::move(decoded);
}

} // namespace vesk::kit
