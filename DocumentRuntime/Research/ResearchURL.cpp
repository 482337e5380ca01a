#include "DocumentRuntime/Research/ResearchURL.h"

#include "Base/Text/Case.h"

namespace vesk::documents {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}
bool isPathCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryCharacter(char c) { return isPathCharacter(c) || c == '?'; }
bool isUserInfoCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; }

/// Every byte is allowed or part of a well-formed percent escape.
template <class Allowed>
bool allOf(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!allowed(text[i])) return false;
    }
    return true;
}

/// An IP literal in brackets, or a registered name (IPv4 included).
bool validHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (const char c : host.substr(1, host.size() - 2)) {
            if (!(isHex(c) || c == ':' || c == '.' || isUnreserved(c) || isSubDelimiter(c))) return false;
        }
        return true;
    }
    return allOf(host, [](char c) { return isUnreserved(c) || isSubDelimiter(c); });
}

/// Splits "user@host:port" into its parts; false when malformed.
bool readAuthority(std::string_view authority, ResearchURL& out) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (!allOf(authority.substr(0, at), isUserInfoCharacter)) return false;
        out.hasUserInfo = true;
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    for (const char c : port) {
        if (!isDigit(c)) return false;
    }
    if (!validHost(host)) return false;
    out.host = std::string(host);
    return true;
}

} // namespace

std::optional<ResearchURL> ResearchURL::parse(std::string_view text) {
    ResearchURL out;
    std::string_view rest = text;
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        if (!allOf(rest.substr(hash + 1), isQueryCharacter)) return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        if (!allOf(rest.substr(question + 1), isQueryCharacter)) return std::nullopt;
        rest = rest.substr(0, question);
    }
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!rest.empty() && isAlpha(rest.front())) {
        std::size_t i = 1;
        while (i < rest.size() && (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' ||
                                   rest[i] == '.')) {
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
        if (!readAuthority(rest.substr(0, end), out)) return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    } else if (!out.scheme) {
        // A colon in the first segment of a relative reference would have
        // been read as a scheme.
        if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) return std::nullopt;
    }
    if (!allOf(rest, isPathCharacter)) return std::nullopt;
    return out;
}

bool ResearchURL::isWebSource(std::string_view text, bool schemeIgnoringCase) {
    const auto url = parse(text);
    if (!url || !url->scheme || !url->host || url->host->empty() || url->hasUserInfo) return false;
    const std::string scheme = schemeIgnoringCase ? text::lowercased(*url->scheme) : *url->scheme;
    return scheme == "http" || scheme == "https";
}

} // namespace vesk::documents
