#pragma once

namespace vesk::kit {

/// Where an answer is presented (`ResponsePresentationPolicy.Surface`); the
/// response policies decide it, the support report names it.
enum class ResponsePresentationSurface {
    spatialGuide,
    voiceOnly,
    visualOverlay,
    compactOverlay,
    readingCanvas,
    approval,
};

} // namespace vesk::kit
