#include "ModelClients/Tracing/DeveloperTimedModelClient.h"

#include "Base/Concurrency/Task.h"

#include <exception>
#include <utility>

namespace vesk::models {

namespace {

using Outcome = kit::DeveloperTaskSpanOutcome;

/// Step through the upstream on the relay's own thread; the relay's token is
/// the current one, so a cancelled relay stops waiting on the upstream (and
/// cancels it).
void relay(AsyncStream<ModelEvent>& upstream, kit::DeveloperTaskSpan& span,
           const AsyncStream<ModelEvent>::Continuation& downstream) {
    try {
        while (auto event = upstream.next()) {
            checkCancellation();
            DeveloperModelTrace::observe(span, *event);
            downstream.yield(std::move(*event));
        }
        span.finish(isTaskCancelled() ? Outcome::cancelled : Outcome::returned);
        downstream.finish();
    } catch (...) {
        const auto error = std::current_exception();
        span.finish(isCancellationError(error) || isTaskCancelled() ? Outcome::cancelled : Outcome::failed);
        downstream.finish(error);
    }
}

} // namespace

void DeveloperModelTrace::observe(kit::DeveloperTaskSpan& span, const ModelEvent& event) {
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, ModelEvent::TextDelta> ||
                          std::is_same_v<Payload, ModelEvent::ToolUse>) {
                span.observeOutput();
            } else if constexpr (std::is_same_v<Payload, ModelEvent::Usage>) {
                span.observeUsage(payload.inputTokens, payload.outputTokens);
            } else if constexpr (std::is_same_v<Payload, ModelEvent::RoutedModel>) {
                span.observeRoutedModel(payload.model);
            }
        },
        event.payload);
}

AsyncStream<ModelEvent> DeveloperModelTrace::modelStream(const ModelClient& client, const ModelRequest& request,
                                                         const kit::DeveloperTaskTraceEnvironment& environment) {
    auto span = kit::DeveloperTaskTrace::beginModelSpan(request.usageLane, request.model, environment);
    if (!span) return client.stream(request);
    auto upstream = std::make_shared<AsyncStream<ModelEvent>>(client.stream(request));
    return AsyncStream<ModelEvent>(
        AsyncStreamBuffering::unbounded(), [&](AsyncStream<ModelEvent>::Continuation downstream) {
            CancellationSource cancel;
            downstream.onTermination([cancel, span](AsyncStreamTermination termination) mutable {
                if (termination == AsyncStreamTermination::cancelled) span->finish(Outcome::cancelled);
                cancel.cancel();
            });
            spawnWithParent(cancel.token(), [upstream, span, downstream] { relay(*upstream, *span, downstream); })
                .detach();
        });
}

DeveloperTimedModelClient::DeveloperTimedModelClient(std::shared_ptr<const ModelClient> base,
                                                     kit::DeveloperTaskTraceEnvironment environment)
    : base_(std::move(base)), environment_(std::move(environment)) {}

AsyncStream<ModelEvent> DeveloperTimedModelClient::stream(const ModelRequest& request) const {
    return DeveloperModelTrace::modelStream(*base_, request, environment_);
}

} // namespace vesk::models
