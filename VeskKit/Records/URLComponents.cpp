#include "VeskKit/Records/URLComponents.h"

namespace vesk::kit {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

/// Every byte is one of `allowed` or part of a well-formed percent escape.
template <class Allowed>
bool allOf(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!allowed(c)) return false;
    }
    return true;
}

bool isPathChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryChar(char c) { return isPathChar(c) || c == '?'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

/// A host as RFC 3986 allows it: an IP literal in brackets, or a registered
/// name (which covers IPv4 addresses) of unreserved characters, escapes and
/// sub-delimiters.
bool isValidHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        std::string_view inner = host.substr(1, host.size() - 2);
        for (char c : inner) {
            if (!(isHex(c) || c == ':' || c == '.' || isUnreserved(c) || isSubDelim(c))) return false;
        }
        return true;
    }
    return allOf(host, [](char c) { return isUnreserved(c) || isSubDelim(c); });
}

} // namespace

std::optional<std::string> URLComponents::host() const {
    if (!percentEncodedHost) return std::nullopt;
    const std::string& raw = *percentEncodedHost;
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
            out.push_back(static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
            i += 2;
        } else {
            out.push_back(raw[i]);
        }
    }
    return out;
}

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    URLComponents out;
    std::string_view rest = text;

    // Fragment and query first: they may hold "/", ":" and "?" freely.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        if (!allOf(rest.substr(hash + 1), isQueryChar)) return std::nullopt;
        out.percentEncodedFragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        if (!allOf(rest.substr(question + 1), isQueryChar)) return std::nullopt;
        out.percentEncodedQuery = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!rest.empty() && isAlpha(rest.front())) {
        std::size_t i = 1;
        while (i < rest.size() && (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' ||
                                   rest[i] == '-' || rest[i] == '.')) {
            ++i;
        }
        if (i < rest.size() && rest[i] == ':') {
            out.scheme = std::string(rest.substr(0, i));
            rest = rest.substr(i + 1);
        }
    }

    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        const std::size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            if (!allOf(userInfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; })) {
                return std::nullopt;
            }
            const std::size_t colon = userInfo.find(':');
            out.percentEncodedUser = std::string(userInfo.substr(0, colon));
            if (colon != std::string_view::npos) out.percentEncodedPassword = std::string(userInfo.substr(colon + 1));
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        if (!authority.empty() && authority.front() == '[') {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        for (char c : port) {
            if (!isDigit(c)) return std::nullopt;
        }
        if (port.size() > 18) return std::nullopt;
        if (!port.empty()) out.port = std::stoll(std::string(port));
        if (!isValidHost(host)) return std::nullopt;
        out.percentEncodedHost = std::string(host);
    } else if (!out.scheme) {
        // A relative reference: a colon in its first segment would have been
        // read as a scheme, so RFC 3986 does not allow one there.
        const std::string_view firstSegment = rest.substr(0, rest.find('/'));
        if (firstSegment.find(':') != std::string_view::npos) return std::nullopt;
    }

    if (!allOf(rest, isPathChar)) return std::nullopt;
    out.percentEncodedPath = std::string(rest);
    return out;
}

} // namespace vesk::kit
