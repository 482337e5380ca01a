#pragma once

#include "VeskKit/Policies/FeatureRequests/FeatureRequestController.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// What the feature-request card shows for the controller's card, free of
/// any interface toolkit: texts, which rows and buttons appear, and the
/// accessibility identifiers. The view draws it (header with a light-bulb
/// symbol, the failure line, the privacy note, the button row) and sends
/// the primary button to `FeatureRequestController::submit` and the
/// secondary one to `dismiss`. No card, no model: nothing is drawn at all.
struct FeatureRequestCardModel {
    static constexpr std::string_view kCardIdentifier = "ask-feature-request-card";
    static constexpr std::string_view kErrorIdentifier = "ask-feature-request-error";
    static constexpr std::string_view kPrimaryIdentifier = "ask-request-feature";
    static constexpr std::string_view kSecondaryIdentifier = "ask-dismiss-feature-request";
    static constexpr std::string_view kPrivacyNote =
        "Only this feature title and app version are sent. Your conversation isn’t included. A request doesn’t "
        "guarantee it will be built.";

    /// The feature's title, verbatim.
    std::string title;
    std::string subtitle;
    /// The failure message, verbatim, in `failed` only.
    std::optional<std::string> failureLine;
    bool showsPrivacyNote = true;
    /// Absent in `sent`.
    std::optional<std::string> primaryTitle;
    bool primaryEnabled = true;
    /// The progress indicator beside "Sending…".
    bool showsProgress = false;
    /// Opacity of the primary button's capsule: 0.6 while sending, else 0.95.
    double primaryFillOpacity = 0.95;
    std::string secondaryTitle;

    /// Nothing without a card.
    static std::optional<FeatureRequestCardModel> of(const std::optional<FeatureRequestController::Card>& card);

    bool operator==(const FeatureRequestCardModel&) const = default;
};

} // namespace vesk::kit
