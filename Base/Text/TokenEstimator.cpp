#include "Base/Text/TokenEstimator.h"

#include "Base/Text/Characters.h"

namespace vesk::TokenEstimator {

namespace {

constexpr std::int64_t kCharactersPerToken = 4;
constexpr std::int64_t kMarkerCharacters = 13;

} // namespace

std::int64_t estimate(std::string_view text) {
    const auto n = static_cast<std::int64_t>(text::characterCount(text));
    return n < kCharactersPerToken ? 1 : n / kCharactersPerToken;
}

std::string trimMiddleOut(std::string_view text, std::int64_t toTokens) {
    if (toTokens < 1) return {};
    const auto n = static_cast<std::int64_t>(text::characterCount(text));
    if (n < kCharactersPerToken || toTokens >= n / kCharactersPerToken) return std::string(text);

    // toTokens < n / 4, so the room is below n and cannot overflow.
    const std::int64_t room = kCharactersPerToken * toTokens;
    if (kMarkerCharacters < room) {
        const std::int64_t rest = room - kMarkerCharacters;
        const std::int64_t head = (2 * rest) / 3;
        std::string out = text::prefix(text, static_cast<std::size_t>(head));
        out += kTrimMarker;
        out += text::suffix(text, static_cast<std::size_t>(rest - head));
        return out;
    }
    return text::prefix(text, static_cast<std::size_t>(room));
}

} // namespace vesk::TokenEstimator
