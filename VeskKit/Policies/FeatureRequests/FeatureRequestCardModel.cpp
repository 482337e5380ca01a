#include "VeskKit/Policies/FeatureRequests/FeatureRequestCardModel.h"

namespace vesk::kit {

namespace {

constexpr std::string_view kOffer =
    "Tavren doesn’t have this feature yet. Want the developers to consider adding it?";
constexpr std::string_view kThanks = "Requested. Thank you — the developers can review it.";
constexpr std::string_view kRequest = "Request this feature";

} // namespace

std::optional<FeatureRequestCardModel> FeatureRequestCardModel::of(
    const std::optional<FeatureRequestController::Card>& card) {
    if (!card) return std::nullopt;
    using State = FeatureRequestController::Card::State;
    FeatureRequestCardModel model;
    model.title = card->candidate.title;
    model.subtitle = std::string(kOffer);
    model.primaryTitle = std::string(kRequest);
    model.secondaryTitle = "Not now";
    switch (card->state) {
    case State::ready: break;
    case State::sending:
        model.primaryTitle = "Sending…";
        model.primaryEnabled = false;
        model.showsProgress = true;
        model.primaryFillOpacity = 0.6;
        model.secondaryTitle = "Close";
        break;
    case State::sent:
        model.subtitle = std::string(kThanks);
        model.showsPrivacyNote = false;
        model.primaryTitle.reset();
        model.secondaryTitle = "Done";
        break;
    case State::failed: model.failureLine = card->failureMessage; break;
    }
    return model;
}

} // namespace vesk::kit
