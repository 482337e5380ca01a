#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"

namespace vesk::kit {

/// The document kinds an approved task can produce.
enum class ApprovedTaskOutputFormat { pptx, docx };

inline constexpr std::array<ApprovedTaskOutputFormat, 2> kAllApprovedTaskOutputFormats = {
    ApprovedTaskOutputFormat::pptx, ApprovedTaskOutputFormat::docx};

std::string_view toString(ApprovedTaskOutputFormat format);
std::optional<ApprovedTaskOutputFormat> outputFormatFromString(std::string_view text);

/// The file an approved task reads.
struct ApprovedTaskSource {
    std::string id;
    std::string displayName;
    /// SHA-256 of the source content, lower-case hexadecimal.
    std::string sha256;

    bool operator==(const ApprovedTaskSource&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto ApprovedTaskSource::fields() {
    using R = ApprovedTaskSource;
    return json::fieldList(json::field("id", &R::id), json::field("displayName", &R::displayName),
                           json::field("sha256", &R::sha256));
}

/// Where an approved task delivers its documents.
struct ApprovedTaskDestination {
    std::string id;
    std::string displayName;
    /// Opaque file-system bookmark. An absent bookmark and an empty one are
    /// different values and give different manifest digests.
    std::optional<std::vector<std::uint8_t>> bookmarkData;

    bool operator==(const ApprovedTaskDestination&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto ApprovedTaskDestination::fields() {
    using R = ApprovedTaskDestination;
    return json::fieldList(json::field("id", &R::id), json::field("displayName", &R::displayName),
                           json::field("bookmarkData", &R::bookmarkData, json::Base64Coder{}));
}

/// The approved content of one background document task. It checks nothing
/// itself; the runtime validates a plan before storing or approving it.
struct ApprovedTaskPlan {
    std::string id;
    std::string title;
    std::string summary;
    std::vector<std::string> details;
    ApprovedTaskSource source;
    ApprovedTaskDestination destination;
    std::vector<ApprovedTaskOutputFormat> outputFormats;
    /// The producer's request, opaque here.
    std::vector<std::uint8_t> requestData;
    Date createdAt;
    std::int64_t maximumOutputBytes = 0;
    std::int64_t maximumAttempts = 0;
    double maximumActiveSeconds = 0;

    bool operator==(const ApprovedTaskPlan&) const = default;

    /// The canonical manifest that an approval binds: compact JSON with
    /// sorted keys at every level, "/" escaped, the creation time as
    /// (fractional) milliseconds since 1970, bytes as padded Base64, an
    /// absent bookmark left out.
    std::string canonicalManifest() const;

    /// SHA-256 of canonicalManifest() as 64 lower-case hexadecimal digits.
    /// Throws vesk::json::JsonError when the plan cannot be encoded (a
    /// non-finite creation time or active-seconds limit).
    std::string manifestSHA256() const;

    /// The fields in declaration order: the keys of the plain JSON form and
    /// of the canonical manifest.
    static constexpr auto fields();
};

constexpr auto ApprovedTaskPlan::fields() {
    using R = ApprovedTaskPlan;
    return json::fieldList(json::field("id", &R::id), json::field("title", &R::title),
                           json::field("summary", &R::summary), json::field("details", &R::details),
                           json::field("source", &R::source), json::field("destination", &R::destination),
                           json::field("outputFormats", &R::outputFormats),
                           json::field("requestData", &R::requestData, json::Base64Coder{}),
                           json::field("createdAt", &R::createdAt, json::ReferenceSecondsCoder{}),
                           json::field("maximumOutputBytes", &R::maximumOutputBytes),
                           json::field("maximumAttempts", &R::maximumAttempts),
                           json::field("maximumActiveSeconds", &R::maximumActiveSeconds));
}

/// The state of an approved task. Raw values are the case names and are
/// persisted (task events table), so they never change.
enum class ApprovedTaskPhase {
    awaitingApproval,
    queued,
    running,
    validating,
    delivering,
    pausing,
    paused,
    recovering,
    completed,
    stopping,
    cancelled,
    failed,
    needsApproval,
};

inline constexpr std::array<ApprovedTaskPhase, 13> kAllApprovedTaskPhases = {
    ApprovedTaskPhase::awaitingApproval, ApprovedTaskPhase::queued,
    ApprovedTaskPhase::running,          ApprovedTaskPhase::validating,
    ApprovedTaskPhase::delivering,       ApprovedTaskPhase::pausing,
    ApprovedTaskPhase::paused,           ApprovedTaskPhase::recovering,
    ApprovedTaskPhase::completed,        ApprovedTaskPhase::stopping,
    ApprovedTaskPhase::cancelled,        ApprovedTaskPhase::failed,
    ApprovedTaskPhase::needsApproval,
};

std::string_view toString(ApprovedTaskPhase phase);
std::optional<ApprovedTaskPhase> approvedTaskPhaseFromString(std::string_view text);

/// True for `completed`, `cancelled` and `failed`.
bool isTerminal(ApprovedTaskPhase phase);
/// True for `running`, `validating`, `delivering`, `pausing`, `recovering`
/// and `stopping`.
bool isWorking(ApprovedTaskPhase phase);

/// One document a task produced.
struct ApprovedTaskArtifact {
    std::string id;
    std::string displayName;
    ApprovedTaskOutputFormat format = ApprovedTaskOutputFormat::pptx;
    std::string sha256;
    std::int64_t byteCount = 0;
    /// Absolute file URL text ("file:///...").
    std::string location;
    bool isDelivered = false;

    bool operator==(const ApprovedTaskArtifact&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto ApprovedTaskArtifact::fields() {
    using R = ApprovedTaskArtifact;
    return json::fieldList(json::field("id", &R::id), json::field("displayName", &R::displayName),
                           json::field("format", &R::format), json::field("sha256", &R::sha256),
                           json::field("byteCount", &R::byteCount), json::field("location", &R::location),
                           json::field("isDelivered", &R::isDelivered));
}

/// One task as the app sees it.
struct ApprovedTaskSnapshot {
    std::string id;
    ApprovedTaskPlan plan;
    std::uint64_t generation = 0;
    std::int64_t revision = 0;
    ApprovedTaskPhase phase = ApprovedTaskPhase::awaitingApproval;
    /// The delivered documents.
    std::vector<ApprovedTaskArtifact> artifacts;
    std::optional<std::string> errorMessage;
    Date updatedAt;
    bool canRetry = false;
    bool isDismissed = false;

    ApprovedTaskSnapshot() = default;
    /// Stores its arguments, keeping of `artifacts` only those delivered, in
    /// their order. (Decoding does not filter: it holds what was written.)
    ApprovedTaskSnapshot(std::string id, ApprovedTaskPlan plan, std::uint64_t generation,
                         std::int64_t revision, ApprovedTaskPhase phase,
                         std::vector<ApprovedTaskArtifact> artifacts,
                         std::optional<std::string> errorMessage, Date updatedAt, bool canRetry,
                         bool isDismissed);

    bool operator==(const ApprovedTaskSnapshot&) const = default;

    /// The fields in declaration order: the JSON keys. Decoding sets them
    /// directly, so a decoded snapshot keeps its artifacts as written,
    /// undelivered ones included.
    static constexpr auto fields();
};

constexpr auto ApprovedTaskSnapshot::fields() {
    using R = ApprovedTaskSnapshot;
    return json::fieldList(json::field("id", &R::id), json::field("plan", &R::plan),
                           json::field("generation", &R::generation), json::field("revision", &R::revision),
                           json::field("phase", &R::phase), json::field("artifacts", &R::artifacts),
                           json::field("errorMessage", &R::errorMessage),
                           json::field("updatedAt", &R::updatedAt, json::ReferenceSecondsCoder{}),
                           json::field("canRetry", &R::canRetry), json::field("isDismissed", &R::isDismissed));
}

// Plain JSON form (the task database's): keys are the field names, instants
// as seconds since 2001, bytes as Base64; `bookmarkData` and `errorMessage`
// written only when present. Unknown keys are ignored.
void to_json(nlohmann::json& j, const ApprovedTaskOutputFormat& value);
void from_json(const nlohmann::json& j, ApprovedTaskOutputFormat& value);
void to_json(nlohmann::json& j, const ApprovedTaskSource& value);
void from_json(const nlohmann::json& j, ApprovedTaskSource& value);
void to_json(nlohmann::json& j, const ApprovedTaskDestination& value);
void from_json(const nlohmann::json& j, ApprovedTaskDestination& value);
void to_json(nlohmann::json& j, const ApprovedTaskPlan& value);
void from_json(const nlohmann::json& j, ApprovedTaskPlan& value);
void to_json(nlohmann::json& j, const ApprovedTaskPhase& value);
void from_json(const nlohmann::json& j, ApprovedTaskPhase& value);
void to_json(nlohmann::json& j, const ApprovedTaskArtifact& value);
void from_json(const nlohmann::json& j, ApprovedTaskArtifact& value);
void to_json(nlohmann::json& j, const ApprovedTaskSnapshot& value);
void from_json(const nlohmann::json& j, ApprovedTaskSnapshot& value);

} // namespace vesk::kit
