#include "VeskKit/Services/Privacy/LocalDiskProtection.h"

#include "Base/Text/Whitespace.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <optional>
#include <string>

namespace vesk::kit {

namespace fs = std::filesystem;

namespace {

/// Mapped volumes nest only a few levels deep (crypt under LVM under RAID);
/// the bound stops a cycle in a damaged or fake tree.
constexpr int kMaxDepth = 16;

enum class Chain { encrypted, plain, unreadable };

std::optional<std::string> firstLine(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return line;
}

/// Looks at one block device folder of sysfs and everything below it.
Chain inspect(const fs::path& device, int depth) {
    if (depth > kMaxDepth) return Chain::unreadable;
    std::error_code ec;
    if (!fs::is_directory(device, ec)) return Chain::unreadable;
    if (fs::exists(device / "dm", ec)) {
        const std::optional<std::string> uuid = firstLine(device / "dm" / "uuid");
        if (!uuid) return Chain::unreadable;
        if (uuid->starts_with("CRYPT-")) return Chain::encrypted;
    }
    const fs::path slaves = device / "slaves";
    if (!fs::is_directory(slaves, ec)) return Chain::plain;
    Chain result = Chain::plain;
    for (fs::directory_iterator it(slaves, ec), end; !ec && it != end; it.increment(ec)) {
        switch (inspect(it->path(), depth + 1)) {
        case Chain::encrypted: return Chain::encrypted;
        case Chain::unreadable: result = Chain::unreadable; break;
        case Chain::plain: break;
        }
    }
    return ec ? Chain::unreadable : result;
}

} // namespace

LocalDiskProtection parseLocalDiskProtection(std::string_view text, int exitCode) {
    if (exitCode != 0) return LocalDiskProtection::unknown;
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(text);
    if (trimmed == "FileVault is On.") return LocalDiskProtection::enabled;
    if (trimmed == "FileVault is Off.") return LocalDiskProtection::disabled;
    return LocalDiskProtection::unknown;
}

LocalDiskProtection checkLocalDiskProtection(const fs::path& dataRoot, const fs::path& sysRoot) {
    // The data root may not exist yet: its nearest existing parent is on the
    // same device it will be created on.
    fs::path probe = dataRoot;
    struct stat status {};
    while (::stat(probe.c_str(), &status) != 0) {
        if (!probe.has_parent_path() || probe.parent_path() == probe) return LocalDiskProtection::unknown;
        probe = probe.parent_path();
    }
    const fs::path device = sysRoot / "dev" / "block" /
                            (std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev)));
    switch (inspect(device, 0)) {
    case Chain::encrypted: return LocalDiskProtection::enabled;
    case Chain::plain: return LocalDiskProtection::disabled;
    case Chain::unreadable: break;
    }
    return LocalDiskProtection::unknown;
}

} // namespace vesk::kit
