#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>

namespace vesk::kit {

/// The tokens of one model call, or of a sum of calls, split by how the
/// provider bills them. The three input fields together are the whole input.
/// Counts are exact 64-bit sums.
///
/// JSON: an object with the six integer members, all written and all
/// required.
struct TokenUsage {
    std::int64_t uncachedInput = 0;   ///< billed at the plain input price
    std::int64_t cacheWriteInput = 0; ///< written into the provider's prompt cache
    std::int64_t cacheReadInput = 0;  ///< served from the provider's prompt cache
    std::int64_t output = 0;
    std::int64_t audioInput = 0;
    std::int64_t audioOutput = 0;

    std::int64_t totalInput() const noexcept { return uncachedInput + cacheWriteInput + cacheReadInput; }
    /// True when the total input, output and both audio counts are 0.
    bool isEmpty() const noexcept;
    /// Cache reads over the total input; nothing when the total input is 0
    /// or less.
    std::optional<double> cacheHitRate() const noexcept;

    TokenUsage& operator+=(const TokenUsage& other) noexcept;
    friend TokenUsage operator+(TokenUsage a, const TokenUsage& b) noexcept { return a += b; }
    /// Field by field, each field clamped below at 0 (5 - 8 gives 0).
    friend TokenUsage operator-(const TokenUsage& a, const TokenUsage& b) noexcept;

    bool operator==(const TokenUsage&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto TokenUsage::fields() {
    return json::fieldList(json::field("uncachedInput", &TokenUsage::uncachedInput),
                           json::field("cacheWriteInput", &TokenUsage::cacheWriteInput),
                           json::field("cacheReadInput", &TokenUsage::cacheReadInput),
                           json::field("output", &TokenUsage::output),
                           json::field("audioInput", &TokenUsage::audioInput),
                           json::field("audioOutput", &TokenUsage::audioOutput));
}

void to_json(nlohmann::json& j, const TokenUsage& usage);
void from_json(const nlohmann::json& j, TokenUsage& usage);

} // namespace vesk::kit
