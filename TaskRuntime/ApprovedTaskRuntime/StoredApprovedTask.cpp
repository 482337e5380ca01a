#include "TaskRuntime/ApprovedTaskRuntime/StoredApprovedTask.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <array>
#include <cmath>
#include <ctime>

namespace vesk::tasks {

bool StoredApprovedTask::canRetry() const {
    return phase == kit::ApprovedTaskPhase::failed && !requiresReconciliation && deliveryIncomplete != true &&
           attempts < plan.maximumAttempts && activeSeconds < plan.maximumActiveSeconds;
}

kit::ApprovedTaskSnapshot StoredApprovedTask::snapshot() const {
    return kit::ApprovedTaskSnapshot(plan.id, plan, generation, revision, phase, delivered, errorMessage, updatedAt,
                                     canRetry(), dismissed);
}

void to_json(nlohmann::json& j, const StoredApprovedTask::Grant& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, StoredApprovedTask::Grant& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const StoredApprovedTask& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, StoredApprovedTask& value) { json::decodeFields(j, value); }

std::string encodeStoredDocument(const StoredApprovedTask& task) {
    return json::write(json::Value(task), json::WriteOptions::canonical());
}

StoredApprovedTask decodeStoredDocument(std::string_view document) {
    return json::decode<StoredApprovedTask>(json::parse(document));
}

namespace {

/// Seconds since 2001 as ISO 8601 UTC text with whole seconds (rounded
/// down), as the platform's ISO 8601 date encoding writes it.
json::Value isoText(const json::Value& referenceSeconds) {
    const double unixSeconds = json::decodeDouble(referenceSeconds) + Date::kReferenceDateUnixSeconds;
    if (!std::isfinite(unixSeconds)) {
        throw json::JsonError(json::JsonError::Case::invalidValue, "A date cannot be written as ISO 8601 text.");
    }
    const auto whole = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm parts{};
    if (::gmtime_r(&whole, &parts) == nullptr) {
        throw json::JsonError(json::JsonError::Case::invalidValue, "A date is out of the calendar's range.");
    }
    std::array<char, 64> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return json::Value(std::string(text.data(), length));
}

void replaceDate(json::Value& object, const char* key) {
    if (auto it = object.find(key); it != object.end()) *it = isoText(*it);
}

} // namespace

std::string encodeExport(const std::vector<StoredApprovedTask>& tasks) {
    json::Value array = json::Value::array();
    for (const auto& task : tasks) {
        json::Value document(task);
        replaceDate(document["plan"], "createdAt");
        if (auto grant = document.find("grant"); grant != document.end()) {
            replaceDate(*grant, "approvedAt");
            replaceDate(*grant, "expiresAt");
        }
        replaceDate(document, "runStartedAt");
        replaceDate(document, "updatedAt");
        array.push_back(std::move(document));
    }
    return json::write(array, json::WriteOptions::prettySorted());
}

} // namespace vesk::tasks
