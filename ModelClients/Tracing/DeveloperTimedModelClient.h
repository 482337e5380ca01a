#pragma once

#include "ModelClients/Vocabulary/ModelClient.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <memory>

namespace vesk::models {

/// Model calls as `model` spans of the developer task timeline.
struct DeveloperModelTrace {
    DeveloperModelTrace() = delete;

    /// Starts `client`'s stream for `request`. While tracing is on for the
    /// bound task (`kit::DeveloperTaskTrace::id()`), returns a relay stream
    /// (unbounded) that times the call as a `model` span with the request's
    /// usage lane and model: the first text or tool use, the largest token
    /// counts and a routed model are measured, and the span ends `returned`,
    /// `failed` or `cancelled` with the call. Every event and the final error
    /// reach the consumer unchanged. The relay runs on its own thread with
    /// the caller's task context; cancelling or dropping the relay stream
    /// cancels the relay, which cancels the upstream.
    ///
    /// With tracing off, returns the client's own stream untouched.
    static AsyncStream<ModelEvent> modelStream(
        const ModelClient& client, const ModelRequest& request,
        const kit::DeveloperTaskTraceEnvironment& environment = kit::DeveloperTaskTraceEnvironment::shared());

    /// Feeds one event to a model span's measurements.
    static void observe(kit::DeveloperTaskSpan& span, const ModelEvent& event);
};

/// A model client whose every call goes through `DeveloperModelTrace::modelStream`.
class DeveloperTimedModelClient final : public ModelClient {
public:
    explicit DeveloperTimedModelClient(
        std::shared_ptr<const ModelClient> base,
        kit::DeveloperTaskTraceEnvironment environment = kit::DeveloperTaskTraceEnvironment::shared());

    AsyncStream<ModelEvent> stream(const ModelRequest& request) const override;

private:
    std::shared_ptr<const ModelClient> base_;
    kit::DeveloperTaskTraceEnvironment environment_;
};

} // namespace vesk::models
