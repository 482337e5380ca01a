#include "VeskKit/Policies/Gestures/DualModifierGesture.h"

namespace vesk::kit {

bool DualModifierGesture::registerFlagsChange(Side side, bool modifierIsPressed) noexcept {
    if (!modifierIsPressed) {
        reset();
        return false;
    }
    if (side == Side::right) {
        rightIsDown_ = !rightIsDown_;
        if (!leftIsDown_) return false;
    } else {
        const bool wasDown = leftIsDown_;
        leftIsDown_ = !leftIsDown_;
        if (wasDown) return false; // the left key went up
    }
    if (rightIsDown_ && !firedForCurrentPress_) {
        firedForCurrentPress_ = true;
        return true;
    }
    return false;
}

} // namespace vesk::kit
