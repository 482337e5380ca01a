#include "Memory/Knowledge/MemoryRetentionPolicy.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <unicode/uchar.h>

#include <vector>

namespace vesk::memory {

namespace {

std::uint32_t categoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }
bool isAlphanumeric(char32_t c) { return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }
bool isSymbol(char32_t c) { return (categoryMask(c) & U_GC_S_MASK) != 0; }
bool isPunctuation(char32_t c) { return (categoryMask(c) & U_GC_P_MASK) != 0; }
bool isDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

constexpr char kSeparator[] = "\u001F";

} // namespace

bool MemoryRetentionPolicy::weeklyIsDue(const std::optional<std::int64_t>& lastRun, Date now) const {
    if (!lastRun) return true;
    return now.timeIntervalSince(Date::fromUnixMillis(*lastRun)) >= weeklyInterval;
}

std::string MemoryRetentionPolicy::normalized(std::string_view input) {
    const std::string lower = text::lowercased(input);
    std::vector<char32_t> scalars;
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < lower.size();) {
        const auto decoded = text::decodeScalar(lower, i);
        scalars.push_back(decoded.scalar);
        bytes.push_back(std::string_view(lower).substr(i, decoded.length));
        i += decoded.length;
    }
    std::string out;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        bool keep = isAlphanumeric(c) || isSymbol(c);
        if (!keep && isPunctuation(c)) {
            const bool hasPrevious = i > 0;
            const bool hasNext = i + 1 < scalars.size();
            keep = (hasPrevious && hasNext && isAlphanumeric(scalars[i - 1]) && isAlphanumeric(scalars[i + 1])) ||
                   (hasPrevious && isDecimalDigit(scalars[i - 1])) || (hasNext && isDecimalDigit(scalars[i + 1]));
        }
        if (!keep) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        out.append(bytes[i]);
    }
    return out;
}

std::optional<std::string> MemoryRetentionPolicy::duplicateKey(const kit::Card& card) {
    const std::string body = normalized(card.body);
    if (body.empty()) return std::nullopt;
    json::Value object = json::Value::object();
    if (card.meta && !card.meta->empty() && *card.meta != "{}") {
        auto parsed = parsedMetadataObject(card.meta);
        if (!parsed || parsed->empty()) return std::nullopt;
        object = std::move(*parsed);
    }
    object.erase(std::string(kit::CloudContentProvenance::kMetadataKey));
    std::string meta;
    try {
        meta = writeMetadata(object);
    } catch (const json::JsonError&) {
    }
    return std::string(kit::toString(card.type)) + kSeparator + card.claimKey.value_or("") + kSeparator + body +
           kSeparator + meta;
}

} // namespace vesk::memory
