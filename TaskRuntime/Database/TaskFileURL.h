#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::tasks {

/// The local path a file URL names: "file:" (any letter case), then either
/// "//" with an empty or "localhost" authority or nothing, then an absolute
/// path whose percent escapes are decoded. Nothing for any other URL, a
/// malformed escape, or a path that decodes to a NUL byte.
std::optional<std::filesystem::path> filePathOfURL(std::string_view url);

/// The file URL of an absolute path: "file://" and the path with every byte
/// outside the unreserved characters and "/" percent-escaped.
std::string fileURLOfPath(const std::filesystem::path& path);

} // namespace vesk::tasks
