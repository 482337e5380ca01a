#pragma once

// The engine's only ZIP reader and writer.
//
// The reader accepts a small, fixed subset of the format and checks it
// exhaustively before any content is handed on: one disk, 1 to 512 entries,
// stored or deflated entries only, no encryption, no links or special files,
// safe relative names unique regardless of letter case, and hard limits on
// archive size (32 MiB), expanded size (16 MiB per entry, 64 MiB in all) and
// expansion ratio. Every bound is tested before the bytes it guards are
// read, and each deflated entry is expanded by one inflate call into a buffer
// of exactly its declared size.
//
// The writer produces stored entries only, in ascending name order, with
// fixed header values (no timestamps, extra fields or comments), so the same
// parts always give the same bytes.
//
// Both are pure functions that check the current task's cancellation once
// per entry.

#include "Base/Crypto/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vesk::documents::BoundedZIP {

using Bytes = crypto::Bytes;
using ByteView = crypto::ByteView;

/// The parts of an archive: entry name (as stored, case kept) to content.
using Parts = std::map<std::string, Bytes, std::less<>>;

inline constexpr std::size_t kMinimumArchiveBytes = 22;
inline constexpr std::size_t kMaximumArchiveBytes = 33'554'432;
inline constexpr std::size_t kMaximumEntries = 512;
inline constexpr std::uint64_t kMaximumEntryBytes = 16'777'216;
inline constexpr std::uint64_t kMaximumExpandedBytes = 67'108'864;
inline constexpr std::uint64_t kExpansionRatio = 200;
inline constexpr std::uint64_t kExpansionAllowance = 1'048'576;
inline constexpr std::size_t kMaximumNameBytes = 256;

/// Reads and checks a whole archive. Directory entries (names ending in
/// "/") are checked like the others but not returned. Throws DocumentError
/// (with the detail naming the first broken rule) or CancellationError;
/// nothing partial is returned.
Parts read(ByteView archive);

/// Writes the parts as a stored archive. Throws DocumentError::resourceLimit
/// ("part count", "output part", "output archive") or CancellationError.
Bytes write(const Parts& parts);

/// Whether `name` is an acceptable entry name: 1 to 256 bytes of UTF-8, not
/// starting with "/", no backslash, ":" or "%", no control character below
/// U+0020, and no ".", ".." or empty path piece except an empty last piece
/// (a directory). The same rule applies to resolved relationship targets.
bool safeName(std::string_view name);

} // namespace vesk::documents::BoundedZIP
