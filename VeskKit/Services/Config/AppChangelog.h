#pragma once

#include "Base/Core/Error.h"
#include "Base/Json/Value.h"
#include "Platform/Bundle/Bundle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::kit {

/// The cases of AppChangelogError.
enum class AppChangelogErrorCase {
    fileNotFound, ///< no "Orvane_VeskKit" bundle, or no "changelog.json" in it
    readFailed,
};

inline constexpr std::pair<AppChangelogErrorCase, std::string_view> kAppChangelogErrorCaseRaw[] = {
    {AppChangelogErrorCase::fileNotFound, "file_not_found"},
    {AppChangelogErrorCase::readFailed, "read_failed"},
};

constexpr std::string_view toString(AppChangelogErrorCase errorCase) {
    return rawCode(kAppChangelogErrorCaseRaw, errorCase);
}

/// The changelog could not be found or read. A file that is not a valid
/// changelog fails with json::JsonError instead.
class AppChangelogError : public vesk::CaseError<AppChangelogErrorCase> {
public:
    AppChangelogError(Case errorCase, const std::string& message) : CaseError(errorCase, message) {}
};

/// The application's releases with their notes, shown by the what's-new
/// view. Ships as "changelog.json" in the kit's resource bundle
/// "Orvane_VeskKit": `{"changelog":[{"version","build","date","notes"}...]}`.
/// Decoded only; every key is required, unknown keys are ignored.
struct AppChangelog {
    static constexpr std::string_view kBundleName = "Orvane_VeskKit";

    struct Entry {
        /// As shown, for example "1.4".
        std::string version;
        std::int64_t build = 0;
        /// The release date as free text; not parsed.
        std::string date;
        std::vector<std::string> notes;

        /// The entry's identity.
        std::int64_t id() const { return build; }
        bool operator==(const Entry&) const = default;
    };

    /// In the order of the file.
    std::vector<Entry> changelog;

    /// Loads the changelog from the kit's resource bundle. Throws
    /// AppChangelogError when the bundle, the resource or the file's bytes
    /// cannot be had, json::JsonError when they are not a changelog.
    static AppChangelog bundled(const platform::ResourceBundles& bundles = platform::LinuxResourceBundles{});

    bool operator==(const AppChangelog&) const = default;
};

void from_json(const nlohmann::json& j, AppChangelog::Entry& entry);
void from_json(const nlohmann::json& j, AppChangelog& changelog);

} // namespace vesk::kit
