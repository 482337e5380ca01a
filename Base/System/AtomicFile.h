#pragma once

#include <filesystem>
#include <string_view>

namespace vesk {

/// How the finished temporary file takes the target's name.
enum class AtomicPublish {
    /// rename(2) over whatever the target names; a symbolic link there is
    /// itself replaced, its target never written.
    replace,
    /// link(2) to the target name, which fails with EEXIST when anything,
    /// a dangling link included, already has that name.
    withoutReplacing,
};

/// Writes `bytes` as the file `file`, owner-only, so that a reader sees the
/// old content or the new one and never a part, even after a crash:
///
/// 1. a temporary file is created beside `file` (same folder, name
///    ".<name>.tmp-<random>") with O_CREAT | O_EXCL | O_NOFOLLOW, so it is
///    always a new file of ours, and set to mode 0600 whatever the process's
///    file mask, before any byte is written;
/// 2. every byte is written, then flushed to disk (fsync) and the file closed;
/// 3. it is published under `file` as `publish` says;
/// 4. the folder is flushed so the new name survives a crash; a failure of
///    this last step loses nothing already visible and is not reported.
///
/// Throws SystemError for the first step that fails: `open` (EISDIR when
/// `file` has no file name), `changeMode`, `write`, `sync` or `close`, whose
/// path is the temporary file, or `rename` / `link`, whose path is `file`.
/// On every failure the temporary file is removed and `file` is untouched.
/// The folder must exist. Safe to call from any thread; concurrent writers of
/// one file each publish a whole file, the last rename winning.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         AtomicPublish publish = AtomicPublish::replace);

} // namespace vesk
