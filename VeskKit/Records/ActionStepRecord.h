#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The stored record of one planned action of a computer-use session. Times
/// are Unix milliseconds. Written when the step is requested, refused or
/// carried out, and again as it moves on.
///
/// `kind`, `decision` and `status` are plain strings: the system writes the
/// values below, but decoding accepts any string.
///
/// JSON: the field names are the keys, in declaration order; absent
/// optionals are left out and read as absent when missing or null; unknown
/// keys are ignored.
struct ActionStepRecord {
    /// Characters of an action's text that a preview keeps.
    static constexpr std::size_t kTextPreviewLimit = 200;

    std::string id;
    std::string sessionId;
    /// The step's number within its session.
    std::int64_t seq = 0;
    /// The raw value of the action's kind, for example "typeText".
    std::string kind;
    /// The targeted interface element, as the text of one JSON object.
    std::optional<std::string> target;
    /// See textPreview().
    std::optional<std::string> textPreview;
    /// Why the step was planned.
    std::optional<std::string> reason;
    /// "allow", "ask" or "deny".
    std::string decision;
    /// "requested", "blocked", or the action outcome's status: "executed",
    /// "sent", "denied", "failed", "blocked" or "expired".
    std::string status;
    std::int64_t requestedAt = 0;
    std::optional<std::int64_t> approvedAt;
    std::optional<std::int64_t> executedAt;
    /// The outcome and its verification, as the text of one JSON object.
    std::optional<std::string> outcome;
    /// A related audit entry; the computer-use controller leaves it absent.
    std::optional<std::string> auditLogId;

    /// The preview of an action's text: every line feed turned into a space;
    /// when longer than kTextPreviewLimit characters (grapheme clusters), its
    /// first kTextPreviewLimit characters followed by "…" (U+2026).
    static std::string makeTextPreview(std::string_view text);

    bool operator==(const ActionStepRecord&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto ActionStepRecord::fields() {
    return json::fieldList(
        json::field("id", &ActionStepRecord::id),
        json::field("sessionId", &ActionStepRecord::sessionId),
        json::field("seq", &ActionStepRecord::seq),
        json::field("kind", &ActionStepRecord::kind),
        json::field("target", &ActionStepRecord::target),
        json::field("textPreview", &ActionStepRecord::textPreview),
        json::field("reason", &ActionStepRecord::reason),
        json::field("decision", &ActionStepRecord::decision),
        json::field("status", &ActionStepRecord::status),
        json::field("requestedAt", &ActionStepRecord::requestedAt),
        json::field("approvedAt", &ActionStepRecord::approvedAt),
        json::field("executedAt", &ActionStepRecord::executedAt),
        json::field("outcome", &ActionStepRecord::outcome),
        json::field("auditLogId", &ActionStepRecord::auditLogId));
}

void to_json(nlohmann::json& j, const ActionStepRecord& record);
void to_json(nlohmann::ordered_json& j, const ActionStepRecord& record);
void from_json(const nlohmann::json& j, ActionStepRecord& record);

} // namespace vesk::kit
