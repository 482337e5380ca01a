#include "TaskRuntime/Research/ResearchURL.h"

#include "VeskKit/Records/URLComponents.h"

#include <algorithm>

namespace vesk::tasks {

namespace {

constexpr std::size_t kMaximumHostBytes = 253;

bool isCanonicalHost(std::string_view host) {
    if (host.empty() || host.size() > kMaximumHostBytes) return false;
    if (host.find('.') == std::string_view::npos || host.back() == '.') return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

std::optional<std::string> originOf(const kit::URLComponents& url) {
    if (url.scheme != "https") return std::nullopt;
    if (url.percentEncodedUser || url.percentEncodedPassword) return std::nullopt;
    if (url.percentEncodedQuery || url.percentEncodedFragment) return std::nullopt;
    if (url.port && *url.port != 443) return std::nullopt;
    if (!url.percentEncodedHost || !isCanonicalHost(*url.percentEncodedHost)) return std::nullopt;
    return "https://" + *url.percentEncodedHost;
}

} // namespace

std::optional<ResearchURL> ResearchURL::parse(std::string_view text) {
    const auto components = kit::URLComponents::parse(text);
    if (!components || !components->scheme) return std::nullopt;
    return ResearchURL{std::string(text), originOf(*components)};
}

std::optional<std::string> canonicalOrigin(std::string_view url) {
    const auto parsed = ResearchURL::parse(url);
    if (!parsed) return std::nullopt;
    return parsed->origin;
}

} // namespace vesk::tasks
