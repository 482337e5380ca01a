#include "VeskKit/Services/Config/UpdateReminderPolicy.h"

namespace vesk::kit {

void UpdateReminderPolicy::found(const AvailableAppUpdate& update) {
    if (available && update.build < available->build) return;
    if (!available || *available != update) dismissed = false;
    available = update;
}

} // namespace vesk::kit
