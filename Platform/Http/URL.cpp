#include "Platform/Http/URL.h"

#include "Base/Core/Error.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace vesk::platform {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

std::string lowercasedASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    // curl_url_set reads a C string: text with an embedded NUL would be cut
    // short and parse as something else.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    CurlUrl handle(curl_url());
    if (!handle) return std::nullopt;
    const std::string owned(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    // Only "scheme://authority" forms with a host written between "//" and
    // the path: libcurl would otherwise guess ("https:///x" as host "x").
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos || separator != text.find(':')) return std::nullopt;
    {
        std::string_view authority = text.substr(separator + 3);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        const std::size_t portColon = authority.starts_with('[') ? authority.find(':', authority.find(']'))
                                                                  : authority.find(':');
        if (authority.substr(0, portColon).empty()) return std::nullopt;
    }

    URL url;
    auto full = part(handle.get(), CURLUPART_URL);
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!full || !scheme || !host || host->empty()) return std::nullopt;
    url.text_ = std::move(*full);
    url.scheme_ = lowercasedASCII(std::move(*scheme));
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
        url.host_ = host->substr(1, host->size() - 2);
    } else {
        url.host_ = std::move(*host);
    }
    if (auto port = part(handle.get(), CURLUPART_PORT)) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (ec != std::errc{} || end != port->data() + port->size() || value > 65535) return std::nullopt;
        url.port_ = static_cast<std::uint16_t>(value);
    }
    url.path_ = part(handle.get(), CURLUPART_PATH).value_or("/");
    if (url.path_.empty()) url.path_ = "/";

    // Presence of the optional parts, from the text as written.
    const std::string_view afterScheme = text.substr(separator + 3);
    const std::size_t hash = afterScheme.find('#');
    const std::string_view beforeFragment = afterScheme.substr(0, hash);
    url.hasFragment_ = hash != std::string_view::npos;
    url.hasQuery_ = beforeFragment.find('?') != std::string_view::npos;
    const std::string_view authority = beforeFragment.substr(0, beforeFragment.find_first_of("/?"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        url.hasUser_ = true;
        url.hasPassword_ = authority.substr(0, at).find(':') != std::string_view::npos;
    }
    return url;
}

URL URL::appendingPathComponent(std::string_view component) const {
    std::string path = path_;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(component);

    CurlUrl handle(curl_url());
    std::optional<URL> appended;
    if (handle && curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK) {
        if (auto full = part(handle.get(), CURLUPART_URL)) appended = parse(*full);
    }
    if (!appended) {
        throw URLError(URLError::Case::invalidURL, "The path component cannot be appended to the URL.");
    }
    appended->hasUser_ = hasUser_;
    appended->hasPassword_ = hasPassword_;
    appended->hasQuery_ = hasQuery_;
    appended->hasFragment_ = hasFragment_;
    return *appended;
}

} // namespace vesk::platform
