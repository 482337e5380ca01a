#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// A newer build that the update framework found and that passed the checks
/// of `make`: its version is 1 to 64 characters of letters, marks, digits,
/// ".", "-" and "+".
///
/// JSON (kept under the defaults key "tavren.update.last_valid_release" by
/// the update controller): `{"build":<number>,"version":"..."}`, both keys
/// required.
struct AvailableAppUpdate {
    static constexpr std::string_view kDefaultsKey = "tavren.update.last_valid_release";

    std::uint64_t build = 0;
    std::string version;

    /// An update only when `build` and `installedBuild` are unsigned 64-bit
    /// decimal numbers (digits only), the installed build is smaller, and the
    /// version passes the checks above. Nothing otherwise.
    static std::optional<AvailableAppUpdate> make(std::string_view build, std::string_view version,
                                                  std::string_view installedBuild);

    bool operator==(const AvailableAppUpdate&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto AvailableAppUpdate::fields() {
    return json::fieldList(json::field("build", &AvailableAppUpdate::build),
                           json::field("version", &AvailableAppUpdate::version));
}

void to_json(nlohmann::json& j, const AvailableAppUpdate& update);
void to_json(nlohmann::ordered_json& j, const AvailableAppUpdate& update);
void from_json(const nlohmann::json& j, AvailableAppUpdate& update);

} // namespace vesk::kit
