#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk::platform {

/// True when `name` can only name an entry directly inside a folder: not
/// empty, not "." or "..", and without "/" or NUL. Names from outside pass
/// this before they are joined to a folder.
bool isPlainFileName(std::string_view name);

/// The user's standard folders. "Application Support" is the XDG data home and
/// "Caches" the XDG cache home. Implementations read their source (the
/// environment for the Linux one) at every call, so a test that points
/// XDG_DATA_HOME at a temporary folder is seen at once.
///
/// A folder the system cannot name (no HOME and no XDG variable) is nothing;
/// callers take their "no such folder" path.
class Paths {
public:
    virtual ~Paths() = default;

    /// The user's home folder.
    virtual std::optional<std::filesystem::path> home() const = 0;
    /// $XDG_DATA_HOME, default ~/.local/share.
    virtual std::optional<std::filesystem::path> dataHome() const = 0;
    /// $XDG_CACHE_HOME, default ~/.cache.
    virtual std::optional<std::filesystem::path> cacheHome() const = 0;
    /// $XDG_CONFIG_HOME, default ~/.config.
    virtual std::optional<std::filesystem::path> configHome() const = 0;
    /// $XDG_RUNTIME_DIR; nothing when it is not set (there is no default).
    virtual std::optional<std::filesystem::path> runtimeDirectory() const = 0;
    /// $TMPDIR, default /tmp. Always a folder.
    virtual std::filesystem::path temporaryDirectory() const = 0;

    /// The other platform's "Application Support" folder of the user domain.
    std::optional<std::filesystem::path> applicationSupport() const { return dataHome(); }
    /// The other platform's "Caches" folder of the user domain.
    std::optional<std::filesystem::path> caches() const { return cacheHome(); }
};

/// Reads the XDG base-directory variables. Following the XDG rules, a variable
/// that is unset, empty or not an absolute path is ignored and the default
/// under the home folder is used. The home folder is $HOME when absolute,
/// otherwise the password database's entry for the real user.
class LinuxPaths final : public Paths {
public:
    std::optional<std::filesystem::path> home() const override;
    std::optional<std::filesystem::path> dataHome() const override;
    std::optional<std::filesystem::path> cacheHome() const override;
    std::optional<std::filesystem::path> configHome() const override;
    std::optional<std::filesystem::path> runtimeDirectory() const override;
    std::filesystem::path temporaryDirectory() const override;
};

/// Paths with plain settable answers, for tests.
class FakePaths final : public Paths {
public:
    std::optional<std::filesystem::path> homePath;
    std::optional<std::filesystem::path> dataHomePath;
    std::optional<std::filesystem::path> cacheHomePath;
    std::optional<std::filesystem::path> configHomePath;
    std::optional<std::filesystem::path> runtimePath;
    std::filesystem::path temporaryPath{"/tmp"};

    /// Every folder under `root`: root/home, root/data, root/cache,
    /// root/config, root/runtime and root/tmp (nothing is created).
    static FakePaths under(const std::filesystem::path& root);

    std::optional<std::filesystem::path> home() const override { return homePath; }
    std::optional<std::filesystem::path> dataHome() const override { return dataHomePath; }
    std::optional<std::filesystem::path> cacheHome() const override { return cacheHomePath; }
    std::optional<std::filesystem::path> configHome() const override { return configHomePath; }
    std::optional<std::filesystem::path> runtimeDirectory() const override { return runtimePath; }
    std::filesystem::path temporaryDirectory() const override { return temporaryPath; }
};

} // namespace vesk::platform
