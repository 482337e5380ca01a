#pragma once

// Why the screen content of a request could not be read. Only the errors
// stand here so far (the ask turn's failure classifier reads them); the
// screen observation provider that raises them comes with the tool
// selection and intent policies.

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::agent {

/// The cases of AskScreenAcquisitionFailure.
enum class AskScreenAcquisitionFailureCase {
    targetUnavailable,
    secureInput,
    policyUnavailable,
    sourceBlocked,
    focusedWindowUnavailable,
    displayUnavailable,
    windowInventoryUnavailable,
    primaryWindowAmbiguous,
    primarySourceUnavailable,
    primarySourceOccluded,
    browserIdentityUnavailable,
    sourceLimit,
    detailUnavailable,
    pixelPermissionUnavailable,
    pixelCaptureUnavailable,
    pixelsNotOffered,
    textSourceUnavailable,
    sourceChanged,
    cancelled,
    accessibilityPermissionUnavailable,
    browserAutomationPermissionUnavailable,
    unknown,
    observationInvalid,
};
inline constexpr std::pair<AskScreenAcquisitionFailureCase, std::string_view> kAskScreenAcquisitionFailureCaseRaw[] = {
    {AskScreenAcquisitionFailureCase::targetUnavailable, "targetUnavailable"},
    {AskScreenAcquisitionFailureCase::secureInput, "secureInput"},
    {AskScreenAcquisitionFailureCase::policyUnavailable, "policyUnavailable"},
    {AskScreenAcquisitionFailureCase::sourceBlocked, "sourceBlocked"},
    {AskScreenAcquisitionFailureCase::focusedWindowUnavailable, "focusedWindowUnavailable"},
    {AskScreenAcquisitionFailureCase::displayUnavailable, "displayUnavailable"},
    {AskScreenAcquisitionFailureCase::windowInventoryUnavailable, "windowInventoryUnavailable"},
    {AskScreenAcquisitionFailureCase::primaryWindowAmbiguous, "primaryWindowAmbiguous"},
    {AskScreenAcquisitionFailureCase::primarySourceUnavailable, "primarySourceUnavailable"},
    {AskScreenAcquisitionFailureCase::primarySourceOccluded, "primarySourceOccluded"},
    {AskScreenAcquisitionFailureCase::browserIdentityUnavailable, "browserIdentityUnavailable"},
    {AskScreenAcquisitionFailureCase::sourceLimit, "sourceLimit"},
    {AskScreenAcquisitionFailureCase::detailUnavailable, "detailUnavailable"},
    {AskScreenAcquisitionFailureCase::pixelPermissionUnavailable, "pixelPermissionUnavailable"},
    {AskScreenAcquisitionFailureCase::pixelCaptureUnavailable, "pixelCaptureUnavailable"},
    {AskScreenAcquisitionFailureCase::pixelsNotOffered, "pixelsNotOffered"},
    {AskScreenAcquisitionFailureCase::textSourceUnavailable, "textSourceUnavailable"},
    {AskScreenAcquisitionFailureCase::sourceChanged, "sourceChanged"},
    {AskScreenAcquisitionFailureCase::cancelled, "cancelled"},
    {AskScreenAcquisitionFailureCase::accessibilityPermissionUnavailable, "accessibilityPermissionUnavailable"},
    {AskScreenAcquisitionFailureCase::browserAutomationPermissionUnavailable, "browserAutomationPermissionUnavailable"},
    {AskScreenAcquisitionFailureCase::unknown, "unknown"},
    {AskScreenAcquisitionFailureCase::observationInvalid, "observationInvalid"},
};
constexpr std::string_view toString(AskScreenAcquisitionFailureCase errorCase) {
    return rawCode(kAskScreenAcquisitionFailureCaseRaw, errorCase);
}

/// The screen content of a request could not be acquired.
class AskScreenAcquisitionFailure : public CaseError<AskScreenAcquisitionFailureCase> {
public:
    explicit AskScreenAcquisitionFailure(Case errorCase);
};

/// The cases of AskScreenObservationError.
enum class AskScreenObservationErrorCase { navigationBlocked, sourceChangedOrUnavailable };
inline constexpr std::pair<AskScreenObservationErrorCase, std::string_view> kAskScreenObservationErrorCaseRaw[] = {
    {AskScreenObservationErrorCase::navigationBlocked, "navigationBlocked"},
    {AskScreenObservationErrorCase::sourceChangedOrUnavailable, "sourceChangedOrUnavailable"},
};
constexpr std::string_view toString(AskScreenObservationErrorCase errorCase) {
    return rawCode(kAskScreenObservationErrorCaseRaw, errorCase);
}

/// Observing the screen for a request failed.
class AskScreenObservationError : public CaseError<AskScreenObservationErrorCase> {
public:
    /// `text` says why the navigation is blocked.
    static AskScreenObservationError navigationBlocked(std::string text);
    static AskScreenObservationError sourceChangedOrUnavailable();

    const std::string& text() const noexcept { return text_; }

private:
    AskScreenObservationError(Case errorCase, std::string message, std::string text);
    std::string text_;
};

} // namespace vesk::agent
