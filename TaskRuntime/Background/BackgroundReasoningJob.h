#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"
#include "TaskRuntime/Background/BackgroundDeliverable.h"
#include "TaskRuntime/Background/BackgroundPayloads.h"
#include "TaskRuntime/Background/BackgroundPublicResearch.h"
#include "TaskRuntime/Background/BackgroundRunBudget.h"
#include "TaskRuntime/Background/BackgroundSourceSnapshot.h"
#include "TaskRuntime/General/GeneralTaskPhase.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// The durable record of one background reasoning job, stored whole as one
/// JSON document per `background_reasoning_jobs` row (BackgroundReasoningStore).
/// A plain value: the background reasoning service owns every
/// read-change-save of it; nothing here locks, checks transitions or changes
/// `revision`.
///
/// Jobs written by older versions lack the later fields and are never
/// rewritten on reading; the deliverable views below give every job, old or
/// new, the same shape. `deliverableContractVersion` tells the generations
/// apart: absent (the list is derived from the legacy single-deliverable
/// fields on every read), 1 (the derived list was frozen into
/// `deliverables`) or 2 (a collection job with explicit deliverables,
/// datasets and payloads).
///
/// JSON: keys are the field names; the 15 plain fields always written and
/// required (a missing key, a wrong type, a bad UUID or an unknown phase
/// fails the whole record); optionals left out when absent and read as absent
/// when missing or null; unknown keys ignored and not kept; dates as seconds
/// since 2001; `id` as the upper-case UUID text.
///
/// `id`, `request`, `context`, `cloudPolicyJSON`, `deliverToNotes` and
/// `createdAt` are fixed at creation and never assigned afterwards.
struct BackgroundReasoningJob {
    /// The optional values of a new job (the creating tool's arguments).
    struct Options {
        std::optional<std::string> threadID;
        std::optional<bool> requestedSpreadsheet;
        std::optional<bool> requiresChart;
        std::optional<bool> openWhenFinished;
        std::optional<bool> requestedPresentation;
        std::optional<std::string> presentationLanguage;
        std::optional<std::int64_t> maximumPresentationSlides;
        std::optional<std::int64_t> presentationRendererVersion;
    };

    /// The contract version of collection jobs.
    static constexpr std::int64_t kCollectionContractVersion = 2;
    /// The renderer a projected collection deliverable uses when it names none.
    static constexpr std::int64_t kDefaultPresentationRendererVersion = 3;
    /// Characters of the title a legacy file name keeps.
    static constexpr std::size_t kLegacyFileNameTitleCharacters = 80;

    UUID id;
    std::string title;
    std::string request;
    std::string context;
    /// The cloud-content policy in force at creation, frozen as JSON text.
    std::string cloudPolicyJSON;
    bool deliverToNotes = false;
    Date createdAt;
    Date updatedAt;
    /// The stored row's revision; its writer raises it by one before a save.
    std::uint64_t revision = 1;
    /// The run fence: raised when the work of the current run is withdrawn.
    std::uint64_t generation = 1;
    GeneralTaskPhase phase = GeneralTaskPhase::queued;
    std::string activity = "Queued";
    /// The result text (the report).
    std::optional<std::string> result;
    std::vector<std::string> sourceURLs;
    std::optional<std::string> error;
    bool notesDeliveryStarted = false;
    std::optional<std::string> notesID;
    std::int64_t attempts = 0;
    std::optional<std::string> threadID;
    std::optional<bool> requestedSpreadsheet;
    std::optional<std::string> spreadsheetPath;
    std::optional<bool> spreadsheetDeliveryStarted;
    std::optional<Date> resultReadAt;
    std::optional<std::string> spreadsheetJSON;
    std::optional<bool> requiresChart;
    std::optional<bool> openWhenFinished;
    std::optional<bool> automaticOpenAttempted;
    std::optional<std::string> workNotes;
    std::optional<bool> requestedPresentation;
    std::optional<std::string> presentationJSON;
    std::optional<std::string> presentationPath;
    std::optional<bool> presentationDeliveryStarted;
    std::optional<std::string> presentationLanguage;
    std::optional<std::int64_t> maximumPresentationSlides;
    std::optional<std::int64_t> presentationRendererVersion;
    /// The user's request in the turn that started the job, redacted.
    std::optional<std::string> originatingUserRequest;
    std::optional<std::string> handoffAcknowledgement;
    std::optional<Date> originatingTurnAt;
    std::optional<BackgroundRunBudget> parentRunBudget;
    std::optional<std::vector<BackgroundBudgetUsage>> previousBudgetUsage;
    /// Model dispatches counted against the current budget.
    std::optional<std::int64_t> parentModelDispatchCount;
    /// The current budget's one-time read slice has been taken.
    std::optional<bool> parentReadBudgetReserved;
    std::optional<bool> billingQuestionAlreadyStarted;
    std::optional<std::vector<BackgroundDeliverable>> deliverables;
    /// Legacy: the shared data set.
    std::optional<std::string> datasetJSON;
    std::optional<std::vector<BackgroundSourceSnapshot>> sourceSnapshots;
    std::optional<bool> snapshotOnly;
    std::optional<std::string> billingQuestionID;
    std::optional<std::string> continuationBillingQuestionID;
    std::optional<std::int64_t> deliverableContractVersion;
    std::optional<std::vector<std::string>> allowedPublicSourceURLs;
    std::optional<BackgroundPublicResearchScope> publicResearchScope;
    std::optional<std::vector<BackgroundPublicResearchReceipt>> publicResearchReceipts;
    std::optional<std::string> publicResearchAuthoritySHA256;
    std::optional<std::int64_t> sourceProvenanceVersion;
    std::optional<std::int64_t> fileNamePolicyVersion;
    std::optional<std::vector<BackgroundDatasetRecord>> datasets;
    std::optional<std::vector<BackgroundDeliverablePayload>> deliverablePayloads;
    /// In a projected copy, the deliverable the copy describes.
    std::optional<std::string> activeDeliverableID;

    /// A new job: the given values, `createdAt` = `updatedAt` = `now`,
    /// revision and generation 1, phase `queued`, activity "Queued", no
    /// attempts, every other optional absent.
    static BackgroundReasoningJob make(const UUID& id, std::string title, std::string request, std::string context,
                                       std::string cloudPolicyJSON, bool deliverToNotes, Date now,
                                       Options options = {});

    /// The usage-metering question the job's model calls and web use are
    /// billed to: the continuation's id; else, without a parent budget, the
    /// job's `billingQuestionID` or its upper-case id; else the parent
    /// budget's question (the job's own id not consulted).
    std::string effectiveBillingQuestionID() const;

    // --- Deliverable views. Computed afresh on every call; nothing cached.

    /// `deliverableContractVersion` is 2.
    bool isCollectionContract() const;
    /// `deliverables` when present (an empty list included); otherwise the
    /// list derived from the legacy fields.
    std::vector<BackgroundDeliverable> effectiveDeliverables() const;
    /// The first effective deliverable with exactly that id.
    std::optional<BackgroundDeliverable> deliverable(std::string_view id) const;
    bool wants(BackgroundDeliverable::Kind kind) const;
    /// The legacy data set's id: `<upper-case id>-data-v1`.
    std::string datasetID() const;
    /// A collection job's `datasets` (empty when absent); any other job's one
    /// legacy data set from `datasetJSON` (else `spreadsheetJSON`), or none.
    std::vector<BackgroundDatasetRecord> effectiveDatasets() const;
    std::optional<BackgroundDatasetRecord> dataset(std::string_view id) const;
    /// Some effective deliverable refers to the data set and its payload is
    /// frozen.
    bool datasetIsFrozen(std::string_view datasetID) const;
    /// A collection job's stored payload for the deliverable; any other job's
    /// payload built from the legacy fields by the deliverable's kind.
    std::optional<BackgroundDeliverablePayload> payload(std::string_view deliverableID) const;
    /// Absent for an unknown deliverable; the job unchanged unless it is a
    /// collection job; otherwise a copy whose single-deliverable fields
    /// describe that deliverable.
    std::optional<BackgroundReasoningJob> projecting(std::string_view deliverableID) const;
    /// A file deliverable of that kind has pinned or written its file, or
    /// the legacy delivery of that kind has begun.
    bool filePayloadFrozen(BackgroundDeliverable::Kind kind) const;
    bool hasFrozenFilePayload() const;
    bool reportPayloadFrozen() const;
    /// Some deliverable is effective and every one is delivered.
    bool allDeliverablesVerified() const;

    // --- Changes to deliverables, on this value only; the caller saves.

    /// Replaces the payload with the same id, or appends it.
    void setPayload(BackgroundDeliverablePayload payload);
    /// Stores the effective list when `deliverables` is absent; sets contract
    /// version 1 when none is set.
    void freezeDeliverables();
    /// On a collection job: nothing at all. Otherwise freezes, then changes
    /// the first deliverable of that kind, if any.
    void updateDeliverable(BackgroundDeliverable::Kind kind, const std::function<void(BackgroundDeliverable&)>& change);
    /// Freezes (on every contract), then changes the first deliverable with
    /// that id, if any.
    void updateDeliverable(std::string_view id, const std::function<void(BackgroundDeliverable&)>& change);

    bool operator==(const BackgroundReasoningJob&) const = default;
    static constexpr auto fields();

private:
    std::string idText() const { return id.uuidString(); }
    std::vector<BackgroundDeliverable> legacyDeliverables() const;
    std::string legacyFileName(BackgroundDeliverable::Kind kind) const;
};

constexpr auto BackgroundReasoningJob::fields() {
    using R = BackgroundReasoningJob;
    using json::field;
    constexpr json::ReferenceSecondsCoder date{};
    return json::fieldList(
        field("id", &R::id), field("title", &R::title), field("request", &R::request),
        field("context", &R::context), field("cloudPolicyJSON", &R::cloudPolicyJSON),
        field("deliverToNotes", &R::deliverToNotes), field("createdAt", &R::createdAt, date),
        field("updatedAt", &R::updatedAt, date), field("revision", &R::revision),
        field("generation", &R::generation), field("phase", &R::phase), field("activity", &R::activity),
        field("result", &R::result), field("sourceURLs", &R::sourceURLs), field("error", &R::error),
        field("notesDeliveryStarted", &R::notesDeliveryStarted), field("notesID", &R::notesID),
        field("attempts", &R::attempts), field("threadID", &R::threadID),
        field("requestedSpreadsheet", &R::requestedSpreadsheet), field("spreadsheetPath", &R::spreadsheetPath),
        field("spreadsheetDeliveryStarted", &R::spreadsheetDeliveryStarted),
        field("resultReadAt", &R::resultReadAt, date), field("spreadsheetJSON", &R::spreadsheetJSON),
        field("requiresChart", &R::requiresChart), field("openWhenFinished", &R::openWhenFinished),
        field("automaticOpenAttempted", &R::automaticOpenAttempted), field("workNotes", &R::workNotes),
        field("requestedPresentation", &R::requestedPresentation), field("presentationJSON", &R::presentationJSON),
        field("presentationPath", &R::presentationPath),
        field("presentationDeliveryStarted", &R::presentationDeliveryStarted),
        field("presentationLanguage", &R::presentationLanguage),
        field("maximumPresentationSlides", &R::maximumPresentationSlides),
        field("presentationRendererVersion", &R::presentationRendererVersion),
        field("originatingUserRequest", &R::originatingUserRequest),
        field("handoffAcknowledgement", &R::handoffAcknowledgement),
        field("originatingTurnAt", &R::originatingTurnAt, date), field("parentRunBudget", &R::parentRunBudget),
        field("previousBudgetUsage", &R::previousBudgetUsage),
        field("parentModelDispatchCount", &R::parentModelDispatchCount),
        field("parentReadBudgetReserved", &R::parentReadBudgetReserved),
        field("billingQuestionAlreadyStarted", &R::billingQuestionAlreadyStarted),
        field("deliverables", &R::deliverables), field("datasetJSON", &R::datasetJSON),
        field("sourceSnapshots", &R::sourceSnapshots), field("snapshotOnly", &R::snapshotOnly),
        field("billingQuestionID", &R::billingQuestionID),
        field("continuationBillingQuestionID", &R::continuationBillingQuestionID),
        field("deliverableContractVersion", &R::deliverableContractVersion),
        field("allowedPublicSourceURLs", &R::allowedPublicSourceURLs),
        field("publicResearchScope", &R::publicResearchScope),
        field("publicResearchReceipts", &R::publicResearchReceipts),
        field("publicResearchAuthoritySHA256", &R::publicResearchAuthoritySHA256),
        field("sourceProvenanceVersion", &R::sourceProvenanceVersion),
        field("fileNamePolicyVersion", &R::fileNamePolicyVersion), field("datasets", &R::datasets),
        field("deliverablePayloads", &R::deliverablePayloads), field("activeDeliverableID", &R::activeDeliverableID));
}

void to_json(nlohmann::json& j, const BackgroundReasoningJob& value);
void from_json(const nlohmann::json& j, BackgroundReasoningJob& value);

/// The stored payload: compact JSON, keys sorted, "/" written as "\/".
std::string encodeBackgroundJob(const BackgroundReasoningJob& job);
/// The job of a stored payload; JsonError when it does not decode.
BackgroundReasoningJob decodeBackgroundJob(std::string_view payload);

} // namespace vesk::tasks
