#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// The marker file at the root of an installer disk, naming the app it
/// installs, and the rule that decides whether the running copy may offer
/// to finish the installation (close the disk).
///
/// JSON: `{"bundleIdentifier","build","applicationName"}`, all three required
/// strings, written in that order; other keys are ignored.
struct InstallerDisk {
    static constexpr std::string_view kMarkerFilename = ".ask-tavren-installer.json";

    std::string bundleIdentifier;
    /// Compared with the running build as text, never as a number.
    std::string build;
    /// The app bundle's file name on the disk, extension included.
    std::string applicationName;

    /// True only for the same app and build as the marker describes, that
    /// keeps its file name from the disk and runs directly from one of
    /// `applicationsDirectories` (not from the disk, not from a sub-folder).
    /// The volume must be read-only. Paths are compared after resolving
    /// "." and ".." and symbolic links.
    bool canFinishInstallation(const std::filesystem::path& runningApplication,
                               const std::vector<std::filesystem::path>& applicationsDirectories,
                               const std::filesystem::path& volume, bool volumeIsReadOnly,
                               std::string_view installedBundleIdentifier,
                               std::string_view installedBuild) const;

    bool operator==(const InstallerDisk&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto InstallerDisk::fields() {
    return json::fieldList(json::field("bundleIdentifier", &InstallerDisk::bundleIdentifier),
                           json::field("build", &InstallerDisk::build),
                           json::field("applicationName", &InstallerDisk::applicationName));
}

void to_json(nlohmann::json& j, const InstallerDisk& marker);
void to_json(nlohmann::ordered_json& j, const InstallerDisk& marker);
void from_json(const nlohmann::json& j, InstallerDisk& marker);

} // namespace vesk::kit
