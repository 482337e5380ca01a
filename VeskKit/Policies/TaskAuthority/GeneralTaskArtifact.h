#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"

namespace vesk::kit {

enum class GeneralTaskArtifactKind {
    localFile,
    codePatch,
    researchNote,
    table,
    remoteDraft,
    remoteObject,
    sourceLink,
};

/// How far an artifact has come, in declaration order.
enum class GeneralTaskArtifactPhase { candidate, validated, delivered, externallyPublished };

/// The aspect a verification examined. Levels are not ranked: none implies
/// another.
enum class GeneralTaskVerificationLevel {
    structure,
    sourceCorrectness,
    behavior,
    presentation,
    userGoal,
};

std::string_view toString(GeneralTaskArtifactKind kind);
std::optional<GeneralTaskArtifactKind> artifactKindFromString(std::string_view text);
std::string_view toString(GeneralTaskArtifactPhase phase);
std::optional<GeneralTaskArtifactPhase> artifactPhaseFromString(std::string_view text);
std::string_view toString(GeneralTaskVerificationLevel level);
std::optional<GeneralTaskVerificationLevel> verificationLevelFromString(std::string_view text);

/// The record of one artifact of a general task. It validates nothing; the
/// registry that stores it does.
struct GeneralTaskArtifact {
    UUID id;
    UUID taskID;
    GeneralTaskArtifactKind kind = GeneralTaskArtifactKind::localFile;
    std::string title;
    std::string mimeType;
    std::uint64_t byteCount = 0;
    /// Hexadecimal SHA-256 of the content.
    std::string sha256;
    GeneralTaskResourceHandle location;
    /// The records it was derived from, in order.
    std::vector<UUID> provenanceIDs;
    Date createdAt;
    GeneralTaskArtifactPhase phase = GeneralTaskArtifactPhase::candidate;

    bool operator==(const GeneralTaskArtifact&) const = default;

    /// A copy with `phase` replaced; any phase is accepted.
    GeneralTaskArtifact withPhase(GeneralTaskArtifactPhase newPhase) const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralTaskArtifact::fields() {
    using R = GeneralTaskArtifact;
    return json::fieldList(json::field("id", &R::id), json::field("taskID", &R::taskID), json::field("kind", &R::kind),
                           json::field("title", &R::title), json::field("mimeType", &R::mimeType),
                           json::field("byteCount", &R::byteCount), json::field("sha256", &R::sha256),
                           json::field("location", &R::location), json::field("provenanceIDs", &R::provenanceIDs),
                           json::field("createdAt", &R::createdAt, json::ReferenceSecondsCoder{}),
                           json::field("phase", &R::phase));
}

/// One check made on an artifact. Never changed once made.
struct GeneralTaskArtifactVerification {
    UUID id;
    UUID artifactID;
    GeneralTaskVerificationLevel level = GeneralTaskVerificationLevel::structure;
    std::string verifierID;
    /// Hexadecimal SHA-256 of the evidence examined.
    std::string evidenceSHA256;
    bool passed = false;
    Date checkedAt;

    bool operator==(const GeneralTaskArtifactVerification&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralTaskArtifactVerification::fields() {
    using R = GeneralTaskArtifactVerification;
    return json::fieldList(json::field("id", &R::id), json::field("artifactID", &R::artifactID),
                           json::field("level", &R::level), json::field("verifierID", &R::verifierID),
                           json::field("evidenceSHA256", &R::evidenceSHA256), json::field("passed", &R::passed),
                           json::field("checkedAt", &R::checkedAt, json::ReferenceSecondsCoder{}));
}

/// How the user may open a finished artifact.
///
/// This is a decision on the record alone. The code that opens the file must
/// still check the file itself (that it lies in the private result area and
/// is what the record says) before acting on `trustedUserOpen`.
enum class GeneralTaskArtifactOpenPolicy {
    unavailable,
    trustedUserOpen,
    downloadOnly,
};

/// `unavailable` unless delivered or externally published; then
/// `trustedUserOpen` only for a private-result artifact whose media type is
/// exactly one of the trusted types, else `downloadOnly`.
GeneralTaskArtifactOpenPolicy openPolicyForArtifact(const GeneralTaskArtifact& artifact);

// JSON form: keys are the field names, every key required, instants as
// seconds since 2001, UUIDs upper-case. Decoding checks types only.
void to_json(nlohmann::json& j, const GeneralTaskArtifactKind& value);
void from_json(const nlohmann::json& j, GeneralTaskArtifactKind& value);
void to_json(nlohmann::json& j, const GeneralTaskArtifactPhase& value);
void from_json(const nlohmann::json& j, GeneralTaskArtifactPhase& value);
void to_json(nlohmann::json& j, const GeneralTaskVerificationLevel& value);
void from_json(const nlohmann::json& j, GeneralTaskVerificationLevel& value);
void to_json(nlohmann::json& j, const GeneralTaskArtifact& value);
void from_json(const nlohmann::json& j, GeneralTaskArtifact& value);
void to_json(nlohmann::json& j, const GeneralTaskArtifactVerification& value);
void from_json(const nlohmann::json& j, GeneralTaskArtifactVerification& value);

} // namespace vesk::kit
