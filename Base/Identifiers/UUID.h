#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vesk {

/// A 128-bit identifier as the task records carry it: written as the
/// 36-character hyphenated text (8-4-4-4-12) with upper-case hexadecimal
/// digits, read in either case.
///
/// Ordering compares the 16 bytes as an unsigned big-endian number, which is
/// the same order as comparing the upper-case texts byte by byte; canonical
/// forms that sort identifiers rely on that agreement.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    /// The nil identifier (all zero bits).
    constexpr UUID() = default;
    constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    /// A new random (version 4, RFC 4122 variant) identifier from the
    /// system's secure random source.
    static UUID random();

    /// The identifier written as `text`: exactly 36 characters, hyphens at
    /// offsets 8, 13, 18 and 23, hexadecimal digits of either case elsewhere.
    /// Any other text gives no value.
    static std::optional<UUID> fromString(std::string_view text);

    /// The upper-case hyphenated text.
    std::string uuidString() const;

    constexpr const Bytes& bytes() const { return bytes_; }

    constexpr bool operator==(const UUID&) const = default;
    constexpr auto operator<=>(const UUID&) const = default;

private:
    Bytes bytes_{};
};

/// JSON form: the upper-case text. Reading accepts either case and fails with
/// a JSON error on anything that is not a string in the hyphenated form.
void to_json(nlohmann::json& j, const UUID& uuid);
void from_json(const nlohmann::json& j, UUID& uuid);

} // namespace vesk

template <>
struct std::hash<vesk::UUID> {
    std::size_t operator()(const vesk::UUID& uuid) const noexcept {
        // The bytes are random or time-ordered; folding them is enough.
        std::size_t h = 1469598103934665603ull;
        for (std::uint8_t b : uuid.bytes()) {
            h = (h ^ b) * 1099511628211ull;
        }
        return h;
    }
};
