#include "Base/Identifiers/UUID.h"

#include "Base/Crypto/Random.h"
#include "Base/Json/Coding.h"

namespace vesk {

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

bool isHyphenOffset(std::size_t offset) {
    return offset == 8 || offset == 13 || offset == 18 || offset == 23;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

UUID UUID::random() {
    Bytes bytes{};
    crypto::fillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t nibble = 0;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        const char c = text[offset];
        if (isHyphenOffset(offset)) {
            if (c != '-') return std::nullopt;
            continue;
        }
        const int value = hexValue(c);
        if (value < 0) return std::nullopt;
        auto& byte = bytes[nibble / 2];
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
        ++nibble;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kUpperDigits[bytes_[i] >> 4]);
        text.push_back(kUpperDigits[bytes_[i] & 0x0F]);
    }
    return text;
}

void to_json(nlohmann::json& j, const UUID& uuid) { j = uuid.uuidString(); }

void from_json(const nlohmann::json& j, UUID& uuid) {
    const std::string text = json::decodeString(j);
    const auto parsed = UUID::fromString(text);
    if (!parsed) {
        throw json::JsonError(json::JsonError::Case::dataCorrupted,
                              "Attempted to decode UUID from invalid UUID string.");
    }
    uuid = *parsed;
}

} // namespace vesk
