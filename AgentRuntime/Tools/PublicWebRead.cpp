#include "AgentRuntime/Tools/PublicWebRead.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/URLComponents.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

namespace vesk::agent {

namespace {

constexpr std::size_t kMaxURLCharacters = 2000;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isPublicIPv4(const std::array<std::uint8_t, 4>& a) {
    if (a[0] == 0 || a[0] == 10 || a[0] == 127 || a[0] >= 224) return false;
    if (a[0] == 169 && a[1] == 254) return false;
    if (a[0] == 172 && (a[1] & 0xF0) == 16) return false;
    if (a[0] == 192 && a[1] == 168) return false;
    if (a[0] == 100 && (a[1] & 0xC0) == 64) return false;
    if (a[0] == 192 && a[1] == 0 && (a[2] == 0 || a[2] == 2)) return false;
    if (a[0] == 198 && (a[1] == 18 || a[1] == 19 || (a[1] == 51 && a[2] == 100))) return false;
    if (a[0] == 203 && a[1] == 0 && a[2] == 113) return false;
    return true;
}

bool isPublicIPv6(const std::array<std::uint8_t, 16>& a) {
    bool zeroPrefix = true;
    for (int i = 0; i < 10; ++i) zeroPrefix = zeroPrefix && a[i] == 0;
    // ::, ::1 and the IPv4-compatible and IPv4-mapped forms.
    if (zeroPrefix && ((a[10] == 0 && a[11] == 0) || (a[10] == 0xFF && a[11] == 0xFF))) {
        if (a[10] == 0xFF) return isPublicIPv4({a[12], a[13], a[14], a[15]});
        return false;
    }
    if ((a[0] & 0xFE) == 0xFC) return false;                    // unique local
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;    // link-local
    if (a[0] == 0xFF) return false;                             // multicast
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) return false; // documentation
    return true;
}

} // namespace

bool WebURL::isPublicHost(std::string_view rawHost) {
    std::string host = text::lowercased(rawHost);
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        std::array<std::uint8_t, 16> address{};
        const std::string literal = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, literal.c_str(), address.data()) == 1 && isPublicIPv6(address);
    }
    if (host.back() == '.') host.pop_back();
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, host.c_str(), v4.data()) == 1) return isPublicIPv4(v4);
    if (host.empty() || host.find('.') == std::string::npos) return false;
    if (host == "localhost" || endsWith(host, ".localhost")) return false;
    for (const std::string_view suffix : {".local", ".internal", ".lan", ".home.arpa"}) {
        if (endsWith(host, suffix)) return false;
    }
    return true;
}

std::optional<WebURL> WebURL::publicWebURL(std::string_view text) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty() || text::characterCount(trimmed) > kMaxURLCharacters) return std::nullopt;
    const auto parts = kit::URLComponents::parse(trimmed);
    if (!parts || !parts->scheme) return std::nullopt;
    const std::string scheme = text::lowercased(*parts->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (parts->percentEncodedUser || parts->percentEncodedPassword) return std::nullopt;
    if (parts->port && *parts->port != 80 && *parts->port != 443) return std::nullopt;
    const auto host = parts->host();
    if (!host || !isPublicHost(*host)) return std::nullopt;
    return WebURL{trimmed};
}

} // namespace vesk::agent
