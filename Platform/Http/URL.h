#pragma once

#include "Base/Core/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::platform {

/// The one case of URLError.
enum class URLErrorCase { invalidURL };

inline constexpr std::pair<URLErrorCase, std::string_view> kURLErrorCaseRaw[] = {
    {URLErrorCase::invalidURL, "invalid_url"},
};

constexpr std::string_view toString(URLErrorCase errorCase) { return rawCode(kURLErrorCaseRaw, errorCase); }

/// A URL that cannot be built from its parts.
class URLError : public CaseError<URLErrorCase> {
public:
    URLError(Case errorCase, const std::string& message) : CaseError(errorCase, message) {}
};

/// An absolute URL as the HTTP client reads it (libcurl's URL parser), with
/// the parts the callers check before they send anything.
///
/// - `host()` is the host without the brackets of an IP literal: "[::1]"
///   reads as "::1", so it compares with the names callers allow.
/// - The presence of a user, a password, a query and a fragment is taken from
///   the text as written, so an empty query ("https://h/?") or an empty user
///   ("https://@h/") still counts as present.
/// - `string()` is the text libcurl sends (the scheme and host lower-cased,
///   an empty path written as "/").
class URL {
public:
    /// The URL written as `text`: it must carry a scheme and an authority
    /// with a non-empty host ("scheme://host..."); anything libcurl refuses,
    /// text with white space or control characters included, gives nothing.
    static std::optional<URL> parse(std::string_view text);

    const std::string& string() const noexcept { return text_; }
    /// The scheme, lower-cased.
    const std::string& scheme() const noexcept { return scheme_; }
    /// The host as written, without IP-literal brackets (case kept).
    const std::string& host() const noexcept { return host_; }
    /// The port when one is written.
    std::optional<std::uint16_t> port() const noexcept { return port_; }
    /// The path, "/" at least.
    const std::string& path() const noexcept { return path_; }

    bool hasUser() const noexcept { return hasUser_; }
    bool hasPassword() const noexcept { return hasPassword_; }
    bool hasQuery() const noexcept { return hasQuery_; }
    bool hasFragment() const noexcept { return hasFragment_; }

    /// This URL with `component` appended to its path, one "/" between them
    /// ("https://h/base" + "v1/x" -> "https://h/base/v1/x", "https://h/" +
    /// "v1/x" -> "https://h/v1/x"). Query and fragment stay as they were.
    /// `component` is taken as written (no percent-encoding is added); one
    /// that libcurl refuses throws URLError.
    URL appendingPathComponent(std::string_view component) const;

    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

private:
    URL() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    bool hasUser_ = false;
    bool hasPassword_ = false;
    bool hasQuery_ = false;
    bool hasFragment_ = false;
};

} // namespace vesk::platform
