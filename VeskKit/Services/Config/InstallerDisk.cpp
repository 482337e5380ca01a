#include "VeskKit/Services/Config/InstallerDisk.h"

#include "Base/Json/FieldCoding.h"

namespace vesk::kit {

namespace fs = std::filesystem;

namespace {

/// Standardised (".", ".." and repeated or trailing separators removed) and
/// with symbolic links of its existing part resolved.
fs::path normalized(const fs::path& path) {
    fs::path lexical = path.lexically_normal();
    if (lexical.has_relative_path() && !lexical.has_filename()) lexical = lexical.parent_path();
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(lexical, ec);
    return ec ? lexical : resolved;
}

} // namespace

bool InstallerDisk::canFinishInstallation(const fs::path& runningApplication,
                                          const std::vector<fs::path>& applicationsDirectories,
                                          const fs::path& volume, bool volumeIsReadOnly,
                                          std::string_view installedBundleIdentifier,
                                          std::string_view installedBuild) const {
    const fs::path app = normalized(runningApplication);
    const fs::path volumeRoot = normalized(volume);
    if (!volumeIsReadOnly) return false;
    if (bundleIdentifier != installedBundleIdentifier) return false;
    if (build != installedBuild) return false;
    if (applicationName != app.filename().string()) return false;
    const fs::path parent = app.parent_path();
    if (parent == volumeRoot) return false;
    // A copy still running from somewhere on the disk.
    const std::string volumePrefix = volumeRoot.string() + (volumeRoot.string().ends_with('/') ? "" : "/");
    if (app.string().starts_with(volumePrefix)) return false;
    for (const fs::path& folder : applicationsDirectories) {
        if (normalized(folder) == parent) return true;
    }
    return false;
}

void to_json(nlohmann::json& j, const InstallerDisk& marker) { json::encodeFields(j, marker); }
void to_json(nlohmann::ordered_json& j, const InstallerDisk& marker) { json::encodeFields(j, marker); }

void from_json(const nlohmann::json& j, InstallerDisk& marker) { json::decodeFields(j, marker); }

} // namespace vesk::kit
