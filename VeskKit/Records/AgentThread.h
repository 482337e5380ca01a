#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::kit {

/// One conversation between the user and the assistant. Times are Unix
/// milliseconds. The thread is open while `closedAt` is absent.
///
/// JSON: the field names are the keys, in declaration order; absent
/// optionals are left out and read as absent when missing or null; unknown
/// keys are ignored.
struct AgentThread {
    std::string id;
    std::int64_t createdAt = 0;
    /// The latest activity; appending a message moves it forward, never back.
    std::int64_t lastActiveAt = 0;
    std::optional<std::string> title;
    std::optional<std::int64_t> closedAt;

    bool isOpen() const { return !closedAt.has_value(); }

    bool operator==(const AgentThread&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto AgentThread::fields() {
    return json::fieldList(
        json::field("id", &AgentThread::id),
        json::field("createdAt", &AgentThread::createdAt),
        json::field("lastActiveAt", &AgentThread::lastActiveAt),
        json::field("title", &AgentThread::title),
        json::field("closedAt", &AgentThread::closedAt));
}

void to_json(nlohmann::json& j, const AgentThread& thread);
void to_json(nlohmann::ordered_json& j, const AgentThread& thread);
void from_json(const nlohmann::json& j, AgentThread& thread);

} // namespace vesk::kit
