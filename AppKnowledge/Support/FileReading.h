#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::appknowledge {

/// The whole content of the regular file at `file` (links followed) when it
/// can be read and is well-formed UTF-8; nothing otherwise (missing, a
/// folder, unreadable, ill-formed bytes).
std::optional<std::string> readUTF8File(const std::filesystem::path& file);

/// The bytes of the regular file at `file`. Throws SystemError when it cannot
/// be opened or read; returns nothing, without reading it, when it holds more
/// than `maximumBytes` bytes.
std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::size_t maximumBytes);

} // namespace vesk::appknowledge
