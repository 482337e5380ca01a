#pragma once

namespace vesk::kit {

/// Recognises both keys of a modifier pair held together (the two Option
/// keys). Fed every flags-changed event of either key with whether the
/// modifier's flag is still set. Each event of a side flips that side's
/// state, since a key reports both going down and coming up; only the flag
/// turning off clears everything. Fires once when the second key goes down
/// while the first is held, and not again until both are released.
/// Keeps no clock: only the order of events counts.
class DualModifierGesture {
public:
    enum class Side { left, right };

    DualModifierGesture() = default;

    bool leftIsDown() const noexcept { return leftIsDown_; }
    bool rightIsDown() const noexcept { return rightIsDown_; }
    bool firedForCurrentPress() const noexcept { return firedForCurrentPress_; }

    /// True exactly when the gesture fires.
    bool registerFlagsChange(Side side, bool modifierIsPressed) noexcept;
    void reset() noexcept { *this = DualModifierGesture(); }

    bool operator==(const DualModifierGesture&) const = default;

private:
    bool leftIsDown_ = false;
    bool rightIsDown_ = false;
    bool firedForCurrentPress_ = false;
};

} // namespace vesk::kit
