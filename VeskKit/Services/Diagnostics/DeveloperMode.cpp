#include "VeskKit/Services/Diagnostics/DeveloperMode.h"

#include "Platform/Defaults/Defaults.h"
#include "VeskKit/Services/Diagnostics/BuildConfiguration.h"

namespace vesk::kit {

bool DeveloperMode::resolve(bool isDebugBuild, bool /*storedFlag*/) noexcept { return isDebugBuild; }

bool DeveloperMode::isEnabled(const platform::Defaults& defaults) {
    return resolve(isDebugBuild(), defaults.boolean(kSettingKey));
}

bool DeveloperMode::isEnabled() noexcept { return resolve(isDebugBuild(), false); }

} // namespace vesk::kit
