#pragma once

#include <compare>
#include <optional>
#include <string_view>

namespace vesk::agent {

/// The risk class of a tool; ordered by raw value. The registry runs `read`
/// and `createInternal` tools freely, `modifyExternal` tools only with a
/// fresh user gesture, and never runs `irreversible` ones.
enum class RiskTier : int {
    read = 0,           ///< reads only
    createInternal = 1, ///< creates or changes data inside the system
    modifyExternal = 2, ///< acts outside the system
    irreversible = 3,   ///< cannot be undone
};

/// The tier of raw value `raw`; nothing outside 0 to 3.
constexpr std::optional<RiskTier> riskTierFromRaw(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<RiskTier>(raw);
}

constexpr int rawValue(RiskTier tier) { return static_cast<int>(tier); }

std::string_view toString(RiskTier tier);

} // namespace vesk::agent
