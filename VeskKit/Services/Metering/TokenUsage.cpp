#include "VeskKit/Services/Metering/TokenUsage.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <algorithm>

namespace vesk::kit {

bool TokenUsage::isEmpty() const noexcept {
    return totalInput() == 0 && output == 0 && audioInput == 0 && audioOutput == 0;
}

std::optional<double> TokenUsage::cacheHitRate() const noexcept {
    const std::int64_t total = totalInput();
    if (total <= 0) return std::nullopt;
    return static_cast<double>(cacheReadInput) / static_cast<double>(total);
}

TokenUsage& TokenUsage::operator+=(const TokenUsage& other) noexcept {
    uncachedInput += other.uncachedInput;
    cacheWriteInput += other.cacheWriteInput;
    cacheReadInput += other.cacheReadInput;
    output += other.output;
    audioInput += other.audioInput;
    audioOutput += other.audioOutput;
    return *this;
}

TokenUsage operator-(const TokenUsage& a, const TokenUsage& b) noexcept {
    auto clamped = [](std::int64_t x, std::int64_t y) { return std::max<std::int64_t>(x - y, 0); };
    return TokenUsage{
        .uncachedInput = clamped(a.uncachedInput, b.uncachedInput),
        .cacheWriteInput = clamped(a.cacheWriteInput, b.cacheWriteInput),
        .cacheReadInput = clamped(a.cacheReadInput, b.cacheReadInput),
        .output = clamped(a.output, b.output),
        .audioInput = clamped(a.audioInput, b.audioInput),
        .audioOutput = clamped(a.audioOutput, b.audioOutput),
    };
}

void to_json(nlohmann::json& j, const TokenUsage& usage) { json::encodeFields(j, usage); }

void from_json(const nlohmann::json& j, TokenUsage& usage) { json::decodeFields(j, usage); }

} // namespace vesk::kit
