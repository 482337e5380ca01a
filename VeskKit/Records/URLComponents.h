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

    /// The host with percent escapes decoded; absent as above.
    std::optional<std::string> host() const;

    static std::optional<URLComponents> parse(std::string_view text);
};

} // namespace vesk::kit
