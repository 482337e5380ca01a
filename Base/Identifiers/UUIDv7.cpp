#include "Base/Identifiers/UUIDv7.h"

#include "Base/Crypto/Hex.h"
#include "Base/Crypto/Random.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

namespace vesk {

namespace {

constexpr std::uint64_t kTimestampMask = (std::uint64_t{1} << 48) - 1;

// Unix milliseconds of `now`, rounded half away from zero, as the 48-bit
// field keeps them. Times before 1970 have no representation in the field;
// they (and non-finite times) become 0 so that such identifiers still sort
// first instead of wrapping around to the far future.
std::uint64_t timestampField(Date now) {
    const double millis = std::round(now.timeIntervalSince1970() * 1000.0);
    if (!std::isfinite(millis) || millis < 0) {
        return 0;
    }
    // 2^63 and above do not fit the signed count; saturate before keeping
    // the low 48 bits.
    const std::int64_t count = millis >= 9223372036854775808.0 ? INT64_MAX : static_cast<std::int64_t>(millis);
    return static_cast<std::uint64_t>(count) & kTimestampMask;
}

bool isPrintableAscii(std::string_view text) noexcept {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// The first 13 user-perceived characters of `text` as ASCII bytes, provided
// the text has exactly 32 such characters and each of the first 13 is one
// ASCII character; otherwise nothing. Printable ASCII is one character per
// byte; anything else is segmented by ICU, so a combining mark after a digit
// makes that digit a different character, as it is for the user.
std::optional<std::string> leadingCharactersOf32(std::string_view text) {
    if (isPrintableAscii(text)) {
        if (text.size() != 32) {
            return std::nullopt;
        }
        return std::string(text.substr(0, 13));
    }
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return std::nullopt;
    }
    breaks->setText(unicode);
    std::string leading;
    int count = 0;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        ++count;
        if (count > 32) {
            return std::nullopt;
        }
        if (count <= 13) {
            const char16_t unit = unicode.charAt(start);
            if (end - start != 1 || unit > 0x7E) {
                return std::nullopt;
            }
            leading.push_back(static_cast<char>(unit));
        }
    }
    if (count != 32) {
        return std::nullopt;
    }
    return leading;
}

} // namespace

std::string UUIDv7::generate() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(sinceEpoch).count();
    return generate(Date::fromUnixSeconds(seconds));
}

std::string UUIDv7::generate(Date now) {
    std::array<std::uint8_t, 16> bytes{};
    const std::uint64_t millis = timestampField(now);
    for (int i = 0; i < 6; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis >> (40 - 8 * i));
    }
    crypto::fillRandom(std::span<std::uint8_t>(bytes.data() + 6, 10));
    bytes[6] = static_cast<std::uint8_t>(0x70 | (bytes[6] & 0x0F));
    bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3F));

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::optional<Date> UUIDv7::timestamp(std::string_view identifier) {
    std::string compact;
    compact.reserve(identifier.size());
    for (char c : identifier) {
        if (c != '-') {
            compact.push_back(c);
        }
    }
    const std::optional<std::string> leading = leadingCharactersOf32(compact);
    if (!leading || (*leading)[12] != '7') {
        return std::nullopt;
    }
    const std::optional<crypto::Bytes> field = crypto::hexDecode(std::string_view(*leading).substr(0, 12));
    if (!field) {
        return std::nullopt;
    }
    std::int64_t millis = 0;
    for (std::uint8_t b : *field) {
        millis = (millis << 8) | b;
    }
    return Date::fromUnixMillis(millis);
}

} // namespace vesk
