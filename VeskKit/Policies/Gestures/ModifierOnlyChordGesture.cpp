#include "VeskKit/Policies/Gestures/ModifierOnlyChordGesture.h"

namespace vesk::kit {

std::optional<ModifierOnlyChordGesture::Signal> ModifierOnlyChordGesture::registerFlagsChange(
    bool optionIsPressed, bool commandIsPressed, bool controlIsPressed) noexcept {
    if (controlIsPressed) {
        if (bothDown_ && !discarded_) {
            discarded_ = true;
            return Signal::aborted;
        }
        return std::nullopt;
    }
    if (optionIsPressed && commandIsPressed) {
        if (bothDown_) return std::nullopt;
        bothDown_ = true;
        discarded_ = false;
        return Signal::began;
    }
    if (!bothDown_) return std::nullopt;
    bothDown_ = false;
    if (discarded_) {
        discarded_ = false;
        return std::nullopt;
    }
    return Signal::ended;
}

bool ModifierOnlyChordGesture::registerNonModifierKeyDown() noexcept {
    if (!bothDown_ || discarded_) return false;
    discarded_ = true;
    return true;
}

} // namespace vesk::kit
