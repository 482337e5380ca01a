#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::kit {

/// The stored record of a computer-use session as a whole. Times are Unix
/// milliseconds. Written again whenever the session changes; the store
/// replaces the record with the same `id`.
///
/// `status` and `approvalMode` are plain strings: the system writes the
/// values below, but decoding accepts any string.
///
/// JSON: the field names are the keys, in declaration order; absent
/// optionals are left out and read as absent when missing or null; unknown
/// keys are ignored.
struct ActionSessionRecord {
    std::string id;
    /// The conversation thread, once the session is bound to one.
    std::optional<std::string> threadId;
    /// The session's task, as the user asked for it.
    std::optional<std::string> userUtterance;
    /// "observing", "planning", "awaitingApproval", "acting", "verifying",
    /// "completed", "blocked", "stopped" or "failed".
    std::string status;
    /// Computer-use sessions record 2.
    std::optional<std::int64_t> riskTier;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    /// "manual" or "auto_reversible_gui".
    std::string approvalMode;
    /// Progress details, as the text of one JSON object.
    std::optional<std::string> meta;

    bool operator==(const ActionSessionRecord&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto ActionSessionRecord::fields() {
    return json::fieldList(
        json::field("id", &ActionSessionRecord::id),
        json::field("threadId", &ActionSessionRecord::threadId),
        json::field("userUtterance", &ActionSessionRecord::userUtterance),
        json::field("status", &ActionSessionRecord::status),
        json::field("riskTier", &ActionSessionRecord::riskTier),
        json::field("createdAt", &ActionSessionRecord::createdAt),
        json::field("updatedAt", &ActionSessionRecord::updatedAt),
        json::field("approvalMode", &ActionSessionRecord::approvalMode),
        json::field("meta", &ActionSessionRecord::meta));
}

void to_json(nlohmann::json& j, const ActionSessionRecord& record);
void to_json(nlohmann::ordered_json& j, const ActionSessionRecord& record);
void from_json(const nlohmann::json& j, ActionSessionRecord& record);

} // namespace vesk::kit
