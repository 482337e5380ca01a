#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {

/// A span of the user's work that groups moments. Times are Unix
/// milliseconds; `endedAt` is absent while the session is open.
///
/// JSON: as `Moment`; `apps` is required (an empty array is fine).
struct WorkSession {
    std::string id;
    std::int64_t startedAt = 0;
    std::optional<std::int64_t> endedAt;
    std::optional<std::string> title;
    std::optional<std::string> summary;
    /// Bundle identifiers of the apps used, in the producer's order.
    std::vector<std::string> apps;
    /// Reference to a representative screen frame.
    std::optional<std::string> keyFrame;

    bool operator==(const WorkSession&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto WorkSession::fields() {
    return json::fieldList(
        json::field("id", &WorkSession::id),
        json::field("startedAt", &WorkSession::startedAt),
        json::field("endedAt", &WorkSession::endedAt),
        json::field("title", &WorkSession::title),
        json::field("summary", &WorkSession::summary),
        json::field("apps", &WorkSession::apps),
        json::field("keyFrame", &WorkSession::keyFrame));
}

void to_json(nlohmann::json& j, const WorkSession& session);
void to_json(nlohmann::ordered_json& j, const WorkSession& session);
void from_json(const nlohmann::json& j, WorkSession& session);

} // namespace vesk::kit
