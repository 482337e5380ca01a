#include "VeskKit/Policies/Panel/SurfaceCopy.h"

namespace vesk::kit {

std::string_view HomeHeroTitle::text(CaptureState state) noexcept {
    switch (state) {
    case CaptureState::paused:
    case CaptureState::privateMode:
        return "Tavren is off right now.";
    case CaptureState::capturing:
    case CaptureState::degraded:
        break;
    }
    return "Ready when you are";
}

} // namespace vesk::kit
