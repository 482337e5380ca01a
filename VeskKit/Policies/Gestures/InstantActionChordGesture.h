#pragma once

namespace vesk::kit {

/// Control+Option+Command held together: true once when the third key
/// joins, quiet while all three stay held, re-armed as soon as any is released.
class InstantActionChordGesture {
public:
    InstantActionChordGesture() = default;

    bool firedForCurrentPress() const noexcept { return firedForCurrentPress_; }

    /// Fed the three flags after each change; true exactly when the chord completes.
    bool registerFlagsChange(bool controlIsPressed, bool optionIsPressed, bool commandIsPressed) noexcept {
        const bool all = controlIsPressed && optionIsPressed && commandIsPressed;
        if (all && firedForCurrentPress_) return false;
        firedForCurrentPress_ = all;
        return all;
    }
    void reset() noexcept { firedForCurrentPress_ = false; }

    bool operator==(const InstantActionChordGesture&) const = default;

private:
    bool firedForCurrentPress_ = false;
};

} // namespace vesk::kit
