#pragma once

#include "Base/Core/Error.h"
#include "Platform/Paths/Paths.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::platform {

/// The cases of DefaultsError.
enum class DefaultsErrorCase {
    invalidDomain,   ///< a domain name that is not a plain file name
    noConfigFolder,  ///< the user has no configuration folder
    invalidDefaults, ///< a registration that is not a JSON object
    invalidValue,    ///< a value that cannot be written, such as text that is not UTF-8
    writeFailed,
};

inline constexpr std::pair<DefaultsErrorCase, std::string_view> kDefaultsErrorCaseRaw[] = {
    {DefaultsErrorCase::invalidDomain, "invalid_domain"},
    {DefaultsErrorCase::noConfigFolder, "no_config_folder"},
    {DefaultsErrorCase::invalidDefaults, "invalid_defaults"},
    {DefaultsErrorCase::invalidValue, "invalid_value"},
    {DefaultsErrorCase::writeFailed, "write_failed"},
};

constexpr std::string_view toString(DefaultsErrorCase errorCase) { return rawCode(kDefaultsErrorCaseRaw, errorCase); }

/// Failures of the user defaults.
class DefaultsError : public vesk::CaseError<DefaultsErrorCase> {
public:
    DefaultsError(Case errorCase, const std::string& message) : CaseError(errorCase, message) {}
};

/// One domain of the user's defaults: a key-value store of JSON values.
///
/// Reads look at the stored values first, then at the registered defaults
/// (kept in memory only, never written). The typed reads convert the way the
/// other platform's defaults do, so settings written as a string or a number
/// read back the same there and here:
///
/// | read        | missing | bool        | number                  | string                                   | other  |
/// |-------------|---------|-------------|-------------------------|------------------------------------------|--------|
/// | string      | nothing | "1" / "0"   | its decimal text        | itself                                   | nothing|
/// | boolean     | false   | itself      | non-zero                | "yes"/"true" (any case) true, "no"/"false" false, else leading integer != 0 | false |
/// | integer     | 0       | 1 / 0       | truncated toward zero, clamped | leading decimal number, truncated; else 0 | 0 |
/// | doubleValue | 0       | 1 / 0       | itself                  | leading decimal number; else 0           | 0      |
///
/// `object` tells "no value" (nothing) from any value. All members are safe to
/// call from any thread.
class Defaults {
public:
    Defaults();
    virtual ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    /// The stored value, else the registered default, else nothing.
    std::optional<nlohmann::json> object(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double doubleValue(std::string_view key) const;

    /// Stores `value` under `key`. A JSON null removes the key, as storing
    /// nothing does on the other platform. Throws DefaultsError when the value
    /// cannot be persisted (it is then kept for this run only).
    virtual void set(std::string_view key, const nlohmann::json& value) = 0;
    /// Removes the stored value; a registered default shows through again.
    virtual void remove(std::string_view key) = 0;

    /// Adds `defaults` (a JSON object of key -> value) to the registered
    /// defaults, replacing earlier registrations of the same keys. Throws
    /// DefaultsError "invalid_defaults" for anything but an object.
    void registerDefaults(const nlohmann::json& defaults);

protected:
    /// The value stored in the persistent domain, ignoring registrations.
    virtual std::optional<nlohmann::json> storedObject(std::string_view key) const = 0;

private:
    mutable std::mutex registeredMutex_;
    std::unique_ptr<nlohmann::json> registered_;
};

/// The defaults domain kept as one JSON object in `<folder>/<domain>.json`,
/// where the standard folder is $XDG_CONFIG_HOME/Orvane.
///
/// - Every change rewrites the file atomically: a new file created exclusively
///   with mode 0600 beside it, written, flushed to disk, then renamed over the
///   old one. The folder is created with mode 0700.
/// - The file is read again whenever it changed on disk (another process of
///   ours may write the same domain).
/// - A damaged file (not JSON, or not an object) reads as empty; it is left in
///   place until the next change replaces it, and a copy is kept as
///   `<domain>.json.bad`.
/// - A file that exists but cannot be read, or a damaged one that could not
///   be copied aside, is never replaced: changes throw "write_failed" (and
///   hold for this run only) rather than destroy what it holds.
class LinuxDefaults final : public Defaults {
public:
    /// The folder name below the config home.
    static constexpr std::string_view kFolderName = "Orvane";

    /// The domain's file below `paths.configHome()`/Orvane, resolved now.
    /// Throws DefaultsError "no_config_folder" or "invalid_domain".
    explicit LinuxDefaults(std::string domain, const Paths& paths = LinuxPaths{});
    /// The domain's file in `folder`. Throws DefaultsError "invalid_domain".
    LinuxDefaults(std::string domain, std::filesystem::path folder);
    ~LinuxDefaults() override;

    void set(std::string_view key, const nlohmann::json& value) override;
    void remove(std::string_view key) override;

    const std::string& domain() const noexcept { return domain_; }
    const std::filesystem::path& file() const noexcept { return file_; }

protected:
    std::optional<nlohmann::json> storedObject(std::string_view key) const override;

public:
    struct State; // the cached file contents; defined in the .cpp

private:
    void write(std::string_view key, const nlohmann::json* value);

    std::string domain_;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

} // namespace vesk::platform
