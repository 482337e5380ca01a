#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/TextEquality.h"

namespace vesk::kit {

namespace {

using Case = GeneralTaskAuthorityError::Case;
using ResourceKind = GeneralTaskResourceHandle::Kind;
using SinkKind = GeneralTaskDataSink::Kind;

constexpr std::size_t kMaximumResources = 128;
constexpr std::size_t kMaximumRules = 64;
constexpr std::size_t kMaximumAccountBytes = 256;

[[noreturn]] void fail(Case errorCase) { throw GeneralTaskAuthorityError(errorCase); }

bool hasAccountBytes(const std::optional<std::string>& text) {
    return text && !text->empty() && text->size() <= kMaximumAccountBytes;
}

const GeneralTaskResourceHandle* findResource(
    const std::vector<GeneralTaskResourceHandle>& resources, const UUID& id) {
    for (const auto& resource : resources) {
        if (resource.id == id) {
            return &resource;
        }
    }
    return nullptr;
}

bool resourceIsValid(const GeneralTaskResourceHandle& resource,
                     const std::vector<GeneralTaskResourceHandle>& resources) {
    const bool accountKind =
        resource.kind == ResourceKind::connectedAccount || resource.kind == ResourceKind::remoteObject;
    if (accountKind) {
        if (!hasAccountBytes(resource.accountID) || !hasAccountBytes(resource.tenantID)) {
            return false;
        }
    } else if (resource.accountID || resource.tenantID) {
        return false;
    }
    if (resource.kind == ResourceKind::connectedAccount && resource.parentID) {
        return false;
    }
    if (resource.kind == ResourceKind::remoteObject && !resource.parentID) {
        return false;
    }
    if (!resource.parentID) {
        return true;
    }
    if (*resource.parentID == resource.id) {
        return false;
    }
    const GeneralTaskResourceHandle* parent = findResource(resources, *resource.parentID);
    if (parent == nullptr) {
        return false;
    }
    if (resource.kind == ResourceKind::remoteObject) {
        // The parent may come later in the array and not have been checked
        // yet, so its identifiers may be absent.
        return parent->kind == ResourceKind::connectedAccount &&
               text::optionalTextEqual(parent->accountID, resource.accountID) &&
               text::optionalTextEqual(parent->tenantID, resource.tenantID);
    }
    return resource.kind == ResourceKind::selectedFile && parent->kind == ResourceKind::selectedFolder;
}

template <class T>
bool hasRepeats(const std::vector<T>& values) {
    std::unordered_set<T> seen;
    for (const auto& value : values) {
        if (!seen.insert(value).second) {
            return true;
        }
    }
    return false;
}

bool sinkFits(const GeneralTaskDataSink& sink,
              const std::vector<GeneralTaskResourceHandle>& resources) {
    switch (sink.kind) {
    case SinkKind::local:
    case SinkKind::firstPartyModel:
        return !sink.resourceID;
    case SinkKind::publicWeb: {
        if (!sink.resourceID) {
            return false;
        }
        const auto* resource = findResource(resources, *sink.resourceID);
        return resource != nullptr && resource->kind == ResourceKind::publicOrigin;
    }
    case SinkKind::connectedProvider: {
        if (!sink.resourceID) {
            return false;
        }
        const auto* resource = findResource(resources, *sink.resourceID);
        return resource != nullptr && (resource->kind == ResourceKind::connectedAccount ||
                                       resource->kind == ResourceKind::remoteObject);
    }
    }
    return false;
}

bool ruleIsValid(const GeneralTaskAuthorityRule& rule, const GeneralTaskAuthorityManifest& manifest,
                 const std::unordered_set<UUID>& resourceIDs) {
    if (!GeneralTaskAuthorityManifest::isCapabilityID(rule.capabilityID) ||
        rule.capabilityVersion == 0) {
        return false;
    }
    if (rule.operations.empty() || rule.resourceIDs.empty() || rule.allowedSinks.empty() ||
        rule.maximumEffects == 0) {
        return false;
    }
    if (hasRepeats(rule.operations) || hasRepeats(rule.resourceIDs) ||
        hasRepeats(rule.allowedSinks)) {
        return false;
    }
    if (rule.maximumEffects > manifest.budget.maximumEffects) {
        return false;
    }
    for (const auto& id : rule.resourceIDs) {
        if (!resourceIDs.contains(id)) {
            return false;
        }
    }
    return std::all_of(rule.allowedSinks.begin(), rule.allowedSinks.end(),
                       [&](const auto& sink) { return sinkFits(sink, manifest.resources); });
}

constexpr std::pair<ResourceKind, std::string_view> kResourceKindRaw[] = {
    {ResourceKind::selectedFolder, "selectedFolder"},
    {ResourceKind::selectedFile, "selectedFile"},
    {ResourceKind::publicOrigin, "publicOrigin"},
    {ResourceKind::connectedAccount, "connectedAccount"},
    {ResourceKind::remoteObject, "remoteObject"},
    {ResourceKind::browserSession, "browserSession"},
    {ResourceKind::desktopSession, "desktopSession"},
    {ResourceKind::privateResult, "privateResult"},
};
constexpr json::EnumTable<ResourceKind> kResourceKindTable{"GeneralTaskResourceHandle.Kind",
                                                           kResourceKindRaw};

constexpr std::pair<GeneralTaskOperation, std::string_view> kOperationRaw[] = {
    {GeneralTaskOperation::read, "read"},
    {GeneralTaskOperation::compute, "compute"},
    {GeneralTaskOperation::createCandidate, "createCandidate"},
    {GeneralTaskOperation::createPrivateFile, "createPrivateFile"},
    {GeneralTaskOperation::updateConditional, "updateConditional"},
    {GeneralTaskOperation::prepareDraft, "prepareDraft"},
    {GeneralTaskOperation::remoteCreate, "remoteCreate"},
    {GeneralTaskOperation::remoteUpdate, "remoteUpdate"},
    {GeneralTaskOperation::send, "send"},
    {GeneralTaskOperation::publish, "publish"},
    {GeneralTaskOperation::purchase, "purchase"},
    {GeneralTaskOperation::delete_, "delete"},
    {GeneralTaskOperation::guiInput, "guiInput"},
    {GeneralTaskOperation::executeCode, "executeCode"},
};
constexpr json::EnumTable<GeneralTaskOperation> kOperationTable{"GeneralTaskOperation",
                                                                kOperationRaw};

constexpr std::pair<SinkKind, std::string_view> kSinkKindRaw[] = {
    {SinkKind::local, "local"},
    {SinkKind::firstPartyModel, "firstPartyModel"},
    {SinkKind::publicWeb, "publicWeb"},
    {SinkKind::connectedProvider, "connectedProvider"},
};
constexpr json::EnumTable<SinkKind> kSinkKindTable{"GeneralTaskDataSink.Kind", kSinkKindRaw};

/// The order of the canonical form. Every text compared here is ASCII (raw
/// values, upper-case UUID text), so byte order is the intended order, and
/// UUID byte order equals the order of their upper-case texts.
GeneralTaskAuthorityManifest sortedForCanonicalForm(GeneralTaskAuthorityManifest manifest) {
    std::sort(manifest.resources.begin(), manifest.resources.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    for (auto& rule : manifest.rules) {
        std::sort(rule.operations.begin(), rule.operations.end(), [](auto a, auto b) {
            return kOperationTable.toString(a) < kOperationTable.toString(b);
        });
        std::sort(rule.resourceIDs.begin(), rule.resourceIDs.end());
        std::sort(rule.allowedSinks.begin(), rule.allowedSinks.end(),
                  [](const auto& a, const auto& b) {
                      const auto kindA = kSinkKindTable.toString(a.kind);
                      const auto kindB = kSinkKindTable.toString(b.kind);
                      if (kindA != kindB) return kindA < kindB;
                      // An absent identifier counts as the empty text: first.
                      if (!a.resourceID || !b.resourceID) return !a.resourceID && b.resourceID;
                      return *a.resourceID < *b.resourceID;
                  });
    }
    std::sort(manifest.rules.begin(), manifest.rules.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    return manifest;
}

} // namespace

GeneralTaskAuthorityError::GeneralTaskAuthorityError(Case errorCase)
    : CaseError(errorCase, "general task authority rejected: " + std::string(toString(errorCase))) {}

std::string_view toString(GeneralTaskResourceHandle::Kind kind) {
    return kResourceKindTable.toString(kind);
}
std::optional<GeneralTaskResourceHandle::Kind> resourceKindFromString(std::string_view text) {
    return kResourceKindTable.fromString(text);
}
std::string_view toString(GeneralTaskOperation operation) {
    return kOperationTable.toString(operation);
}
std::optional<GeneralTaskOperation> operationFromString(std::string_view text) {
    return kOperationTable.fromString(text);
}
std::string_view toString(GeneralTaskDataSink::Kind kind) { return kSinkKindTable.toString(kind); }
std::optional<GeneralTaskDataSink::Kind> sinkKindFromString(std::string_view text) {
    return kSinkKindTable.fromString(text);
}

bool requiresExactEffectApproval(GeneralTaskOperation operation) {
    switch (operation) {
    case GeneralTaskOperation::send:
    case GeneralTaskOperation::publish:
    case GeneralTaskOperation::purchase:
    case GeneralTaskOperation::delete_:
        return true;
    default:
        return false;
    }
}

bool GeneralTaskResourceHandle::operator==(const GeneralTaskResourceHandle& other) const {
    return id == other.id && kind == other.kind && text::optionalTextEqual(accountID, other.accountID) &&
           text::optionalTextEqual(tenantID, other.tenantID) && parentID == other.parentID;
}

bool GeneralTaskAuthorityRule::operator==(const GeneralTaskAuthorityRule& other) const {
    return id == other.id && text::textEqual(capabilityID, other.capabilityID) &&
           capabilityVersion == other.capabilityVersion && operations == other.operations &&
           resourceIDs == other.resourceIDs && allowedSinks == other.allowedSinks &&
           maximumEffects == other.maximumEffects;
}

bool GeneralTaskAuthorityManifest::operator==(const GeneralTaskAuthorityManifest& other) const {
    return schemaVersion == other.schemaVersion && id == other.id && taskID == other.taskID &&
           runID == other.runID && parentGrantID == other.parentGrantID &&
           policyVersion == other.policyVersion &&
           revocationGeneration == other.revocationGeneration && issuedAt == other.issuedAt &&
           expiresAt == other.expiresAt &&
           text::textEqual(approvedPresentationSHA256, other.approvedPresentationSHA256) &&
           resources == other.resources && rules == other.rules && budget == other.budget;
}

void GeneralTaskAuthorityManifest::validateStructure() const {
    if (schemaVersion != currentSchemaVersion || policyVersion == 0) {
        fail(Case::unsupportedVersion);
    }
    const double issued = issuedAt.timeIntervalSinceReferenceDate();
    const double expires = expiresAt.timeIntervalSinceReferenceDate();
    if (!std::isfinite(issued) || !std::isfinite(expires) || !(issued < expires)) {
        fail(Case::invalidIdentity);
    }
    if (!isSHA256(approvedPresentationSHA256)) {
        fail(Case::invalidPresentation);
    }
    if (budget.maximumActiveSeconds == 0 || budget.maximumEffects == 0 ||
        resources.size() > kMaximumResources || rules.size() > kMaximumRules) {
        fail(Case::invalidBudget);
    }
    std::unordered_set<UUID> resourceIDs;
    for (const auto& resource : resources) {
        if (!resourceIDs.insert(resource.id).second) {
            fail(Case::duplicateIdentity);
        }
    }
    for (const auto& resource : resources) {
        if (!resourceIsValid(resource, resources)) {
            fail(Case::invalidResource);
        }
    }
    if (rules.empty()) {
        fail(Case::invalidRule);
    }
    std::unordered_set<UUID> ruleIDs;
    for (const auto& rule : rules) {
        if (!ruleIDs.insert(rule.id).second) {
            fail(Case::invalidRule);
        }
    }
    for (const auto& rule : rules) {
        if (!ruleIsValid(rule, *this, resourceIDs)) {
            fail(Case::invalidRule);
        }
    }
}

void GeneralTaskAuthorityManifest::validate(Date now) const {
    validateStructure();
    const double instant = now.timeIntervalSinceReferenceDate();
    // Written as negated comparisons so that NaN fails the first one.
    if (!(instant >= issuedAt.timeIntervalSinceReferenceDate())) {
        fail(Case::notYetValid);
    }
    if (!(instant < expiresAt.timeIntervalSinceReferenceDate())) {
        fail(Case::expired);
    }
}

std::string GeneralTaskAuthorityManifest::canonicalData() const {
    validateStructure();
    const nlohmann::json document = sortedForCanonicalForm(*this);
    return json::write(document, json::WriteOptions::canonicalUnescapedSlashes());
}

std::string GeneralTaskAuthorityManifest::canonicalSHA256() const {
    return crypto::hexEncode(crypto::sha256(canonicalData()));
}

bool GeneralTaskAuthorityManifest::isSHA256(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool GeneralTaskAuthorityManifest::isCapabilityID(std::string_view text) {
    return !text.empty() && text.size() <= 80 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
           });
}

// ---------------------------------------------------------------------------
// Plain JSON form

void to_json(nlohmann::json& j, const GeneralTaskResourceHandle::Kind& value) {
    j = json::encodeEnum(value, kResourceKindTable);
}
void from_json(const nlohmann::json& j, GeneralTaskResourceHandle::Kind& value) {
    value = json::decodeEnum(j, kResourceKindTable);
}
void to_json(nlohmann::json& j, const GeneralTaskOperation& value) {
    j = json::encodeEnum(value, kOperationTable);
}
void from_json(const nlohmann::json& j, GeneralTaskOperation& value) {
    value = json::decodeEnum(j, kOperationTable);
}
void to_json(nlohmann::json& j, const GeneralTaskDataSink::Kind& value) {
    j = json::encodeEnum(value, kSinkKindTable);
}
void from_json(const nlohmann::json& j, GeneralTaskDataSink::Kind& value) {
    value = json::decodeEnum(j, kSinkKindTable);
}

void to_json(nlohmann::json& j, const GeneralTaskResourceHandle& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralTaskResourceHandle& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const GeneralTaskDataSink& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralTaskDataSink& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const GeneralTaskAuthorityRule& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralTaskAuthorityRule& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const GeneralTaskBudgetCeiling& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralTaskBudgetCeiling& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const GeneralTaskAuthorityManifest& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralTaskAuthorityManifest& value) { json::decodeFields(j, value); }

} // namespace vesk::kit

std::size_t std::hash<vesk::kit::GeneralTaskResourceHandle>::operator()(
    const vesk::kit::GeneralTaskResourceHandle& value) const {
    // Consistent with equality: strings hash by their canonical form.
    std::size_t h = std::hash<vesk::UUID>{}(value.id);
    const auto mix = [&h](std::size_t part) { h ^= part + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(value.kind));
    mix(vesk::text::textHash(value.accountID));
    mix(vesk::text::textHash(value.tenantID));
    mix(value.parentID ? std::hash<vesk::UUID>{}(*value.parentID) : 0x5bd1e995u);
    return h;
}

std::size_t std::hash<vesk::kit::GeneralTaskDataSink>::operator()(
    const vesk::kit::GeneralTaskDataSink& value) const noexcept {
    std::size_t h = static_cast<std::size_t>(value.kind) * 0x9e3779b97f4a7c15ull;
    if (value.resourceID) {
        h ^= std::hash<vesk::UUID>{}(*value.resourceID) + 1;
    }
    return h;
}
