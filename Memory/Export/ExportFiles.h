#pragma once

// File helpers shared by the exports: the streamed line file, the owner-only
// empty file and the export time stamp.

#include "Base/System/FileDescriptor.h"
#include "Base/Time/Date.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk::memory::ExportFiles {

/// A file written line by line through one descriptor, with a small buffer
/// so rows are not written one system call each. Lines are handed over as
/// they come; nothing but the buffer is held.
class LineFile {
public:
    /// Opens the existing file `path` for writing from its start, never
    /// through a symbolic link. Throws SystemError.
    explicit LineFile(std::filesystem::path path);
    /// Closes the file, ignoring any error (the caller's error, if any, is
    /// the one that matters).
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    /// Appends `line` and a line feed.
    void appendLine(std::string_view line);
    /// Writes what is buffered and flushes the file to storage. Throws
    /// SystemError.
    void synchronize();

private:
    void flushBuffer();

    std::filesystem::path path_;
    FileDescriptor fd_;
    std::string buffer_;
};

/// Writes an empty file at `path` atomically and owner-only, replacing what
/// was there.
void writeEmptyFile(const std::filesystem::path& path);

/// The date as ISO 8601 in UTC with whole seconds and the suffix Z
/// ("2025-03-01T09:30:00Z").
std::string iso8601(Date date);

} // namespace vesk::memory::ExportFiles
