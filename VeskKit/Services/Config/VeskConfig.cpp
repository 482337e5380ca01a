#include "VeskKit/Services/Config/VeskConfig.h"

#include "Base/Identifiers/UUID.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Services/Config/ProductInfo.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace vesk::kit {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultBundleIdentifier = "com.orvane.Vesk";

/// The data root as the folder to create and protect: a link the user made
/// in its place is resolved once, since permissions are never changed
/// through a link.
fs::path resolvedRoot(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_symlink(root, ec)) return root;
    fs::path target = fs::canonical(root, ec);
    return ec ? root : target;
}

std::optional<std::string> storedDeviceId(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || !text::isValidUTF8(bytes)) return std::nullopt;
    // A file of white space alone holds no identifier: one is made as for a
    // missing file rather than using an empty one.
    std::string identifier = text::trimmingWhitespaceAndNewlines(bytes);
    if (identifier.empty()) return std::nullopt;
    return identifier;
}

std::string persistentDeviceId(const fs::path& dataRoot) {
    const fs::path root = resolvedRoot(dataRoot);
    const fs::path file = root / VeskConfig::kDeviceIdFileName;
    if (auto stored = storedDeviceId(file)) return *stored;
    std::string identifier = UUID::random().uuidString();
    try {
        PrivateFiles::createDirectory(root);
        PrivateFiles::write(identifier, file);
    } catch (const PrivateFilesError&) {
        // Used for this run only; the next start makes another.
    }
    return identifier;
}

} // namespace

VeskConfig::VeskConfig(fs::path dataDirectory, std::string deviceId)
    : dataDirectory(std::move(dataDirectory)), deviceId(std::move(deviceId)) {}

VeskConfig VeskConfig::standard(const platform::Paths& paths) {
    const std::optional<fs::path> support = paths.applicationSupport();
    if (!support) {
        throw VeskConfigError(VeskConfigError::Case::noDataFolder, "The system names no Application Support folder for the user.");
    }
    fs::path root = *support / std::string(ProductInfo::kDataDirectoryName);
    std::string identifier = persistentDeviceId(root);
    return VeskConfig(std::move(root), std::move(identifier));
}

VeskConfig VeskConfig::ephemeral(const platform::Paths& paths) {
    return VeskConfig(paths.temporaryDirectory() / ("vesk-test-" + UUID::random().uuidString()), "test-device");
}

void VeskConfig::ensureDirectories() const {
    VeskConfig resolved = *this;
    resolved.dataDirectory = resolvedRoot(dataDirectory);
    for (const fs::path& folder : {resolved.dataDirectory, resolved.framesDirectory(), resolved.audioDirectory(),
                                   resolved.exportsDirectory(), resolved.appKnowledgeDirectory(),
                                   resolved.personalSkillsDirectory()}) {
        PrivateFiles::createDirectory(folder);
    }
}

std::optional<fs::path> VeskConfig::cachesContainer(const platform::Paths& paths,
                                                    const platform::BundleInfo& bundle) {
    const std::optional<fs::path> caches = paths.caches();
    if (!caches) return std::nullopt;
    std::string name(kDefaultBundleIdentifier);
    if (auto identifier = bundle.bundleIdentifier(); identifier && platform::isPlainFileName(*identifier)) {
        name = *identifier;
    }
    return *caches / name;
}

} // namespace vesk::kit
