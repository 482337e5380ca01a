#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

struct Card;

/// Whether a task card is still to be done.
enum class TaskStatus {
    open,      ///< "open"
    completed, ///< "completed"
};

std::string_view toString(TaskStatus status);
/// The status whose raw value is exactly `raw`; nothing for any other string.
std::optional<TaskStatus> taskStatusFromString(std::string_view raw);

void to_json(nlohmann::json& j, TaskStatus status);
void from_json(const nlohmann::json& j, TaskStatus& status);

/// The open or completed state that a task card keeps as JSON in its
/// metadata. The memory database lists, claims and reconciles task cards with
/// it; distillation writes `openDefault()` into new task cards; the automatic
/// completion resolver marks tasks completed with evidence.
///
/// JSON: the field names are the keys; absent optionals are left out and read
/// as absent when missing or null; `status` and `automaticallyCompleted` are
/// required with values of the right type; a status outside the raw values
/// fails; other keys (such as the cloud provenance entry) are ignored.
struct TaskState {
    TaskStatus status = TaskStatus::open;
    /// When the task was completed, Unix milliseconds.
    std::optional<std::int64_t> completedAt;
    /// `id` of the card whose content showed that the task was done.
    std::optional<std::string> completionEvidenceCardId;
    /// Why the task counts as completed. The resolver's reasons begin
    /// "Matched clear completion evidence: ".
    std::optional<std::string> completionReason;
    /// True when the system, not the user, marked the task completed.
    bool automaticallyCompleted = false;

    /// Open, with no completion time, evidence or reason, not automatic.
    static TaskState openDefault() { return {}; }

    /// The state decoded from a card's metadata; the open default when the
    /// text is absent or does not decode. Never fails.
    static TaskState decode(const std::optional<std::string>& metadata);

    /// True exactly when `metadata` is present and decodes as a task state:
    /// how the memory database tells task cards whose metadata the system
    /// manages from task cards with other metadata.
    static bool isManagedMetadata(const std::optional<std::string>& metadata);

    /// The state as compact JSON text; absent when it cannot be written.
    std::optional<std::string> encodedMetadata() const;

    bool operator==(const TaskState&) const = default;

    /// The fields in declaration order, the JSON keys of the metadata entry.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<TaskStatus> kTaskStatusCoder{"TaskStatus", toString, taskStatusFromString};

constexpr auto TaskState::fields() {
    return json::fieldList(
        json::field("status", &TaskState::status, kTaskStatusCoder),
        json::field("completedAt", &TaskState::completedAt),
        json::field("completionEvidenceCardId", &TaskState::completionEvidenceCardId),
        json::field("completionReason", &TaskState::completionReason),
        json::field("automaticallyCompleted", &TaskState::automaticallyCompleted));
}

void to_json(nlohmann::json& j, const TaskState& state);
void to_json(nlohmann::ordered_json& j, const TaskState& state);
void from_json(const nlohmann::json& j, TaskState& state);

/// `TaskState::decode` of the card's metadata: a task card whose metadata is
/// not managed reads as open.
TaskState taskState(const Card& card);

/// Replaces the card's metadata with `state`'s JSON, keeping the cloud
/// provenance recorded there (re-embedded into the new text). Every other
/// entry of the old metadata is dropped. When the state cannot be written,
/// the metadata holds only the re-embedded provenance, or nothing.
void applyTaskState(Card& card, const TaskState& state);

/// The normalised key of a task title, under which the memory database keeps
/// at most one open task per title.
namespace TaskTitleKey {

/// The 26 words a key drops: English, then Norwegian in folded form.
inline constexpr std::array<std::string_view, 26> kConnectiveWords{
    "a",  "an", "the", "to",  "of",  "about", "for", "on", "in", "at", "with", "and",  "or",
    "en", "et", "ei",  "den", "det", "de",    "til", "om", "pa", "med", "av",  "og", "eller",
};

/// Folds case and diacritics in the user's current locale, replaces every
/// character outside the letter, mark and number categories by a space,
/// lower-cases, splits into words and drops connective words (unless that
/// leaves none), joined with single spaces. "Send the report to Anna!" gives
/// "send report anna"; a title of punctuation gives "".
std::string normalize(std::string_view title);

/// As `normalize`, folding under the named locale instead of the current one.
std::string normalize(std::string_view title, std::string_view locale);

} // namespace TaskTitleKey

} // namespace vesk::kit
