#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::documents {

/// The parts of a URL reference (RFC 3986) that the research source rules
/// look at. Parsing is strict: a character no URL may hold unescaped
/// (spaces, controls, non-ASCII bytes, `"<>\^`{|}`), a bad percent escape,
/// a port that is not digits or a malformed host makes the text no URL.
struct ResearchURL {
    /// The scheme as written; absent for a relative reference.
    std::optional<std::string> scheme;
    /// The host as written; absent without an authority ("//").
    std::optional<std::string> host;
    /// The authority names a user (and perhaps a password) before "@".
    bool hasUserInfo = false;

    static std::optional<ResearchURL> parse(std::string_view text);

    /// A public source link: it parses, its scheme is "http" or "https"
    /// (compared exactly, or ignoring letter case when
    /// `schemeIgnoringCase`), it has a non-empty host and no user or
    /// password.
    static bool isWebSource(std::string_view text, bool schemeIgnoringCase = false);
};

} // namespace vesk::documents
