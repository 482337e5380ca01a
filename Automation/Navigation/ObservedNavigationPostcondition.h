#pragma once

#include "Automation/Actions/ActionRequest.h"
#include "Perception/Observation/ComputerObservation.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

/// The one set of rules by which every part of the system decides whether an
/// `openApp` or `revealURL` request landed (the right app in front, and for a
/// web address the right page in a known browser) and whether two web
/// addresses are the same page. Pure functions; every absent or unparsable
/// input gives false, never an error.
struct ObservedNavigationPostcondition {
    ObservedNavigationPostcondition() = delete;

    /// Whether the fresh, allowed, identified observation proves that the
    /// request landed; false for every other kind.
    static bool matches(const ActionRequest& request, const perception::ComputerObservation& observation, Date now);
    /// Same origin, and the same page unless the request was for the site's
    /// root (path "/" without a query), which any page of the origin satisfies.
    static bool matchesURL(const std::optional<std::string>& observed, const std::optional<std::string>& requested);
    /// Both parse and share scheme, host and port.
    static bool sameOriginURL(const std::optional<std::string>& a, const std::optional<std::string>& b);
    /// Both parse and their identities are equal.
    static bool equivalentURL(const std::optional<std::string>& a, const std::optional<std::string>& b);
    /// It parses as an http or https identity.
    static bool isWebDocumentURL(const std::optional<std::string>& text);

    /// Lower-cased, a ".app" ending dropped, letters and numbers only
    /// ("Google Chrome.app" -> "googlechrome").
    static std::string normalizedAppName(std::string_view name);
    /// Whether the lower-cased bundle identifier begins with a known
    /// browser's ("com.apple.safari", "com.google.chrome", ...).
    static bool isKnownBrowser(std::string_view bundleIdentifier);
};

/// The landing evidence of a URL request on the observation taken after it
/// (the request's `id` and `text`, the observation's page, window and tab);
/// see perception::LocalNavigationLandingEvidence::make.
std::optional<perception::LocalNavigationLandingEvidence> landingEvidence(
    const ActionRequest& request, const perception::ComputerObservation& observation);

} // namespace vesk::automation
