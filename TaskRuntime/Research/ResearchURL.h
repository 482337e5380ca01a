#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::tasks {

/// A URL of public research as the research records read it: an absolute
/// RFC 3986 reference, parsed strictly and kept exactly as written, so its
/// absolute string is its own text and a brief's allowed URL equals what a
/// page claim requests byte for byte.
struct ResearchURL {
    /// The text as written.
    std::string absoluteString;
    /// The canonical origin, or nothing (see canonicalOrigin).
    std::optional<std::string> origin;

    /// The URL written as `text`: a strict parse with a scheme; nothing for
    /// anything else (a relative reference, spaces, control characters,
    /// non-ASCII bytes, a bad escape or host).
    static std::optional<ResearchURL> parse(std::string_view text);
};

/// The canonical origin of a URL: "https://" + host, only for the scheme
/// "https" exactly, no user, password, query or fragment (even empty ones),
/// no port or the port 443, and a host that is already lower-case, at most
/// 253 bytes, holds a ".", does not end in "." and uses only a-z, 0-9, "-"
/// and ".". The path is not examined. Any breach, or text that does not
/// parse, has none.
///
/// This checks the form of an origin only: a host such as
/// "169.254.169.254" passes, so whatever fetches a page must still refuse
/// addresses that are not public.
std::optional<std::string> canonicalOrigin(std::string_view url);

} // namespace vesk::tasks
