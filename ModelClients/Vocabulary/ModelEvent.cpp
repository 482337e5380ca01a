#include "ModelClients/Vocabulary/ModelEvent.h"

namespace vesk::models {

std::optional<kit::AskFailure> ModelStreamCompletion::failure() const {
    if (!receivedTerminalEvent) return kit::AskFailure::malformedResponse;
    if (yieldedUsefulOutput) return std::nullopt;
    return kit::AskFailure::emptyResponse;
}

} // namespace vesk::models
