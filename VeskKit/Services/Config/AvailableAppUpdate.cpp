#include "VeskKit/Services/Config/AvailableAppUpdate.h"

#include "Base/Json/FieldCoding.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"

#include <unicode/uchar.h>

#include <charconv>

namespace vesk::kit {

namespace {

constexpr std::size_t kMaxVersionCharacters = 64;

std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isVersionScalar(char32_t scalar) {
    if (scalar == '.' || scalar == '-' || scalar == '+') return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isValidVersion(std::string_view version) {
    if (version.empty() || !text::isValidUTF8(version)) return false;
    if (text::characterCount(version) > kMaxVersionCharacters) return false;
    for (std::size_t i = 0; i < version.size();) {
        const text::DecodedScalar d = text::decodeScalar(version, i);
        if (!isVersionScalar(d.scalar)) return false;
        i += d.length;
    }
    return true;
}

} // namespace

std::optional<AvailableAppUpdate> AvailableAppUpdate::make(std::string_view build, std::string_view version,
                                                           std::string_view installedBuild) {
    const std::optional<std::uint64_t> updateBuild = decimal(build);
    if (!updateBuild) return std::nullopt;
    const std::optional<std::uint64_t> installed = decimal(installedBuild);
    if (!installed || *installed >= *updateBuild) return std::nullopt;
    if (!isValidVersion(version)) return std::nullopt;
    return AvailableAppUpdate{*updateBuild, std::string(version)};
}

void to_json(nlohmann::json& j, const AvailableAppUpdate& update) { json::encodeFields(j, update); }
void to_json(nlohmann::ordered_json& j, const AvailableAppUpdate& update) { json::encodeFields(j, update); }

void from_json(const nlohmann::json& j, AvailableAppUpdate& update) { json::decodeFields(j, update); }

} // namespace vesk::kit
