#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Base/Core/Error.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"

namespace vesk::kit {

/// A resource that a general task may act on; also where an artifact lives.
/// Equality compares all five fields, the two strings by canonical
/// equivalence (NFC); the hash agrees with that.
struct GeneralTaskResourceHandle {
    enum class Kind {
        selectedFolder,
        selectedFile,
        publicOrigin,
        connectedAccount,
        remoteObject,
        browserSession,
        desktopSession,
        privateResult,
    };

    UUID id;
    Kind kind = Kind::selectedFolder;
    /// Present for `connectedAccount` and `remoteObject` only.
    std::optional<std::string> accountID;
    /// Present for `connectedAccount` and `remoteObject` only.
    std::optional<std::string> tenantID;
    /// The resource this one lies within (a file's folder, an object's account).
    std::optional<UUID> parentID;

    bool operator==(const GeneralTaskResourceHandle& other) const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralTaskResourceHandle::fields() {
    using R = GeneralTaskResourceHandle;
    return json::fieldList(json::field("id", &R::id), json::field("kind", &R::kind),
                           json::field("accountID", &R::accountID), json::field("tenantID", &R::tenantID),
                           json::field("parentID", &R::parentID));
}

/// What a step may do. Raw values equal the case names.
enum class GeneralTaskOperation {
    read,
    compute,
    createCandidate,
    createPrivateFile,
    updateConditional,
    prepareDraft,
    remoteCreate,
    remoteUpdate,
    send,
    publish,
    purchase,
    delete_, // raw value "delete"
    guiInput,
    executeCode,
};

/// Where a step may send data. Equality and hashing use both fields.
struct GeneralTaskDataSink {
    enum class Kind { local, firstPartyModel, publicWeb, connectedProvider };

    Kind kind = Kind::local;
    /// The receiving resource, for `publicWeb` and `connectedProvider`.
    std::optional<UUID> resourceID;

    bool operator==(const GeneralTaskDataSink&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralTaskDataSink::fields() {
    using R = GeneralTaskDataSink;
    return json::fieldList(json::field("kind", &R::kind), json::field("resourceID", &R::resourceID));
}

/// What one capability may do under a grant.
struct GeneralTaskAuthorityRule {
    UUID id;
    std::string capabilityID;
    std::uint32_t capabilityVersion = 0;
    std::vector<GeneralTaskOperation> operations;
    std::vector<UUID> resourceIDs;
    std::vector<GeneralTaskDataSink> allowedSinks;
    std::uint32_t maximumEffects = 0;

    bool operator==(const GeneralTaskAuthorityRule& other) const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralTaskAuthorityRule::fields() {
    using R = GeneralTaskAuthorityRule;
    return json::fieldList(json::field("id", &R::id), json::field("capabilityID", &R::capabilityID),
                           json::field("capabilityVersion", &R::capabilityVersion),
                           json::field("operations", &R::operations), json::field("resourceIDs", &R::resourceIDs),
                           json::field("allowedSinks", &R::allowedSinks),
                           json::field("maximumEffects", &R::maximumEffects));
}

/// The ceilings of one run. `maximumCostUnits` may be zero.
struct GeneralTaskBudgetCeiling {
    std::uint32_t maximumActiveSeconds = 0;
    std::uint32_t maximumCostUnits = 0;
    std::uint32_t maximumEffects = 0;

    bool operator==(const GeneralTaskBudgetCeiling&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralTaskBudgetCeiling::fields() {
    using R = GeneralTaskBudgetCeiling;
    return json::fieldList(json::field("maximumActiveSeconds", &R::maximumActiveSeconds),
                           json::field("maximumCostUnits", &R::maximumCostUnits),
                           json::field("maximumEffects", &R::maximumEffects));
}

/// The cases of GeneralTaskAuthorityError.
enum class GeneralTaskAuthorityErrorCase {
    unsupportedVersion,
    invalidIdentity,
    invalidResource,
    invalidRule,
    invalidBudget,
    invalidPresentation,
    expired,
    notYetValid,
    duplicateIdentity,
};

inline constexpr std::pair<GeneralTaskAuthorityErrorCase, std::string_view> kGeneralTaskAuthorityErrorCaseRaw[] = {
    {GeneralTaskAuthorityErrorCase::unsupportedVersion, "unsupportedVersion"},
    {GeneralTaskAuthorityErrorCase::invalidIdentity, "invalidIdentity"},
    {GeneralTaskAuthorityErrorCase::invalidResource, "invalidResource"},
    {GeneralTaskAuthorityErrorCase::invalidRule, "invalidRule"},
    {GeneralTaskAuthorityErrorCase::invalidBudget, "invalidBudget"},
    {GeneralTaskAuthorityErrorCase::invalidPresentation, "invalidPresentation"},
    {GeneralTaskAuthorityErrorCase::expired, "expired"},
    {GeneralTaskAuthorityErrorCase::notYetValid, "notYetValid"},
    {GeneralTaskAuthorityErrorCase::duplicateIdentity, "duplicateIdentity"},
};

constexpr std::string_view toString(GeneralTaskAuthorityErrorCase errorCase) {
    return rawCode(kGeneralTaskAuthorityErrorCaseRaw, errorCase);
}

/// The error of the manifest checks. It carries no detail: which resource
/// or rule failed is deliberately not reported.
class GeneralTaskAuthorityError : public vesk::CaseError<GeneralTaskAuthorityErrorCase> {
public:
    explicit GeneralTaskAuthorityError(Case errorCase);
};

/// The user-approved grant of one run of one general task: what it may
/// touch, what each capability may do, its budget, its window of validity and
/// the digest of the presentation that was approved.
///
/// Construction and JSON decoding check nothing; `validate(at:)` and the
/// canonical form do. An approval binds the grant by `canonicalSHA256()`,
/// which depends only on content, never on the order of its arrays.
struct GeneralTaskAuthorityManifest {
    static constexpr std::uint32_t currentSchemaVersion = 1;

    std::uint32_t schemaVersion = 0;
    UUID id;
    UUID taskID;
    UUID runID;
    std::optional<UUID> parentGrantID;
    std::uint32_t policyVersion = 0;
    std::uint64_t revocationGeneration = 0;
    /// Start of validity, inclusive.
    Date issuedAt;
    /// End of validity, exclusive.
    Date expiresAt;
    std::string approvedPresentationSHA256;
    std::vector<GeneralTaskResourceHandle> resources;
    std::vector<GeneralTaskAuthorityRule> rules;
    GeneralTaskBudgetCeiling budget;

    /// Arrays compare element by element in order, instants exactly.
    bool operator==(const GeneralTaskAuthorityManifest& other) const;

    /// The structural check, then the window [issuedAt, expiresAt) at `now`.
    /// Throws GeneralTaskAuthorityError with the first failing check.
    void validate(Date now) const;

    /// The canonical bytes: structure checked (not the window), arrays
    /// sorted, compact JSON with sorted keys, "/" unescaped, instants as
    /// seconds since 2001. Throws the structural error.
    std::string canonicalData() const;

    /// SHA-256 of canonicalData() as 64 lower-case hexadecimal digits.
    std::string canonicalSHA256() const;

    /// The structural check alone; throws its first failure.
    void validateStructure() const;

    /// Exactly 64 bytes, each "0"-"9" or "a"-"f".
    static bool isSHA256(std::string_view text);
    /// 1 to 80 bytes, each "a"-"z", "0"-"9", "_" or ".".
    static bool isCapabilityID(std::string_view text);

    /// The fields in declaration order: the keys of the plain JSON form and
    /// of the canonical bytes.
    static constexpr auto fields();
};

constexpr auto GeneralTaskAuthorityManifest::fields() {
    using R = GeneralTaskAuthorityManifest;
    return json::fieldList(json::field("schemaVersion", &R::schemaVersion), json::field("id", &R::id),
                           json::field("taskID", &R::taskID), json::field("runID", &R::runID),
                           json::field("parentGrantID", &R::parentGrantID),
                           json::field("policyVersion", &R::policyVersion),
                           json::field("revocationGeneration", &R::revocationGeneration),
                           json::field("issuedAt", &R::issuedAt, json::ReferenceSecondsCoder{}),
                           json::field("expiresAt", &R::expiresAt, json::ReferenceSecondsCoder{}),
                           json::field("approvedPresentationSHA256", &R::approvedPresentationSHA256),
                           json::field("resources", &R::resources), json::field("rules", &R::rules),
                           json::field("budget", &R::budget));
}

// Raw values (exact, case-sensitive).
std::string_view toString(GeneralTaskResourceHandle::Kind kind);
std::optional<GeneralTaskResourceHandle::Kind> resourceKindFromString(std::string_view text);
std::string_view toString(GeneralTaskOperation operation);
std::optional<GeneralTaskOperation> operationFromString(std::string_view text);
std::string_view toString(GeneralTaskDataSink::Kind kind);
std::optional<GeneralTaskDataSink::Kind> sinkKindFromString(std::string_view text);

/// True for `send`, `publish`, `purchase` and `delete`.
bool requiresExactEffectApproval(GeneralTaskOperation operation);

/// The fourteen operations in declaration order.
inline constexpr std::array<GeneralTaskOperation, 14> kAllGeneralTaskOperations = {
    GeneralTaskOperation::read,          GeneralTaskOperation::compute,
    GeneralTaskOperation::createCandidate, GeneralTaskOperation::createPrivateFile,
    GeneralTaskOperation::updateConditional, GeneralTaskOperation::prepareDraft,
    GeneralTaskOperation::remoteCreate,  GeneralTaskOperation::remoteUpdate,
    GeneralTaskOperation::send,          GeneralTaskOperation::publish,
    GeneralTaskOperation::purchase,      GeneralTaskOperation::delete_,
    GeneralTaskOperation::guiInput,      GeneralTaskOperation::executeCode,
};

// Plain JSON form (the task database's): keys are the field names, absent
// optionals left out, instants as seconds since 2001, UUIDs upper-case.
// Decoding checks types only.
void to_json(nlohmann::json& j, const GeneralTaskResourceHandle& value);
void from_json(const nlohmann::json& j, GeneralTaskResourceHandle& value);
void to_json(nlohmann::json& j, const GeneralTaskResourceHandle::Kind& value);
void from_json(const nlohmann::json& j, GeneralTaskResourceHandle::Kind& value);
void to_json(nlohmann::json& j, const GeneralTaskOperation& value);
void from_json(const nlohmann::json& j, GeneralTaskOperation& value);
void to_json(nlohmann::json& j, const GeneralTaskDataSink& value);
void from_json(const nlohmann::json& j, GeneralTaskDataSink& value);
void to_json(nlohmann::json& j, const GeneralTaskDataSink::Kind& value);
void from_json(const nlohmann::json& j, GeneralTaskDataSink::Kind& value);
void to_json(nlohmann::json& j, const GeneralTaskAuthorityRule& value);
void from_json(const nlohmann::json& j, GeneralTaskAuthorityRule& value);
void to_json(nlohmann::json& j, const GeneralTaskBudgetCeiling& value);
void from_json(const nlohmann::json& j, GeneralTaskBudgetCeiling& value);
void to_json(nlohmann::json& j, const GeneralTaskAuthorityManifest& value);
void from_json(const nlohmann::json& j, GeneralTaskAuthorityManifest& value);

} // namespace vesk::kit

template <>
struct std::hash<vesk::kit::GeneralTaskResourceHandle> {
    std::size_t operator()(const vesk::kit::GeneralTaskResourceHandle& value) const;
};

template <>
struct std::hash<vesk::kit::GeneralTaskDataSink> {
    std::size_t operator()(const vesk::kit::GeneralTaskDataSink& value) const noexcept;
};
