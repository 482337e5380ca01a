#pragma once

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::kit {

/// One entry of the audit log: something that left the machine or acted on
/// it. `ts` is Unix milliseconds. Entries are appended and listed, never
/// changed.
///
/// An entry made without an identifier (the default constructor, or the
/// constructor that starts at `ts`) carries a fresh time-ordered identifier
/// for the current time, so every such entry gets a new one.
///
/// JSON: the field names are the keys, in declaration order; `model` and
/// `detail` are left out when absent and read as absent when missing or null;
/// `dataCategories` is written in every case (also empty) and required when
/// reading; unknown keys are ignored.
struct AuditLogEntry {
    AuditLogEntry() = default;
    AuditLogEntry(std::string id, std::int64_t ts, std::string event, std::optional<std::string> model,
                  std::vector<std::string> dataCategories, std::optional<std::string> detail)
        : id(std::move(id)),
          ts(ts),
          event(std::move(event)),
          model(std::move(model)),
          dataCategories(std::move(dataCategories)),
          detail(std::move(detail)) {}
    /// An entry with a fresh identifier.
    AuditLogEntry(std::int64_t ts, std::string event, std::optional<std::string> model = std::nullopt,
                  std::vector<std::string> dataCategories = {}, std::optional<std::string> detail = std::nullopt)
        : AuditLogEntry(UUIDv7::generate(), ts, std::move(event), std::move(model), std::move(dataCategories),
                        std::move(detail)) {}

    std::string id = UUIDv7::generate();
    std::int64_t ts = 0;
    /// What happened, as a snake_case machine code naming the area first
    /// ("cloud_call", "tool_exec", "delete_range" ...).
    std::string event;
    /// The model or service called, for events that call one.
    std::optional<std::string> model;
    /// The categories of the user's data the event concerns, in the writer's
    /// order (for model calls: the sorted names of the redacted categories).
    std::vector<std::string> dataCategories;
    /// The particulars, as the text of one compact JSON object.
    std::optional<std::string> detail;

    bool operator==(const AuditLogEntry&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto AuditLogEntry::fields() {
    return json::fieldList(
        json::field("id", &AuditLogEntry::id),
        json::field("ts", &AuditLogEntry::ts),
        json::field("event", &AuditLogEntry::event),
        json::field("model", &AuditLogEntry::model),
        json::field("dataCategories", &AuditLogEntry::dataCategories),
        json::field("detail", &AuditLogEntry::detail));
}

void to_json(nlohmann::json& j, const AuditLogEntry& entry);
void to_json(nlohmann::ordered_json& j, const AuditLogEntry& entry);
void from_json(const nlohmann::json& j, AuditLogEntry& entry);

} // namespace vesk::kit
