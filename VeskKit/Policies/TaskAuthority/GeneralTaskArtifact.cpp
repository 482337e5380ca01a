#include "VeskKit/Policies/TaskAuthority/GeneralTaskArtifact.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Base/Json/Coding.h"

namespace vesk::kit {

namespace {

using Kind = GeneralTaskArtifactKind;
using Phase = GeneralTaskArtifactPhase;
using Level = GeneralTaskVerificationLevel;

constexpr std::pair<Kind, std::string_view> kKindRaw[] = {
    {Kind::localFile, "localFile"},       {Kind::codePatch, "codePatch"},
    {Kind::researchNote, "researchNote"}, {Kind::table, "table"},
    {Kind::remoteDraft, "remoteDraft"},   {Kind::remoteObject, "remoteObject"},
    {Kind::sourceLink, "sourceLink"},
};
constexpr json::EnumTable<Kind> kKindTable{"GeneralTaskArtifactKind", kKindRaw};

constexpr std::pair<Phase, std::string_view> kPhaseRaw[] = {
    {Phase::candidate, "candidate"},
    {Phase::validated, "validated"},
    {Phase::delivered, "delivered"},
    {Phase::externallyPublished, "externallyPublished"},
};
constexpr json::EnumTable<Phase> kPhaseTable{"GeneralTaskArtifactPhase", kPhaseRaw};

constexpr std::pair<Level, std::string_view> kLevelRaw[] = {
    {Level::structure, "structure"},       {Level::sourceCorrectness, "sourceCorrectness"},
    {Level::behavior, "behavior"},         {Level::presentation, "presentation"},
    {Level::userGoal, "userGoal"},
};
constexpr json::EnumTable<Level> kLevelTable{"GeneralTaskVerificationLevel", kLevelRaw};

/// Media types a finished private result may be opened as directly. Matched
/// as whole, case-sensitive strings: a parameter or another spelling makes
/// the artifact download-only.
constexpr std::array<std::string_view, 9> kTrustedOpenMediaTypes = {
    "application/pdf",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "text/plain",
    "text/csv",
    "application/json",
    "image/png",
    "image/jpeg",
};

} // namespace

std::string_view toString(GeneralTaskArtifactKind kind) { return kKindTable.toString(kind); }
std::optional<GeneralTaskArtifactKind> artifactKindFromString(std::string_view text) {
    return kKindTable.fromString(text);
}
std::string_view toString(GeneralTaskArtifactPhase phase) { return kPhaseTable.toString(phase); }
std::optional<GeneralTaskArtifactPhase> artifactPhaseFromString(std::string_view text) {
    return kPhaseTable.fromString(text);
}
std::string_view toString(GeneralTaskVerificationLevel level) { return kLevelTable.toString(level); }
std::optional<GeneralTaskVerificationLevel> verificationLevelFromString(std::string_view text) {
    return kLevelTable.fromString(text);
}

GeneralTaskArtifact GeneralTaskArtifact::withPhase(GeneralTaskArtifactPhase newPhase) const {
    GeneralTaskArtifact copy = *this;
    copy.phase = newPhase;
    return copy;
}

GeneralTaskArtifactOpenPolicy openPolicyForArtifact(const GeneralTaskArtifact& artifact) {
    if (artifact.phase != Phase::delivered && artifact.phase != Phase::externallyPublished) {
        return GeneralTaskArtifactOpenPolicy::unavailable;
    }
    if (artifact.location.kind != GeneralTaskResourceHandle::Kind::privateResult) {
        return GeneralTaskArtifactOpenPolicy::downloadOnly;
    }
    const bool trusted = std::find(kTrustedOpenMediaTypes.begin(), kTrustedOpenMediaTypes.end(),
                                   artifact.mimeType) != kTrustedOpenMediaTypes.end();
    return trusted ? GeneralTaskArtifactOpenPolicy::trustedUserOpen
                   : GeneralTaskArtifactOpenPolicy::downloadOnly;
}

void to_json(nlohmann::json& j, const GeneralTaskArtifactKind& value) {
    j = json::encodeEnum(value, kKindTable);
}
void from_json(const nlohmann::json& j, GeneralTaskArtifactKind& value) {
    value = json::decodeEnum(j, kKindTable);
}
void to_json(nlohmann::json& j, const GeneralTaskArtifactPhase& value) {
    j = json::encodeEnum(value, kPhaseTable);
}
void from_json(const nlohmann::json& j, GeneralTaskArtifactPhase& value) {
    value = json::decodeEnum(j, kPhaseTable);
}
void to_json(nlohmann::json& j, const GeneralTaskVerificationLevel& value) {
    j = json::encodeEnum(value, kLevelTable);
}
void from_json(const nlohmann::json& j, GeneralTaskVerificationLevel& value) {
    value = json::decodeEnum(j, kLevelTable);
}

void to_json(nlohmann::json& j, const GeneralTaskArtifact& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["taskID"] = value.taskID;
    j["kind"] = value.kind;
    j["title"] = value.title;
    j["mimeType"] = value.mimeType;
    j["byteCount"] = value.byteCount;
    j["sha256"] = value.sha256;
    j["location"] = value.location;
    j["provenanceIDs"] = value.provenanceIDs;
    j["createdAt"] = json::encodeReferenceSeconds(value.createdAt);
    j["phase"] = value.phase;
}

void from_json(const nlohmann::json& j, GeneralTaskArtifact& value) {
    json::expectObject(j);
    GeneralTaskArtifact decoded;
    decoded.id = json::requireAs<UUID>(j, "id");
    decoded.taskID = json::requireAs<UUID>(j, "taskID");
    decoded.kind = json::requireEnum(j, "kind", kKindTable);
    decoded.title = json::requireString(j, "title");
    decoded.mimeType = json::requireString(j, "mimeType");
    decoded.byteCount = json::requireUInt64(j, "byteCount");
    decoded.sha256 = json::requireString(j, "sha256");
    decoded.location = json::requireAs<GeneralTaskResourceHandle>(j, "location");
    decoded.provenanceIDs = json::requireList<UUID>(j, "provenanceIDs");
    decoded.createdAt = json::requireReferenceDate(j, "createdAt");
    decoded.phase = json::requireEnum(j, "phase", kPhaseTable);
    value = std::move(decoded);
}

void to_json(nlohmann::json& j, const GeneralTaskArtifactVerification& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["artifactID"] = value.artifactID;
    j["level"] = value.level;
    j["verifierID"] = value.verifierID;
    j["evidenceSHA256"] = value.evidenceSHA256;
    j["passed"] = value.passed;
    j["checkedAt"] = json::encodeReferenceSeconds(value.checkedAt);
}

void from_json(const nlohmann::json& j, GeneralTaskArtifactVerification& value) {
    json::expectObject(j);
    GeneralTaskArtifactVerification decoded;
    decoded.id = json::requireAs<UUID>(j, "id");
    decoded.artifactID = json::requireAs<UUID>(j, "artifactID");
    decoded.level = json::requireEnum(j, "level", kLevelTable);
    decoded.verifierID = json::requireString(j, "verifierID");
    decoded.evidenceSHA256 = json::requireString(j, "evidenceSHA256");
    decoded.passed = json::requireBool(j, "passed");
    decoded.checkedAt = json::requireReferenceDate(j, "checkedAt");
    value = std::move(decoded);
}

} // namespace vesk::kit
