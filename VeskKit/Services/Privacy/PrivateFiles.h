#pragma once

#include "Base/Core/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::kit {

/// The cases of PrivateFilesError.
enum class PrivateFilesErrorCase { createDirectoryFailed, writeFailed };

inline constexpr std::pair<PrivateFilesErrorCase, std::string_view> kPrivateFilesErrorCaseRaw[] = {
    {PrivateFilesErrorCase::createDirectoryFailed, "create_directory_failed"},
    {PrivateFilesErrorCase::writeFailed, "write_failed"},
};

constexpr std::string_view toString(PrivateFilesErrorCase errorCase) {
    return rawCode(kPrivateFilesErrorCaseRaw, errorCase);
}

/// A folder or file could not be created or written. `systemError()` is the
/// errno of the failing call.
class PrivateFilesError : public vesk::CaseError<PrivateFilesErrorCase> {
public:
    PrivateFilesError(Case errorCase, const std::string& message, int systemError)
        : CaseError(errorCase, message), systemError_(systemError) {}
    int systemError() const noexcept { return systemError_; }

private:
    int systemError_;
};

/// Owner-only creation and protection of the user's files. All user data is
/// readable by its owner only: folders end at 0700 and files at 0600.
///
/// Symbolic links are never followed when permissions change: `protect`
/// and `harden` open an item without following a link and change its mode
/// through that descriptor, leave links alone and never descend through one.
/// The container given to `harden` may itself be a link the user made; it is
/// resolved once and the folder it names is repaired.
///
/// Stateless; every function may be called from any thread.
namespace PrivateFiles {

inline constexpr std::int16_t kDirectoryMode = 0700;
inline constexpr std::int16_t kFileMode = 0600;

/// What `harden` repaired.
struct HardenReport {
    /// Folders whose permissions were narrowed.
    long directoriesRepaired = 0;
    /// Files (every item that is not a folder) whose permissions were narrowed.
    long filesRepaired = 0;

    bool isEmpty() const { return directoriesRepaired == 0 && filesRepaired == 0; }
    bool operator==(const HardenReport&) const = default;
};

/// How `write` puts bytes in place.
struct WriteOptions {
    /// Write a new file beside the target and rename it over the target, so
    /// readers see the old bytes or the new ones, never a mix.
    bool atomic = true;
    /// Fail (EEXIST) rather than replace an existing item.
    bool withoutOverwriting = false;
};

/// Sets the process file-creation mask to 077, so every later file and
/// folder of the process is created owner-only. Called once at start.
void restrictProcessFileCreation();

/// Creates `folder` and any missing parents with mode 0700 (an existing
/// folder is no error), then `protect`s it, so it ends at 0700 even when it
/// existed wider. Throws PrivateFilesError "create_directory_failed".
void createDirectory(const std::filesystem::path& folder);

/// Writes the UTF-8 bytes of `text` atomically: a new file created
/// exclusively with mode 0600 before any byte is written, flushed to disk,
/// then renamed over `file`; then `protect`s it. Throws PrivateFilesError
/// "write_failed"; the target is then unchanged.
void write(std::string_view text, const std::filesystem::path& file);

/// Writes `data` with `options`, then `protect`s the file. A file written in
/// place is narrowed to 0600 before its first byte is written. Throws
/// PrivateFilesError "write_failed".
void write(std::span<const std::uint8_t> data, const std::filesystem::path& file, WriteOptions options);

/// Sets the item at `path` to exactly 0700 (a folder) or 0600 (anything
/// else). Never fails: a missing item, a symbolic link and an item whose
/// mode cannot be changed are left as they are.
void protect(const std::filesystem::path& path);

/// Narrows every item in the tree at `container` (the container included)
/// that has a group or other bit: the new mode is 0700 (folders) or 0600
/// (other items) OR the old mode without its group and other bits, so owner
/// and special bits stay. Counts what it narrowed; never fails; creates
/// nothing. Links are skipped and never descended through.
HardenReport harden(const std::filesystem::path& container);

/// The permission bits (mode & 07777) of the item at `path`, a link itself
/// rather than its target; nothing when its attributes cannot be read.
std::optional<std::int16_t> mode(const std::filesystem::path& path);

/// True when `mode(path)` has any group or other bit; false when it has none.
bool isExposed(const std::filesystem::path& path);

} // namespace PrivateFiles

/// `PrivateFiles::write(text, file)` with the text first.
inline void writePrivately(std::string_view text, const std::filesystem::path& file) {
    PrivateFiles::write(text, file);
}

} // namespace vesk::kit
