#pragma once

// The vocabulary of the response and presentation policies that the ask
// panel's presentation rules read. The policies' own rules (which answers
// need the reading canvas, which requests ask to see the conversation) come
// with the turn policies.

#include "VeskKit/Policies/Presentation/ResponsePresentationSurface.h"

namespace vesk::agent {

struct ResponsePolicy {
    /// The expected shape of an answer.
    enum class Shape { compactAnswer, expandedAnswer, fullDraft, visualAnswer };
};

struct ResponsePresentationPolicy {
    using Surface = kit::ResponsePresentationSurface;
    enum class InputMode { typed, voice };
    struct Decision {
        Surface surface = Surface::compactOverlay;
        bool shouldSpeakAnswer = false;
        bool operator==(const Decision&) const = default;
    };
};

} // namespace vesk::agent
