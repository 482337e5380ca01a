#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The built-in catalogue of known apps: turns a bundle identifier into a
/// display name, a coarse group ("browser", "code", "mail", "chat", "docs",
/// "design", "terminal", "media", "remote", "games", "system", "ai") and a
/// flag saying the app's accessibility text is too poor to read. Immutable;
/// safe from any thread.
namespace AppDirectory {

struct Entry {
    /// Lower-case bundle identifier prefix the entry matches.
    std::string prefix;
    std::optional<std::string> name;
    std::string group;
    /// The app's accessibility text is poor: its content is seen through
    /// screenshots.
    bool axPoor = false;

    bool operator==(const Entry&) const = default;
};

/// The catalogue, in its fixed order.
std::span<const Entry> entries();

/// The entry whose prefix is the longest plain text prefix of the
/// lower-cased identifier (no "." boundary needed); the first in catalogue
/// order among equally long ones. Nothing for no identifier or no match.
std::optional<Entry> entry(const std::optional<std::string>& bundleId);

/// The entry's name; else the last non-empty "."-separated piece of the
/// identifier as given (the whole identifier when there is none) with its
/// first character upper-cased. Never fails.
std::string friendlyName(std::string_view bundleId);

/// "other" for no identifier; the entry's group; else "app:" followed by the
/// lower-cased identifier, so every unknown app is a group of its own.
std::string group(const std::optional<std::string>& bundleId);

/// The entry's flag; false when no entry matches.
bool isAXPoor(const std::optional<std::string>& bundleId);

} // namespace AppDirectory

} // namespace vesk::kit
