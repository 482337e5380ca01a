#include "VeskKit/Policies/Voice/VoiceContextBudget.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/Text/Characters.h"
#include "Platform/Defaults/Defaults.h"

namespace vesk::kit {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Both arguments are non-negative wherever this is used.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kInt64Max : sum;
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kInt64Max : product;
}

// Rounds half away from zero and saturates instead of leaving the range of
// the integer type (a cast of an out-of-range double is undefined).
std::int64_t roundedSaturating(double value) noexcept {
    const double rounded = std::round(value);
    if (std::isnan(rounded)) return 0;
    if (rounded >= 9223372036854775807.0) return kInt64Max;
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

} // namespace

std::int64_t VoiceContextBudget::contextTokens() const noexcept {
    return saturatingAdd(saturatingAdd(profileTokens_, screenTokens_), memoryTokens_);
}

std::int64_t VoiceContextBudget::totalTokens() const noexcept {
    return saturatingAdd(contextTokens(), historyTokens_);
}

VoiceContextBudget VoiceContextBudget::configured(const platform::Defaults& defaults) {
    const std::int64_t total = defaults.integer(defaultsKey);
    return total > 0 ? standard().scaled(total) : standard();
}

std::optional<VoiceContextBudget> VoiceContextBudget::explicitLimit(const platform::Defaults& defaults) {
    const std::int64_t total = defaults.integer(defaultsKey);
    if (total <= 0) return std::nullopt;
    return standard().scaled(total);
}

void VoiceContextBudget::setConfiguredTotalTokens(std::optional<std::int64_t> total,
                                                  platform::Defaults& defaults) {
    if (!total) {
        defaults.remove(defaultsKey);
        return;
    }
    defaults.set(defaultsKey, clampedTotal(*total));
}

VoiceContextBudget VoiceContextBudget::scaled(std::int64_t totalTokens) const {
    const std::int64_t target = clampedTotal(totalTokens);
    const std::int64_t current = this->totalTokens();
    if (current < 1 || current == target) return *this;

    const double ratio = static_cast<double>(target) / static_cast<double>(current);
    auto scale = [ratio](std::int64_t share) {
        const std::int64_t scaledShare = roundedSaturating(static_cast<double>(share) * ratio);
        return scaledShare < 0 ? 0 : scaledShare;
    };
    const std::int64_t profile = scale(profileTokens_);
    const std::int64_t screen = scale(screenTokens_);
    const std::int64_t memory = scale(memoryTokens_);
    // Each share is at most the target (share <= current), so this cannot overflow.
    const std::int64_t history = target - (profile + screen + memory);
    const std::int64_t exchanges = scale(historyExchanges_);
    return VoiceContextBudget(profile, screen, memory, history < 0 ? 0 : history, exchanges < 1 ? 1 : exchanges);
}

std::int64_t VoiceContextBudget::characters(std::int64_t tokens) noexcept {
    return saturatingMultiply(tokens < 0 ? 0 : tokens, charactersPerToken);
}

std::string VoiceContextBudget::clamp(std::string_view text, std::int64_t tokens) {
    const std::int64_t budget = characters(tokens);
    if (budget < 1) return {};
    if (static_cast<std::int64_t>(text::characterCount(text)) <= budget) return std::string(text);

    const std::int64_t keep = budget - shortenedNoteCharacters < 0 ? 0 : budget - shortenedNoteCharacters;
    // keep < the text's character count here, so it fits in size_t.
    const std::vector<std::string_view> kept = [&] {
        std::vector<std::string_view> prefix;
        prefix.reserve(static_cast<std::size_t>(keep));
        text::forEachCharacter(text, [&](std::string_view character) {
            if (static_cast<std::int64_t>(prefix.size()) >= keep) return false;
            prefix.push_back(character);
            return true;
        });
        return prefix;
    }();

    std::size_t cutAt = kept.size();
    const std::size_t lastQuarterStart = static_cast<std::size_t>(keep * 3 / 4);
    for (std::size_t i = kept.size(); i > 0; --i) {
        const std::string_view character = kept[i - 1];
        // Only a plain space or line feed is a cutting point; "\r\n" is one
        // character and is not.
        if (character == " " || character == "\n") {
            if (i - 1 > lastQuarterStart) cutAt = i - 1;
            break;
        }
    }

    std::size_t bytes = 0;
    for (std::size_t i = 0; i < cutAt; ++i) bytes += kept[i].size();
    std::string result(text.substr(0, bytes));
    result += shortenedNote;
    return result;
}

bool VoiceContextBudget::isOversizeForVoice(std::string_view text, std::int64_t budgetTokens) {
    if (budgetTokens < 1) return !text.empty();
    const std::int64_t limit = saturatingMultiply(characters(budgetTokens), oversizeDropFactor);
    return static_cast<std::int64_t>(text::characterCount(text)) > limit;
}

std::string VoiceContextBudget::fit(std::string_view text, std::int64_t tokens, std::string_view droppedNote) {
    if (text.empty()) return {};
    if (tokens < 1) return std::string(droppedNote);
    if (isOversizeForVoice(text, tokens)) return std::string(droppedNote);
    return clamp(text, tokens);
}

} // namespace vesk::kit
