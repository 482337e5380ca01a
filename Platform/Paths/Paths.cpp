#include "Platform/Paths/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;

/// An environment variable that names an absolute path; anything else counts
/// as unset, as the XDG rules say.
std::optional<fs::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

std::optional<fs::path> passwordHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return fs::path(found->pw_dir);
}

std::optional<fs::path> xdgFolder(const char* variable, const char* belowHome) {
    if (auto folder = absoluteVariable(variable)) {
        return folder;
    }
    if (auto home = LinuxPaths{}.home()) {
        return *home / belowHome;
    }
    return std::nullopt;
}

} // namespace

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<fs::path> LinuxPaths::home() const {
    if (auto home = absoluteVariable("HOME")) {
        return home;
    }
    return passwordHome();
}

std::optional<fs::path> LinuxPaths::dataHome() const {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> LinuxPaths::cacheHome() const {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> LinuxPaths::configHome() const {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> LinuxPaths::runtimeDirectory() const {
    return absoluteVariable("XDG_RUNTIME_DIR");
}

fs::path LinuxPaths::temporaryDirectory() const {
    if (auto folder = absoluteVariable("TMPDIR")) {
        return *folder;
    }
    return fs::path("/tmp");
}

FakePaths FakePaths::under(const fs::path& root) {
    FakePaths paths;
    paths.homePath = root / "home";
    paths.dataHomePath = root / "data";
    paths.cacheHomePath = root / "cache";
    paths.configHomePath = root / "config";
    paths.runtimePath = root / "runtime";
    paths.temporaryPath = root / "tmp";
    return paths;
}

} // namespace vesk::platform
