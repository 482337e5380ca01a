#include "Automation/Navigation/NavigationURLIdentity.h"

#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/URLComponents.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vesk::automation {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string normalizedQuery(std::string_view query) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = query.find('&', start);
        items.push_back(NavigationURLIdentity::normalizeEscapes(query.substr(start, end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const auto name = [](const std::string& item) { return std::string_view(item).substr(0, item.find('=')); };
    std::stable_sort(items.begin(), items.end(),
                     [&](const std::string& a, const std::string& b) { return name(a) < name(b); });
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += '&';
        joined += items[i];
    }
    return joined;
}

} // namespace

std::string NavigationURLIdentity::normalizeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%' || i + 2 >= text.size()) {
            out.push_back(c);
            continue;
        }
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            out.push_back('%');
            continue;
        }
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (isUnreserved(byte)) {
            out.push_back(static_cast<char>(byte));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
        i += 2;
    }
    return out;
}

std::optional<NavigationURLIdentity> NavigationURLIdentity::parse(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto components = kit::URLComponents::parse(text::trimmingWhitespaceAndNewlines(*text));
    if (!components || !components->scheme || !components->percentEncodedHost) return std::nullopt;
    NavigationURLIdentity identity;
    identity.scheme = text::lowercased(*components->scheme);
    if (identity.scheme != "http" && identity.scheme != "https") return std::nullopt;
    identity.host = text::lowercased(*components->percentEncodedHost);
    if (identity.host.empty()) return std::nullopt;
    if (components->percentEncodedUser || components->percentEncodedPassword) return std::nullopt;
    identity.port = components->port.value_or(identity.scheme == "https" ? 443 : 80);
    if (identity.port < 1 || identity.port > 65535) return std::nullopt;

    identity.path = normalizeEscapes(components->percentEncodedPath);
    if (identity.path.empty()) identity.path = "/";
    if (identity.path.size() >= 2 && identity.path.ends_with('/') && !identity.path.ends_with("//")) {
        identity.path.pop_back();
    }
    if (components->percentEncodedQuery) identity.query = normalizedQuery(*components->percentEncodedQuery);
    return identity;
}

} // namespace vesk::automation
