// The deliverable views of BackgroundReasoningJob: one uniform shape
// (deliverables, data sets, one payload per deliverable) over the three
// generations of delivery contract, and the changes made through it.

#include "TaskRuntime/Background/BackgroundReasoningJob.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

namespace vesk::tasks {

namespace {

using Deliverable = BackgroundDeliverable;
using Kind = Deliverable::Kind;
using Status = Deliverable::Status;
using Validation = Deliverable::Validation;

bool isTrue(const std::optional<bool>& flag) { return flag == true; }

/// The last component of a path, trailing separators ignored ("/" stays "/").
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return std::string(path);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

/// A letter (Alphabetic) or a number (any numeric type), judged by the
/// character's first scalar, so an accented letter in any script stays.
bool isLetterOrNumber(std::string_view character) {
    const auto first = static_cast<UChar32>(text::decodeScalar(character, 0).scalar);
    return u_hasBinaryProperty(first, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

/// The status of a legacy file deliverable.
Status legacyFileStatus(const std::optional<std::string>& path, const std::optional<bool>& deliveryStarted) {
    if (path) return Status::delivered;
    return isTrue(deliveryStarted) ? Status::uncertain : Status::requested;
}

bool pinsOrWroteFile(const Deliverable& d) {
    return d.sha256 || d.stageReceipt || d.path || d.status == Status::intended || d.status == Status::delivered ||
           d.status == Status::uncertain;
}

} // namespace

std::string BackgroundReasoningJob::legacyFileName(Kind kind) const {
    std::string name;
    std::size_t kept = 0;
    text::forEachCharacter(title, [&](std::string_view character) {
        if (kept == kLegacyFileNameTitleCharacters) return false;
        const bool keeps = character == " " || character == "-" || isLetterOrNumber(character);
        name += keeps ? text::validUTF8(character) : std::string("_");
        ++kept;
        return true;
    });
    return name + " - " + idText() + "." + (kind == Kind::spreadsheet ? "xlsx" : "pptx");
}

std::vector<BackgroundDeliverable> BackgroundReasoningJob::legacyDeliverables() const {
    std::vector<Deliverable> list;
    const std::string stem = idText() + "-";

    Deliverable report;
    report.id = stem + "report";
    report.kind = Kind::report;
    report.validationRequirements = {Validation::structure};
    const bool deliveryBegan = phase == GeneralTaskPhase::completed || phase == GeneralTaskPhase::partiallyCompleted ||
                               notesDeliveryStarted || isTrue(spreadsheetDeliveryStarted) ||
                               isTrue(presentationDeliveryStarted);
    report.status = result && !result->empty() && deliveryBegan ? Status::delivered : Status::requested;
    list.push_back(std::move(report));

    auto fileDeliverable = [&](Kind kind, const std::optional<std::string>& path,
                               const std::optional<bool>& deliveryStarted) {
        Deliverable d;
        d.id = stem + std::string(toString(kind));
        d.kind = kind;
        d.path = path;
        d.status = legacyFileStatus(path, deliveryStarted);
        if (path) {
            d.fileName = lastPathComponent(*path);
        } else if (isTrue(deliveryStarted)) {
            d.fileName = legacyFileName(kind);
            d.reconcileOnly = true;
        }
        d.automaticOpenAttempted = isTrue(automaticOpenAttempted);
        return d;
    };

    if (isTrue(requestedSpreadsheet) || spreadsheetPath) {
        Deliverable d = fileDeliverable(Kind::spreadsheet, spreadsheetPath, spreadsheetDeliveryStarted);
        d.datasetID = datasetID();
        d.validationRequirements = {Validation::structure, Validation::sourceReferences, Validation::numerical};
        if (isTrue(requiresChart)) d.validationRequirements.push_back(Validation::chart);
        d.openWhenFinished = isTrue(openWhenFinished);
        list.push_back(std::move(d));
    }
    if (isTrue(requestedPresentation) || presentationPath) {
        Deliverable d = fileDeliverable(Kind::presentation, presentationPath, presentationDeliveryStarted);
        if (isTrue(requestedSpreadsheet) || isTrue(requiresChart)) d.datasetID = datasetID();
        d.validationRequirements = {Validation::structure, Validation::sourceReferences};
        if (isTrue(requestedSpreadsheet)) d.validationRequirements.push_back(Validation::sharedDataset);
        if (isTrue(requiresChart)) {
            d.validationRequirements.push_back(Validation::numerical);
            d.validationRequirements.push_back(Validation::chart);
        }
        // With a spreadsheet also wanted, only the spreadsheet opens.
        d.openWhenFinished = isTrue(openWhenFinished) && !isTrue(requestedSpreadsheet);
        list.push_back(std::move(d));
    }
    if (deliverToNotes) {
        Deliverable d;
        d.id = stem + "notes";
        d.kind = Kind::notes;
        d.validationRequirements = {Validation::structure};
        d.externalID = notesID;
        d.status = notesID ? Status::delivered : notesDeliveryStarted ? Status::uncertain : Status::requested;
        list.push_back(std::move(d));
    }
    return list;
}

bool BackgroundReasoningJob::isCollectionContract() const {
    return deliverableContractVersion == kCollectionContractVersion;
}

std::vector<BackgroundDeliverable> BackgroundReasoningJob::effectiveDeliverables() const {
    return deliverables ? *deliverables : legacyDeliverables();
}

std::optional<BackgroundDeliverable> BackgroundReasoningJob::deliverable(std::string_view id) const {
    for (auto& d : effectiveDeliverables()) {
        if (d.id == id) return std::move(d);
    }
    return std::nullopt;
}

bool BackgroundReasoningJob::wants(Kind kind) const {
    const auto list = effectiveDeliverables();
    return std::any_of(list.begin(), list.end(), [&](const Deliverable& d) { return d.kind == kind; });
}

std::string BackgroundReasoningJob::datasetID() const { return idText() + "-data-v1"; }

std::vector<BackgroundDatasetRecord> BackgroundReasoningJob::effectiveDatasets() const {
    if (isCollectionContract()) return datasets ? *datasets : std::vector<BackgroundDatasetRecord>{};
    const auto& content = datasetJSON ? datasetJSON : spreadsheetJSON;
    if (!content) return {};
    return {BackgroundDatasetRecord{datasetID(), title, *content, std::nullopt}};
}

std::optional<BackgroundDatasetRecord> BackgroundReasoningJob::dataset(std::string_view id) const {
    for (auto& record : effectiveDatasets()) {
        if (record.id == id) return std::move(record);
    }
    return std::nullopt;
}

bool BackgroundReasoningJob::datasetIsFrozen(std::string_view id) const {
    const auto list = effectiveDeliverables();
    return std::any_of(list.begin(), list.end(), [&](const Deliverable& d) {
        const auto referenced = d.referencedDatasetIDs();
        return d.payloadIsFrozen() && std::find(referenced.begin(), referenced.end(), id) != referenced.end();
    });
}

std::optional<BackgroundDeliverablePayload> BackgroundReasoningJob::payload(std::string_view deliverableID) const {
    if (isCollectionContract()) {
        if (!deliverablePayloads) return std::nullopt;
        for (const auto& stored : *deliverablePayloads) {
            if (stored.id == deliverableID) return stored;
        }
        return std::nullopt;
    }
    const auto found = deliverable(deliverableID);
    if (!found) return std::nullopt;
    std::optional<std::string> content;
    switch (found->kind) {
    case Kind::report:
    case Kind::notes:
        if (result) content = BackgroundTextPayload{*result}.encoded();
        break;
    case Kind::spreadsheet:
        content = spreadsheetJSON ? spreadsheetJSON : datasetJSON;
        break;
    case Kind::presentation:
        content = presentationJSON;
        break;
    case Kind::word:
        break;
    }
    if (!content) return std::nullopt;
    return BackgroundDeliverablePayload{std::string(deliverableID), std::move(*content)};
}

std::optional<BackgroundReasoningJob> BackgroundReasoningJob::projecting(std::string_view deliverableID) const {
    const auto found = deliverable(deliverableID);
    if (!found) return std::nullopt;
    if (!isCollectionContract()) return *this;

    BackgroundReasoningJob copy = *this;
    const Deliverable& d = *found;
    const bool isSpreadsheet = d.kind == Kind::spreadsheet;
    const bool isPresentation = d.kind == Kind::presentation;
    auto payloadJSON = [&]() -> std::optional<std::string> {
        if (auto stored = payload(deliverableID)) return std::move(stored->json);
        return std::nullopt;
    };
    copy.activeDeliverableID = std::string(deliverableID);
    copy.title = d.title ? *d.title : title;
    copy.spreadsheetJSON = isSpreadsheet ? payloadJSON() : std::nullopt;
    copy.presentationJSON = isPresentation ? payloadJSON() : std::nullopt;
    copy.datasetJSON = std::nullopt;
    if (const auto referenced = d.referencedDatasetIDs(); referenced.size() == 1) {
        if (auto record = dataset(referenced.front())) copy.datasetJSON = std::move(record->canonicalJSON);
    }
    const auto& checks = d.validationRequirements;
    copy.requiresChart =
        isTrue(d.requiresChart) || std::find(checks.begin(), checks.end(), Validation::chart) != checks.end();
    copy.maximumPresentationSlides = d.maximumSlides;
    copy.presentationLanguage = d.language;
    copy.presentationRendererVersion = d.rendererVersion ? *d.rendererVersion : kDefaultPresentationRendererVersion;
    copy.spreadsheetPath = isSpreadsheet ? d.path : std::nullopt;
    copy.presentationPath = isPresentation ? d.path : std::nullopt;
    copy.requestedSpreadsheet = isSpreadsheet;
    copy.requestedPresentation = isPresentation;
    return copy;
}

bool BackgroundReasoningJob::filePayloadFrozen(Kind kind) const {
    if (!Deliverable::isFileKind(kind)) return false;
    const auto list = effectiveDeliverables();
    if (std::any_of(list.begin(), list.end(),
                    [&](const Deliverable& d) { return d.kind == kind && pinsOrWroteFile(d); })) {
        return true;
    }
    if (kind == Kind::presentation) return isTrue(presentationDeliveryStarted);
    if (kind == Kind::spreadsheet) return isTrue(spreadsheetDeliveryStarted);
    return false;
}

bool BackgroundReasoningJob::hasFrozenFilePayload() const {
    return std::any_of(Deliverable::kFileKinds.begin(), Deliverable::kFileKinds.end(),
                       [&](Kind kind) { return filePayloadFrozen(kind); });
}

bool BackgroundReasoningJob::reportPayloadFrozen() const {
    return hasFrozenFilePayload() || notesDeliveryStarted || notesID.has_value();
}

bool BackgroundReasoningJob::allDeliverablesVerified() const {
    const auto list = effectiveDeliverables();
    return !list.empty() && std::all_of(list.begin(), list.end(), [](const Deliverable& d) { return d.isVerified(); });
}

void BackgroundReasoningJob::setPayload(BackgroundDeliverablePayload payload) {
    auto list = deliverablePayloads ? std::move(*deliverablePayloads) : std::vector<BackgroundDeliverablePayload>{};
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const BackgroundDeliverablePayload& p) { return p.id == payload.id; });
    if (same != list.end()) {
        *same = std::move(payload);
    } else {
        list.push_back(std::move(payload));
    }
    deliverablePayloads = std::move(list);
}

void BackgroundReasoningJob::freezeDeliverables() {
    if (!deliverables) deliverables = effectiveDeliverables();
    if (!deliverableContractVersion) deliverableContractVersion = 1;
}

void BackgroundReasoningJob::updateDeliverable(Kind kind, const std::function<void(BackgroundDeliverable&)>& change) {
    if (isCollectionContract()) return;
    freezeDeliverables();
    const auto found = std::find_if(deliverables->begin(), deliverables->end(),
                                    [&](const Deliverable& d) { return d.kind == kind; });
    if (found != deliverables->end()) change(*found);
}

void BackgroundReasoningJob::updateDeliverable(std::string_view id,
                                               const std::function<void(BackgroundDeliverable&)>& change) {
    freezeDeliverables();
    const auto found =
        std::find_if(deliverables->begin(), deliverables->end(), [&](const Deliverable& d) { return d.id == id; });
    if (found != deliverables->end()) change(*found);
}

} // namespace vesk::tasks
