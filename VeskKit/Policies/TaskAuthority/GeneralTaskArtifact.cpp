#include "VeskKit/Policies/TaskAuthority/GeneralTaskArtifact.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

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

void to_json(nlohmann::json& j, const GeneralTaskArtifact& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, GeneralTaskArtifact& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const GeneralTaskArtifactVerification& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, GeneralTaskArtifactVerification& value) { json::decodeFields(j, value); }

} // namespace vesk::kit
