#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

/// The normalised form of a web address on which every URL comparison of the
/// navigation checks rests: scheme and host lower-cased, the default port
/// filled in, percent escapes of unreserved characters decoded and the rest
/// upper-cased, one trailing "/" dropped, query items sorted stably by name.
/// The fragment, user, password and letter case of scheme and host do not
/// count.
struct NavigationURLIdentity {
    /// "http" or "https".
    std::string scheme;
    /// Never empty.
    std::string host;
    /// 1 to 65535.
    long long port = 0;
    /// Never empty.
    std::string path;
    /// Absent when the address has no query part; empty for a bare "?".
    std::optional<std::string> query;

    /// The identity of `text` (trimmed first); nothing for anything that is
    /// not an http or https address with a host, without a user or password
    /// and with a port in range.
    static std::optional<NavigationURLIdentity> parse(const std::optional<std::string>& text);

    /// Works on the UTF-8 bytes: "%XY" of an unreserved character becomes the
    /// character, of any other byte "%XY" in upper-case hex; a "%" not
    /// followed by two hex digits stays as it is.
    static std::string normalizeEscapes(std::string_view text);

    bool operator==(const NavigationURLIdentity&) const = default;
};

} // namespace vesk::automation
