#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The parts of a URL reference (RFC 3986) that the privacy rules need.
///
/// Parsing is strict, as the platform's URL components are: a reference with
/// a character that no URL may hold unescaped (spaces, control characters,
/// non-ASCII bytes, `"<>\^`{|}`), a bad percent escape, a port that is not
/// digits, or a malformed host does not parse at all. A reference without
/// "//" after its scheme has no host, so a bare "example.com" is a path and
/// "example.com:8080" a scheme with a path.
struct URLComponents {
    std::optional<std::string> scheme;
    /// The host as written (percent escapes kept, case kept); absent when the
    /// reference has no authority. May be empty ("file:///x"). An IP literal
    /// keeps its brackets.
    std::optional<std::string> percentEncodedHost;

    /// The user and password of the authority's user information, as written;
    /// absent when the reference has none ("https://@host" has an empty user).
    std::optional<std::string> percentEncodedUser;
    std::optional<std::string> percentEncodedPassword;
    /// The explicit port; absent when the authority names none (or an empty
    /// one). A port of more than 18 digits does not parse.
    std::optional<long long> port;
    /// The path as written (percent escapes kept); empty when there is none.
    std::string percentEncodedPath;
    /// The query and fragment as written, without "?" and "#"; absent when
    /// the reference has none, empty for a bare "?" or "#".
    std::optional<std::string> percentEncodedQuery;
    std::optional<std::string> percentEncodedFragment;

    /// The host with percent escapes decoded; absent as above.
    std::optional<std::string> host() const;

    static std::optional<URLComponents> parse(std::string_view text);
};

} // namespace vesk::kit
