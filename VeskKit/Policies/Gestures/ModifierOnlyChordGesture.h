#pragma once

#include <optional>

namespace vesk::kit {

/// The hold-to-talk chord Option+Command. A chord yields `began` and then
/// exactly one of `ended` (Option or Command released with nothing else
/// happening) or `aborted` (Control joined, or another key was pressed,
/// first). After `aborted` the release gives no signal and re-arms. Control
/// held when Option and Command come together prevents the start.
class ModifierOnlyChordGesture {
public:
    enum class Signal { began, ended, aborted };

    ModifierOnlyChordGesture() = default;

    /// Option and Command are both held and the chord has begun.
    bool bothDown() const noexcept { return bothDown_; }
    /// The current chord was spoiled and must not end normally.
    bool discarded() const noexcept { return discarded_; }

    /// Fed the three flags after each change; no signal means nothing to do.
    std::optional<Signal> registerFlagsChange(bool optionIsPressed, bool commandIsPressed,
                                              bool controlIsPressed) noexcept;
    /// A key-down of any other key: true when it spoiled a held chord.
    bool registerNonModifierKeyDown() noexcept;
    void reset() noexcept { *this = ModifierOnlyChordGesture(); }

    bool operator==(const ModifierOnlyChordGesture&) const = default;

private:
    bool bothDown_ = false;
    bool discarded_ = false;
};

} // namespace vesk::kit
