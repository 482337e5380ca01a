#pragma once

#include <string_view>

namespace vesk::platform {
class Defaults;
}

namespace vesk::kit {

/// Whether developer-only features are offered (walkthrough recording, the
/// developer tools card, the developer sections of the main window and the
/// settings, the screen-guidance reliability trace): exactly in a debug
/// build. The stored flag under kSettingKey, which the settings bind a
/// toggle to, does not change the answer.
struct DeveloperMode {
    DeveloperMode() = delete;

    /// The user-defaults key of the stored flag (a Boolean; absent is false).
    static constexpr std::string_view kSettingKey = "vesk.developerMode";
    static constexpr bool kIsForcedEnabled = false;

    /// `isDebugBuild`; the stored flag is ignored.
    static bool resolve(bool isDebugBuild, bool storedFlag) noexcept;

    /// Reads the stored flag from `defaults` and resolves it for this build.
    /// Read afresh on every call.
    static bool isEnabled(const platform::Defaults& defaults);
    /// For callers without a defaults store at hand: the same answer, as no
    /// stored flag can change it.
    static bool isEnabled() noexcept;
};

} // namespace vesk::kit
