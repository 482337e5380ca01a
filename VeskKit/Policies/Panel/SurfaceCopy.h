#pragma once

#include <string_view>

#include "VeskKit/Services/Capture/CoreStatus.h"

namespace vesk::kit {

/// The large title of the home page, by capture state.
struct HomeHeroTitle {
    HomeHeroTitle() = delete;

    /// "Tavren is off right now." while paused or private; "Ready when you
    /// are" while capturing or degraded.
    static std::string_view text(CaptureState state) noexcept;
};

/// The card that asks the user to turn on screen access.
struct ScreenAccessCardCopy {
    ScreenAccessCardCopy() = delete;

    static constexpr std::string_view title = "Turn on screen access";
    static constexpr std::string_view body =
        "Let Tavren see your work to remember it and help you. You can pause this anytime in Settings.";
};

} // namespace vesk::kit
