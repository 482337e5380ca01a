#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::kit {

/// The stored record of one observation of the screen made during a
/// computer-use session. `capturedAt` is Unix milliseconds.
///
/// `phase` is a plain string: the system writes "planning", "verification",
/// "requested", "auto_approved" or "blocked", but decoding accepts any string.
///
/// JSON: the field names are the keys, in declaration order; absent
/// optionals are left out and read as absent when missing or null; unknown
/// keys are ignored.
struct ActionObservationRecord {
    std::string id;
    std::string sessionId;
    /// The step the observation belongs to; absent for one made while
    /// planning, before there is a step.
    std::optional<std::string> stepId;
    /// The order of the observation within its session.
    std::int64_t seq = 0;
    std::string phase;
    std::int64_t capturedAt = 0;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    /// The complete observation as JSON, with sorted keys and ISO 8601 dates.
    std::string observationJson;
    /// The observation as the planner's prompt shows it.
    std::optional<std::string> promptPreview;

    bool operator==(const ActionObservationRecord&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto ActionObservationRecord::fields() {
    return json::fieldList(
        json::field("id", &ActionObservationRecord::id),
        json::field("sessionId", &ActionObservationRecord::sessionId),
        json::field("stepId", &ActionObservationRecord::stepId),
        json::field("seq", &ActionObservationRecord::seq),
        json::field("phase", &ActionObservationRecord::phase),
        json::field("capturedAt", &ActionObservationRecord::capturedAt),
        json::field("appBundleId", &ActionObservationRecord::appBundleId),
        json::field("appName", &ActionObservationRecord::appName),
        json::field("windowTitle", &ActionObservationRecord::windowTitle),
        json::field("observationJson", &ActionObservationRecord::observationJson),
        json::field("promptPreview", &ActionObservationRecord::promptPreview));
}

void to_json(nlohmann::json& j, const ActionObservationRecord& record);
void to_json(nlohmann::ordered_json& j, const ActionObservationRecord& record);
void from_json(const nlohmann::json& j, ActionObservationRecord& record);

} // namespace vesk::kit
