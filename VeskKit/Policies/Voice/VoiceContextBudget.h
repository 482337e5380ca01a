#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {
class Defaults;
}

namespace vesk::kit {

/// The token budget of a voice turn's context: profile, screen, memory and
/// history shares plus the number of past exchanges to include. Tokens are
/// estimated from user-perceived characters at a fixed 4 characters per
/// token; no tokenizer is involved.
///
/// A plain value. Shares are never negative: the constructor raises negative
/// arguments to 0. Every sum and product here saturates at the largest
/// 64-bit integer instead of overflowing, whatever the caller passes.
class VoiceContextBudget {
public:
    static constexpr std::int64_t charactersPerToken = 4;
    /// The user defaults entry holding the total token count of a voice
    /// turn's context; absent when none is set.
    static constexpr std::string_view defaultsKey = "vesk.voice.contextBudgetTokens";
    static constexpr std::int64_t minimumTotalTokens = 400;
    static constexpr std::int64_t maximumTotalTokens = 6000;
    /// A text longer than this many times its character budget is dropped
    /// rather than shortened.
    static constexpr std::int64_t oversizeDropFactor = 12;
    /// What a shortened block ends with: a line feed, U+2026 and
    /// "(shortened for voice)", 23 characters.
    static constexpr std::string_view shortenedNote = "\n\u2026(shortened for voice)";
    static constexpr std::int64_t shortenedNoteCharacters = 23;

    /// Each negative argument becomes 0.
    constexpr VoiceContextBudget(std::int64_t profileTokens, std::int64_t screenTokens,
                                 std::int64_t memoryTokens, std::int64_t historyTokens,
                                 std::int64_t historyExchanges)
        : profileTokens_(nonNegative(profileTokens)),
          screenTokens_(nonNegative(screenTokens)),
          memoryTokens_(nonNegative(memoryTokens)),
          historyTokens_(nonNegative(historyTokens)),
          historyExchanges_(nonNegative(historyExchanges)) {}

    /// Profile 200, screen 400, memory 350, history 400 tokens and 3
    /// exchanges: 1,350 tokens in all.
    static constexpr VoiceContextBudget standard() { return VoiceContextBudget(200, 400, 350, 400, 3); }

    constexpr std::int64_t profileTokens() const noexcept { return profileTokens_; }
    constexpr std::int64_t screenTokens() const noexcept { return screenTokens_; }
    constexpr std::int64_t memoryTokens() const noexcept { return memoryTokens_; }
    constexpr std::int64_t historyTokens() const noexcept { return historyTokens_; }
    /// A count of exchanges, not tokens; it takes no part in the totals.
    constexpr std::int64_t historyExchanges() const noexcept { return historyExchanges_; }

    /// profile + screen + memory.
    std::int64_t contextTokens() const noexcept;
    /// contextTokens() + history.
    std::int64_t totalTokens() const noexcept;

    /// The budget in force: `standard()` scaled to the total stored under
    /// `defaultsKey` when that is above 0; `standard()` when the entry is
    /// missing, not a number, 0 or negative.
    static VoiceContextBudget configured(const platform::Defaults& defaults);
    /// The scaled budget when the stored total is above 0; nothing otherwise,
    /// which tells the caller that no total is set.
    static std::optional<VoiceContextBudget> explicitLimit(const platform::Defaults& defaults);
    /// Stores `clampedTotal(total)` under `defaultsKey`, or removes the entry
    /// when `total` is absent. A store that cannot persist the change throws
    /// its own error (the change then holds for this run only).
    static void setConfiguredTotalTokens(std::optional<std::int64_t> total, platform::Defaults& defaults);

    /// `tokens` clamped to minimumTotalTokens..maximumTotalTokens.
    static constexpr std::int64_t clampedTotal(std::int64_t tokens) noexcept {
        return tokens < minimumTotalTokens ? minimumTotalTokens
                                           : (tokens > maximumTotalTokens ? maximumTotalTokens : tokens);
    }

    /// This budget scaled to `clampedTotal(totalTokens)`: profile, screen and
    /// memory scaled by target / current total and rounded half away from
    /// zero; history takes the remainder (at least 0), so the four shares add
    /// up to the target; exchanges scaled the same way, at least 1. A budget
    /// whose shares sum to 0, or already to the target, comes back unchanged.
    VoiceContextBudget scaled(std::int64_t totalTokens) const;

    /// max(0, tokens) x 4, saturating.
    static std::int64_t characters(std::int64_t tokens) noexcept;

    /// The text cut to the token budget: unchanged when it fits; otherwise
    /// its first (budget - 23) characters, cut back to the last space or
    /// line feed when that lies in their last quarter, followed by
    /// `shortenedNote`. Empty for a budget below one character. Counts are
    /// in user-perceived characters.
    static std::string clamp(std::string_view text, std::int64_t tokens);

    /// Whether the text is too long to shorten: longer than budget x 48
    /// characters; with a budget below 1, whether it is non-empty.
    static bool isOversizeForVoice(std::string_view text, std::int64_t budgetTokens);

    /// Empty text stays empty; a budget below 1 or an oversize text gives
    /// `droppedNote` as it is; anything else is `clamp`ed.
    static std::string fit(std::string_view text, std::int64_t tokens, std::string_view droppedNote);

    constexpr bool operator==(const VoiceContextBudget&) const = default;

private:
    static constexpr std::int64_t nonNegative(std::int64_t value) noexcept { return value < 0 ? 0 : value; }

    std::int64_t profileTokens_;
    std::int64_t screenTokens_;
    std::int64_t memoryTokens_;
    std::int64_t historyTokens_;
    std::int64_t historyExchanges_;
};

} // namespace vesk::kit
