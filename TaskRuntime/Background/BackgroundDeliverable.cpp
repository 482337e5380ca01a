#include "TaskRuntime/Background/BackgroundDeliverable.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <algorithm>
#include <utility>

namespace vesk::tasks {

namespace {

using Kind = BackgroundDeliverable::Kind;
using Status = BackgroundDeliverable::Status;
using Validation = BackgroundDeliverable::Validation;

constexpr std::pair<Kind, std::string_view> kKindRaw[] = {
    {Kind::report, "report"}, {Kind::spreadsheet, "spreadsheet"}, {Kind::presentation, "presentation"},
    {Kind::notes, "notes"},   {Kind::word, "word"},
};
constexpr json::EnumTable<Kind> kKindTable{"Kind", kKindRaw};

constexpr std::pair<Status, std::string_view> kStatusRaw[] = {
    {Status::requested, "requested"}, {Status::validated, "validated"}, {Status::intended, "intended"},
    {Status::delivered, "delivered"}, {Status::failed, "failed"},       {Status::uncertain, "uncertain"},
};
constexpr json::EnumTable<Status> kStatusTable{"Status", kStatusRaw};

constexpr std::pair<Validation, std::string_view> kValidationRaw[] = {
    {Validation::structure, "structure"}, {Validation::sourceReferences, "sourceReferences"},
    {Validation::numerical, "numerical"}, {Validation::chart, "chart"},
    {Validation::sharedDataset, "sharedDataset"},
};
constexpr json::EnumTable<Validation> kValidationTable{"Validation", kValidationRaw};

/// A pinned value binds the artifact's: absent pins nothing.
template <class T>
bool agrees(const std::optional<T>& pinned, const std::optional<T>& offered) {
    return !pinned || offered == pinned;
}

} // namespace

std::string_view toString(Kind kind) { return kKindTable.toString(kind); }
std::string_view toString(Status status) { return kStatusTable.toString(status); }
std::string_view toString(Validation validation) { return kValidationTable.toString(validation); }

void to_json(nlohmann::json& j, const Kind& value) { j = json::encodeEnum(value, kKindTable); }
void from_json(const nlohmann::json& j, Kind& value) { value = json::decodeEnum(j, kKindTable); }
void to_json(nlohmann::json& j, const Status& value) { j = json::encodeEnum(value, kStatusTable); }
void from_json(const nlohmann::json& j, Status& value) { value = json::decodeEnum(j, kStatusTable); }
void to_json(nlohmann::json& j, const Validation& value) { j = json::encodeEnum(value, kValidationTable); }
void from_json(const nlohmann::json& j, Validation& value) { value = json::decodeEnum(j, kValidationTable); }

BackgroundDeliverable BackgroundDeliverable::make(const UUID& taskID, Values values) {
    BackgroundDeliverable d;
    d.id = values.id ? std::move(*values.id) : taskID.uuidString() + "-" + std::string(toString(values.kind));
    d.kind = values.kind;
    d.datasetID = std::move(values.datasetID);
    d.validationRequirements = std::move(values.validationRequirements);
    d.status = values.status;
    d.fileName = std::move(values.fileName);
    d.sha256 = std::move(values.sha256);
    d.directoryPath = std::move(values.directoryPath);
    d.directoryIdentity = std::move(values.directoryIdentity);
    d.path = std::move(values.path);
    d.externalID = std::move(values.externalID);
    d.error = std::move(values.error);
    d.openWhenFinished = values.openWhenFinished;
    d.automaticOpenAttempted = values.automaticOpenAttempted;
    d.stageReceipt = std::move(values.stageReceipt);
    d.reconcileOnly = values.reconcileOnly;
    d.title = std::move(values.title);
    d.contentBrief = std::move(values.contentBrief);
    d.datasetIDs = std::move(values.datasetIDs);
    d.language = std::move(values.language);
    d.maximumSlides = values.maximumSlides;
    d.exactSlides = values.exactSlides;
    d.rendererVersion = values.rendererVersion;
    d.requiresChart = values.requiresChart;
    d.reportDeliverableID = std::move(values.reportDeliverableID);
    return d;
}

BackgroundDeliverable BackgroundDeliverable::requested(const UUID& taskID, Slot slot) {
    BackgroundDeliverable d;
    d.id = taskID.uuidString() + "-delivery-" + slot.slotID.uuidString();
    d.kind = slot.kind;
    d.status = Status::requested;
    d.title = std::move(slot.title);
    d.contentBrief = std::move(slot.contentBrief);
    d.datasetIDs = std::move(slot.datasetIDs);
    d.dependsOn = std::move(slot.dependsOn);
    d.validationRequirements = std::move(slot.validationRequirements);
    d.language = std::move(slot.language);
    d.maximumSlides = slot.maximumSlides;
    d.exactSlides = slot.exactSlides;
    d.rendererVersion = slot.rendererVersion;
    d.requiresChart = slot.requiresChart;
    d.reportDeliverableID = std::move(slot.reportDeliverableID);
    d.openWhenFinished = slot.openWhenFinished;
    d.automaticOpenAttempted = false;
    return d;
}

std::vector<std::string> BackgroundDeliverable::referencedDatasetIDs() const {
    if (datasetIDs) return *datasetIDs;
    if (datasetID) return {*datasetID};
    return {};
}

bool BackgroundDeliverable::payloadIsFrozen() const {
    if (kind == Kind::report) return payloadSHA256.has_value();
    return payloadSHA256 || sha256 || stageReceipt || path || externalID || status == Status::intended ||
           status == Status::delivered || status == Status::uncertain;
}

bool BackgroundDeliverable::admits(const BackgroundPreparedArtifact& artifact) const {
    return (!fileName || artifact.fileName == *fileName) && (!sha256 || artifact.sha256 == *sha256) &&
           agrees(directoryPath, artifact.directoryPath) && agrees(directoryIdentity, artifact.directoryIdentity) &&
           agrees(stageReceipt, artifact.stageReceipt) && (reconcileOnly != true || artifact.reconcileOnly);
}

bool BackgroundDeliverable::isFileKind(Kind kind) {
    return std::find(kFileKinds.begin(), kFileKinds.end(), kind) != kFileKinds.end();
}

void to_json(nlohmann::json& j, const BackgroundDeliverable& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundDeliverable& value) { json::decodeFields(j, value); }

} // namespace vesk::tasks
