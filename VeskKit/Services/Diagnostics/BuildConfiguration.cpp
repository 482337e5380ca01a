#include "VeskKit/Services/Diagnostics/BuildConfiguration.h"

namespace vesk::kit {

bool isDebugBuild() noexcept {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

} // namespace vesk::kit
