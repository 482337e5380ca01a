#pragma once

#include "Base/Concurrency/AsyncStream.h"
#include "ModelClients/Vocabulary/ModelEvent.h"
#include "ModelClients/Vocabulary/ModelRequest.h"

namespace vesk::models {

/// Anything that answers a model request: the provider clients, the
/// provider dispatcher and the developer trace's timing wrapper.
class ModelClient {
public:
    virtual ~ModelClient() = default;

    /// Starts the call and returns its events. The stream finishes normally
    /// when the model's turn has ended and with an error (as a rule a
    /// `ModelServiceFailure`) when the call failed; cancelling it from the
    /// consumer's side cancels the call. One consumer per stream.
    virtual AsyncStream<ModelEvent> stream(const ModelRequest& request) const = 0;
};

} // namespace vesk::models
