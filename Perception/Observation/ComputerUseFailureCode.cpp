#include "Perception/Observation/ComputerUseFailureCode.h"

#include "Base/Json/Enum.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace vesk::perception {

namespace {

using Failure = kit::TaskAttemptResult::Failure;

struct CategoryRow {
    std::optional<Failure> category;
    std::vector<std::string_view> codes;
};

// The fixed rows; the last one holds the codes without a category of their
// own (treated as when no code is given).
const std::vector<CategoryRow>& fixedRows() {
    static const std::vector<CategoryRow> rows = {
        {Failure::targetRejected,
         {"destination_process_changed", "destination_window_changed", "destination_url_changed",
          "destination_tab_changed", "navigation_transition_unproven", "foreground_changed"}},
        {Failure::targetUnavailable,
         {"target_unavailable", "field_evidence_unavailable", "field_target_unmatched", "source_identity_unavailable",
          "destination_observation_unavailable", "observation_unavailable"}},
        {Failure::targetChanged,
         {"target_reference_stale", "target_reference_changed", "observation_expired", "source_frame_changed",
          "field_value_changed", "field_focus_changed", "field_selection_changed", "document_target_changed"}},
        {Failure::permissionRequired,
         {"accessibility_missing", "browser_automation_missing", "browser_automation_required",
          "provider_access_required"}},
        {Failure::privacyDenied,
         {"blacklisted_app", "blacklisted_url", "incognito", "private_mode", "paused", "source_privacy_changed",
          "cloud_policy_changed", "secure_input", "screen_locked", "parent_source_revoked"}},
        {Failure::invalidInput,
         {"field_target_ambiguous", "target_app_mismatch", "provider_refused", "planner_invalid_response",
          "planner_output_truncated"}},
        {Failure::unsupportedCapability, {"readback_requires_continuation"}},
        {Failure::providerUnavailable, {"provider_unavailable"}},
        {Failure::budgetExhausted, {"work_limit_reached", "step_limit_reached"}},
        {Failure::verificationUnavailable,
         {"completion_unverified", "tab_arrangement_unverified", "media_playback_unverified"}},
        {std::nullopt,
         {"cancelled", "session_replaced", "lease_revoked", "parent_goal_revoked", "requested_browser_mismatch",
          "field_focus_unavailable", "planner_blocked"}},
    };
    return rows;
}

constexpr std::array<std::string_view, 7> kChangedSourceCodes = {
    "browser_identity_changed", "source_identity_changed", "source_tab_changed", "source_url_changed",
    "source_window_changed", "source_process_changed", "source_app_changed"};
constexpr std::array<std::string_view, 2> kUnconfirmedBrowserCodes = {"browser_identity_unavailable",
                                                                      "browser_url_unavailable"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& codes, std::string_view code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr std::pair<TaskActionEffect, std::string_view> kEffectRaw[] = {
    {TaskActionEffect::sentUnconfirmed, "sentUnconfirmed"},
    {TaskActionEffect::verified, "verified"},
    {TaskActionEffect::alreadySatisfied, "alreadySatisfied"},
};
constexpr json::EnumTable<TaskActionEffect> kEffectTable{kTaskActionEffectCoder.typeName, kEffectRaw};

} // namespace

const std::unordered_set<std::string>& ComputerUseFailureCode::allowed() {
    static const std::unordered_set<std::string> codes = [] {
        std::unordered_set<std::string> set;
        set.reserve(62);
        for (const CategoryRow& row : fixedRows()) {
            for (std::string_view code : row.codes) set.emplace(code);
        }
        for (std::string_view code : kChangedSourceCodes) set.emplace(code);
        for (std::string_view code : kUnconfirmedBrowserCodes) set.emplace(code);
        return set;
    }();
    return codes;
}

bool ComputerUseFailureCode::isAllowed(std::string_view code) { return allowed().contains(std::string(code)); }

std::optional<std::string> ComputerUseFailureCode::retained(const std::optional<std::string>& code) {
    if (!code || !allowed().contains(*code)) return std::nullopt;
    return code;
}

std::optional<Failure> ComputerUseFailureCode::fixedCategory(std::string_view code) {
    for (const CategoryRow& row : fixedRows()) {
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end()) return row.category;
    }
    return std::nullopt;
}

bool ComputerUseFailureCode::isChangedSourceCode(std::string_view code) { return listed(kChangedSourceCodes, code); }

bool ComputerUseFailureCode::isUnconfirmedBrowserCode(std::string_view code) {
    return listed(kUnconfirmedBrowserCodes, code);
}

std::string_view toString(TaskActionEffect value) { return kEffectTable.toString(value); }
std::optional<TaskActionEffect> taskActionEffectFromString(std::string_view raw) {
    return kEffectTable.fromString(raw);
}

} // namespace vesk::perception
