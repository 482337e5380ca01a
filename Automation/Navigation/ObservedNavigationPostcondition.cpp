#include "Automation/Navigation/ObservedNavigationPostcondition.h"

#include "Automation/Navigation/NavigationURLIdentity.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <array>
#include <cmath>

#include <unicode/uchar.h>

namespace vesk::automation {

namespace {

using perception::ComputerObservation;
using perception::ComputerObservationPrivacyDecision;

constexpr std::array<std::string_view, 6> kKnownBrowserPrefixes = {
    "com.apple.safari",      "com.google.chrome",   "company.thebrowser.browser",
    "com.microsoft.edgemac", "org.mozilla.firefox", "com.brave.browser",
};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return text::folding(a, text::FoldingOptions::caseInsensitive, "") ==
           text::folding(b, text::FoldingOptions::caseInsensitive, "");
}

bool validFrame(const perception::ObservationRect& frame) {
    return std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) && std::isfinite(frame.size.width) &&
           std::isfinite(frame.size.height) && frame.width() > 1 && frame.height() > 1;
}

/// The app check of a navigation request against the observed process and
/// bundle: the pinned identity, else the target's bundle, else nothing.
std::optional<bool> pinnedAppMatches(const ActionRequest& request, std::int32_t process, const std::string& bundle) {
    if (request.localNavigationIdentity) {
        const auto& identity = *request.localNavigationIdentity;
        if (identity.processIdentifier != process) return false;
        return equalIgnoringCase(identity.application.bundleIdentifier, bundle);
    }
    if (request.target && request.target->appBundleId) return equalIgnoringCase(*request.target->appBundleId, bundle);
    return std::nullopt;
}

bool openAppLanded(const ActionRequest& request, const ComputerObservation& observation, std::int32_t process,
                   const std::string& bundle) {
    if (const auto pinned = pinnedAppMatches(request, process, bundle)) return *pinned;
    std::string name;
    if (request.text) {
        name = text::trimmingWhitespaceAndNewlines(*request.text);
    } else if (request.target && request.target->title) {
        name = *request.target->title;
    } else {
        return false;
    }
    if (name.empty()) return false;
    if (equalIgnoringCase(name, bundle)) return true;
    const std::string normalized = ObservedNavigationPostcondition::normalizedAppName(name);
    if (normalized.empty()) return false;
    return normalized == ObservedNavigationPostcondition::normalizedAppName(observation.appName.value_or(""));
}

bool landingEvidenceProves(const ActionRequest& request, const ComputerObservation& observation,
                           std::int32_t process, const std::string& bundle) {
    const auto& evidence = observation.localNavigationLandingEvidence;
    const auto& metadata = *observation.metadata;
    return evidence && evidence->requestID == request.id && request.text && evidence->requestedURL == *request.text &&
           observation.url && evidence->observedURL == *observation.url && evidence->observationID == observation.id &&
           evidence->generation == metadata.generation && evidence->processIdentifier == process &&
           evidence->bundleIdentifier == bundle && evidence->windowIdentifier == metadata.window->identifier &&
           metadata.browserTabIdentifier && *metadata.browserTabIdentifier == evidence->tabIdentifier &&
           ObservedNavigationPostcondition::sameOriginURL(evidence->observedURL, evidence->requestedURL);
}

bool revealURLLanded(const ActionRequest& request, const ComputerObservation& observation, std::int32_t process,
                     const std::string& bundle) {
    if (const auto pinned = pinnedAppMatches(request, process, bundle); pinned && !*pinned) return false;
    const auto& metadata = *observation.metadata;
    if (!metadata.privacy.urlWasAvailable || metadata.privacy.isIncognito) return false;
    if (!metadata.window || metadata.window->identifier.empty() || !validFrame(metadata.window->frame)) return false;
    if (!ObservedNavigationPostcondition::isKnownBrowser(bundle)) return false;
    if (ObservedNavigationPostcondition::matchesURL(observation.url, request.text)) return true;
    return landingEvidenceProves(request, observation, process, bundle);
}

} // namespace

bool ObservedNavigationPostcondition::matches(const ActionRequest& request, const ComputerObservation& observation,
                                              Date now) {
    if (request.kind != ActionKind::openApp && request.kind != ActionKind::revealURL) return false;
    if (observation.privacyBlockedReason) return false;
    const auto& metadata = observation.metadata;
    if (!metadata || metadata->privacy.decision != ComputerObservationPrivacyDecision::allowed) return false;
    if (observation.capturedAt > now || metadata->freshUntil < now) return false;
    if (!observation.processIdentifier || *observation.processIdentifier < 1 ||
        metadata->processIdentifier != observation.processIdentifier) {
        return false;
    }
    if (!observation.appBundleId || observation.appBundleId->empty() || !metadata->appBundleId ||
        !equalIgnoringCase(*observation.appBundleId, *metadata->appBundleId)) {
        return false;
    }
    const std::int32_t process = *observation.processIdentifier;
    const std::string& bundle = *observation.appBundleId;
    if (request.kind == ActionKind::openApp) return openAppLanded(request, observation, process, bundle);
    return revealURLLanded(request, observation, process, bundle);
}

bool ObservedNavigationPostcondition::matchesURL(const std::optional<std::string>& observed,
                                                 const std::optional<std::string>& requested) {
    const auto seen = NavigationURLIdentity::parse(observed);
    const auto asked = NavigationURLIdentity::parse(requested);
    if (!seen || !asked) return false;
    if (seen->scheme != asked->scheme || seen->host != asked->host || seen->port != asked->port) return false;
    if (asked->path == "/" && !asked->query) return true;
    return *seen == *asked;
}

bool ObservedNavigationPostcondition::sameOriginURL(const std::optional<std::string>& a,
                                                    const std::optional<std::string>& b) {
    const auto first = NavigationURLIdentity::parse(a);
    const auto second = NavigationURLIdentity::parse(b);
    return first && second && first->scheme == second->scheme && first->host == second->host &&
           first->port == second->port;
}

bool ObservedNavigationPostcondition::equivalentURL(const std::optional<std::string>& a,
                                                    const std::optional<std::string>& b) {
    const auto first = NavigationURLIdentity::parse(a);
    const auto second = NavigationURLIdentity::parse(b);
    return first && second && *first == *second;
}

bool ObservedNavigationPostcondition::isWebDocumentURL(const std::optional<std::string>& text) {
    return NavigationURLIdentity::parse(text).has_value();
}

std::string ObservedNavigationPostcondition::normalizedAppName(std::string_view name) {
    std::string base(name);
    if (text::lowercased(name).ends_with(".app")) base = text::dropLast(name, 4);
    const std::string lowered = text::lowercased(base);
    std::string out;
    for (std::size_t offset = 0; offset < lowered.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(lowered, offset);
        if ((U_GET_GC_MASK(static_cast<UChar32>(decoded.scalar)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) text::appendUTF8(out, decoded.scalar);
        offset += decoded.length;
    }
    return out;
}

bool ObservedNavigationPostcondition::isKnownBrowser(std::string_view bundleIdentifier) {
    const std::string lowered = text::lowercased(bundleIdentifier);
    for (std::string_view prefix : kKnownBrowserPrefixes) {
        if (lowered.starts_with(prefix)) return true;
    }
    return false;
}

std::optional<perception::LocalNavigationLandingEvidence> landingEvidence(const ActionRequest& request,
                                                                          const ComputerObservation& observation) {
    return perception::LocalNavigationLandingEvidence::make(request.id, request.text, observation);
}

} // namespace vesk::automation
