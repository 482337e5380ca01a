#include "VeskKit/Policies/Panel/AskPanelPresentationState.h"

namespace vesk::kit {

bool AskPanelPresentationState::handle(Event event) noexcept {
    switch (event) {
    case Event::open:
        isDismissedByUser_ = false;
        return true;
    case Event::closeButton:
    case Event::escape:
        isDismissedByUser_ = true;
        return false;
    case Event::automaticPresentation:
        break;
    }
    return !isDismissedByUser_;
}

} // namespace vesk::kit
