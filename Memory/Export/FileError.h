#pragma once

#include "Base/Core/Error.h"

#include <filesystem>
#include <string_view>
#include <utility>

namespace vesk::memory {

/// The standard file error codes the export and the clean-up raise
/// themselves; every other failure is the system's or the database's own.
enum class FileErrorCase {
    /// A file that must be new already exists.
    fileWriteFileExists,
    /// A name that may not be written (a table name outside [A-Za-z0-9_], a
    /// backup folder that is a symbolic link).
    fileWriteInvalidFileName,
    /// A write that failed for no more specific reason.
    fileWriteUnknown,
    /// A source outside its base folder, or reached through a symbolic link.
    fileReadInvalidFileName,
    /// A source that is not a regular file.
    fileReadUnsupportedScheme,
    /// A copy whose integrity check failed.
    fileReadCorruptFile,
};

inline constexpr std::pair<FileErrorCase, std::string_view> kFileErrorCaseRaw[] = {
    {FileErrorCase::fileWriteFileExists, "fileWriteFileExists"},
    {FileErrorCase::fileWriteInvalidFileName, "fileWriteInvalidFileName"},
    {FileErrorCase::fileWriteUnknown, "fileWriteUnknown"},
    {FileErrorCase::fileReadInvalidFileName, "fileReadInvalidFileName"},
    {FileErrorCase::fileReadUnsupportedScheme, "fileReadUnsupportedScheme"},
    {FileErrorCase::fileReadCorruptFile, "fileReadCorruptFile"},
};

constexpr std::string_view toString(FileErrorCase errorCase) { return rawCode(kFileErrorCaseRaw, errorCase); }

/// A file error with the path it concerns.
class FileError : public vesk::CaseError<FileErrorCase> {
public:
    FileError(Case errorCase, std::filesystem::path path);
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vesk::memory
