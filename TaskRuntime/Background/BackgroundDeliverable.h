#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "TaskRuntime/Background/BackgroundArtifactStage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// One requested output of a background reasoning job: what was asked for,
/// which checks its content must pass, and how far its delivery has come.
/// Lives only inside its job (`BackgroundReasoningJob::deliverables`) and is
/// changed there by the job's owner, under the job's revision check. The
/// record checks nothing and enforces no transitions.
///
/// `id` and `kind` are never changed after construction; every other field
/// may be. JSON: keys are the field names; the six plain fields are always
/// written and required, the others left out when absent (missing or null
/// reads as absent); enumerations as their exact, case-sensitive raw values.
struct BackgroundDeliverable {
    enum class Kind {
        /// The written report, kept as the job's result text.
        report,
        /// A workbook file (XLSX).
        spreadsheet,
        /// A presentation file (PPTX).
        presentation,
        /// A note created in the notes app.
        notes,
        /// A Word document file (DOCX).
        word,
    };

    enum class Status {
        /// Asked for; no validated content yet.
        requested,
        /// Its content passed its checks.
        validated,
        /// Delivery decided and under way; the file or note may exist.
        intended,
        /// Delivered and verified.
        delivered,
        /// Unfinished or undeliverable; `error` says why.
        failed,
        /// Was intended, outcome unknown; never repeated automatically.
        uncertain,
    };

    /// A check the content must pass; the runner and service apply them.
    enum class Validation { structure, sourceReferences, numerical, chart, sharedDataset };

    /// The kinds delivered as files into a directory.
    static constexpr std::array<Kind, 3> kFileKinds = {Kind::spreadsheet, Kind::presentation, Kind::word};

    /// The values of the general initialiser, each set by name.
    struct Values {
        Kind kind = Kind::report;
        std::optional<std::string> datasetID;
        std::vector<Validation> validationRequirements;
        Status status = Status::requested;
        std::optional<std::string> fileName;
        std::optional<std::string> sha256;
        std::optional<std::string> directoryPath;
        std::optional<std::string> directoryIdentity;
        std::optional<std::string> path;
        std::optional<std::string> externalID;
        std::optional<std::string> error;
        bool openWhenFinished = false;
        bool automaticOpenAttempted = false;
        std::optional<BackgroundArtifactStageReceipt> stageReceipt;
        std::optional<bool> reconcileOnly;
        /// Absent: `<task UUID>-<kind>`.
        std::optional<std::string> id;
        std::optional<std::string> title;
        std::optional<std::string> contentBrief;
        std::optional<std::vector<std::string>> datasetIDs;
        std::optional<std::string> language;
        std::optional<std::int64_t> maximumSlides;
        std::optional<std::int64_t> exactSlides;
        std::optional<std::int64_t> rendererVersion;
        std::optional<bool> requiresChart;
        std::optional<std::string> reportDeliverableID;
    };

    /// The values of a newly requested output's slot.
    struct Slot {
        UUID slotID;
        Kind kind = Kind::report;
        std::string title;
        std::string contentBrief;
        std::vector<std::string> datasetIDs;
        std::vector<std::string> dependsOn;
        std::vector<Validation> validationRequirements;
        std::optional<std::string> language;
        std::optional<std::int64_t> maximumSlides;
        std::optional<std::int64_t> exactSlides;
        std::optional<std::int64_t> rendererVersion;
        bool requiresChart = false;
        std::optional<std::string> reportDeliverableID;
        bool openWhenFinished = false;
    };

    std::string id;
    Kind kind = Kind::report;
    /// Legacy single data set reference.
    std::optional<std::string> datasetID;
    std::vector<Validation> validationRequirements;
    Status status = Status::requested;
    /// Bare name of the delivered file; pinned when it becomes `intended`.
    std::optional<std::string> fileName;
    /// SHA-256 of the prepared file's bytes; pinned when it becomes `intended`.
    std::optional<std::string> sha256;
    /// Standardised path of the destination directory; pinned likewise.
    std::optional<std::string> directoryPath;
    /// Identity of that directory when the file was prepared.
    std::optional<std::string> directoryIdentity;
    /// Full path of the delivered file.
    std::optional<std::string> path;
    /// Identifier of a delivered item outside the file system (a note).
    std::optional<std::string> externalID;
    /// Why it failed or why its delivery is uncertain.
    std::optional<std::string> error;
    bool openWhenFinished = false;
    /// The automatic opening is attempted once at most.
    bool automaticOpenAttempted = false;
    /// Deliverables of the same job that must be delivered first.
    std::optional<std::vector<std::string>> dependsOn;
    /// The stage recorded during a commit, cleared on delivery.
    std::optional<BackgroundArtifactStageReceipt> stageReceipt;
    /// A later attempt may only reconcile; absent means false.
    std::optional<bool> reconcileOnly;
    std::optional<std::string> title;
    std::optional<std::string> contentBrief;
    std::optional<std::vector<std::string>> datasetIDs;
    std::optional<std::string> language;
    std::optional<std::int64_t> maximumSlides;
    std::optional<std::int64_t> exactSlides;
    std::optional<std::int64_t> rendererVersion;
    std::optional<bool> requiresChart;
    /// The report whose validated text a notes deliverable carries.
    std::optional<std::string> reportDeliverableID;
    /// The frozen payload's digest (BackgroundDeliverablePayload::sha256).
    std::optional<std::string> payloadSHA256;

    /// The general initialiser: every field from `values`, the id derived as
    /// `<task UUID>-<kind raw value>` when `values.id` is absent;
    /// `dependsOn` and `payloadSHA256` absent.
    static BackgroundDeliverable make(const UUID& taskID, Values values);
    /// A newly requested output: id `<task UUID>-delivery-<slot UUID>`,
    /// status `requested`, `requiresChart` present, `automaticOpenAttempted`
    /// false, every delivery field absent.
    static BackgroundDeliverable requested(const UUID& taskID, Slot slot);

    /// `datasetIDs` when present (even empty); else `[datasetID]` when
    /// present; else empty.
    std::vector<std::string> referencedDatasetIDs() const;
    /// Whether a new result may no longer replace the content. A report:
    /// exactly when `payloadSHA256` is present. Any other kind: when any of
    /// `payloadSHA256`, `sha256`, `stageReceipt`, `path`, `externalID` is
    /// present (an empty text counts), or the status is `intended`,
    /// `delivered` or `uncertain`.
    bool payloadIsFrozen() const;
    /// True exactly when `status` is `delivered`.
    bool isVerified() const { return status == Status::delivered; }
    /// Whether a later attempt's prepared artifact agrees with every pinned
    /// value: file name, digest, directory path and identity, stage receipt
    /// (each when pinned) and, when `reconcileOnly` is true, the attempt is
    /// reconcile-only. The service writes nothing for an artifact refused.
    bool admits(const BackgroundPreparedArtifact& artifact) const;

    static bool isFileKind(Kind kind);

    bool operator==(const BackgroundDeliverable&) const = default;

    static constexpr auto fields();
};

std::string_view toString(BackgroundDeliverable::Kind kind);
std::string_view toString(BackgroundDeliverable::Status status);
std::string_view toString(BackgroundDeliverable::Validation validation);

void to_json(nlohmann::json& j, const BackgroundDeliverable::Kind& value);
void from_json(const nlohmann::json& j, BackgroundDeliverable::Kind& value);
void to_json(nlohmann::json& j, const BackgroundDeliverable::Status& value);
void from_json(const nlohmann::json& j, BackgroundDeliverable::Status& value);
void to_json(nlohmann::json& j, const BackgroundDeliverable::Validation& value);
void from_json(const nlohmann::json& j, BackgroundDeliverable::Validation& value);

constexpr auto BackgroundDeliverable::fields() {
    using R = BackgroundDeliverable;
    return json::fieldList(
        json::field("id", &R::id), json::field("kind", &R::kind), json::field("datasetID", &R::datasetID),
        json::field("validationRequirements", &R::validationRequirements), json::field("status", &R::status),
        json::field("fileName", &R::fileName), json::field("sha256", &R::sha256),
        json::field("directoryPath", &R::directoryPath), json::field("directoryIdentity", &R::directoryIdentity),
        json::field("path", &R::path), json::field("externalID", &R::externalID), json::field("error", &R::error),
        json::field("openWhenFinished", &R::openWhenFinished),
        json::field("automaticOpenAttempted", &R::automaticOpenAttempted), json::field("dependsOn", &R::dependsOn),
        json::field("stageReceipt", &R::stageReceipt), json::field("reconcileOnly", &R::reconcileOnly),
        json::field("title", &R::title), json::field("contentBrief", &R::contentBrief),
        json::field("datasetIDs", &R::datasetIDs), json::field("language", &R::language),
        json::field("maximumSlides", &R::maximumSlides), json::field("exactSlides", &R::exactSlides),
        json::field("rendererVersion", &R::rendererVersion), json::field("requiresChart", &R::requiresChart),
        json::field("reportDeliverableID", &R::reportDeliverableID),
        json::field("payloadSHA256", &R::payloadSHA256));
}

void to_json(nlohmann::json& j, const BackgroundDeliverable& value);
void from_json(const nlohmann::json& j, BackgroundDeliverable& value);

} // namespace vesk::tasks
