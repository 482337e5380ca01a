#pragma once

#include "Base/Concurrency/AsyncStream.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Vocabulary/ModelEvent.h"
#include "Platform/Http/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::models {

struct ModelRequest;

using ModelEventContinuation = AsyncStream<ModelEvent>::Continuation;

/// The idle time-out of a model stream: the longest silence between two
/// pieces of the answer. There is no limit on the whole answer.
inline constexpr std::chrono::seconds kModelStreamIdleTimeout{60};

/// Starts `run` on a task of its own, with the caller's task context, and
/// returns the events it yields (unbounded buffering). The stream finishes
/// when `run` returns and with its error when it throws; ending the stream
/// from the consumer's side cancels the task (the transfer in flight stops).
AsyncStream<ModelEvent> startModelStream(std::function<void(const ModelEventContinuation&)> run);

/// The relay's headers of a model request: "Authorization" "Bearer <token>",
/// "X-Tavren-Lane" with the usage lane, then (after a cancellation check)
/// "X-Tavren-Question-ID" and, for a question's first request,
/// "X-Tavren-Question-Start" "1".
void addRelayHeaders(platform::HttpRequest& urlRequest, std::string_view token, const ModelRequest& request);

/// Who an exchange's failures are reported as.
struct ExchangeFailureContext {
    ModelServiceFailure::Provider provider;
    ModelServiceFailure::Operation operation;
    bool hosted = true;
    std::optional<std::string> model;
};

/// The body of an error answer as the failure classifier reads it: the
/// lines joined without their line breaks, cut at `limit` bytes.
class ErrorBodyCollector {
public:
    explicit ErrorBodyCollector(std::size_t limit = ModelServiceFailure::kMaximumParsedBodyBytes) : limit_(limit) {}

    /// Adds a piece of the body; false once the text is full (read no more).
    bool feed(std::string_view chunk);
    const std::string& text() const noexcept { return text_; }

private:
    std::size_t limit_;
    std::string text_;
};

/// How an exchange of `exchangeStreaming` ended without a failure.
struct StreamedExchange {
    enum class Outcome {
        streamed,      ///< a 200 answer whose lines all went to the decoder
        stoppedAtHead, ///< `stopAfterHead` asked to stop; no body was read
        errorAnswer,   ///< any other status; `errorBody` holds its body
    };
    Outcome outcome = Outcome::streamed;
    platform::HttpResponseHead head;
    std::string errorBody;
};

/// Sends `urlRequest` and reads the answer as it arrives: a 200 answer's
/// head goes to `onStreamHead` and then its body, line by line, to `onLine`
/// (a line longer than the client's bound fails the read); for a head that
/// `stopAfterHead` accepts the transfer ends there; any other answer's body
/// is collected by an ErrorBodyCollector and reading stops once it is full.
///
/// Failures: cancellation passes unchanged as CancellationError; a
/// ModelServiceFailure thrown by the handlers passes unchanged; any other
/// error is wrapped in the transport phase before a head arrived, in the
/// stream phase while a 200 body was read and in the response phase while
/// an error body was read (both with the answer).
StreamedExchange exchangeStreaming(platform::HttpClient& session, const platform::HttpRequest& urlRequest,
                                   const ExchangeFailureContext& context,
                                   const std::function<bool(const platform::HttpResponseHead&)>& stopAfterHead,
                                   const std::function<void(const platform::HttpResponseHead&)>& onStreamHead,
                                   const std::function<void(std::string_view line)>& onLine);

/// Runs `body` and, on every way out, `onExit` (which must not throw).
template <class Body, class Exit>
decltype(auto) withExit(Body&& body, Exit&& onExit) {
    struct Guard {
        Exit& exit;
        ~Guard() { exit(); }
    } guard{onExit};
    return body();
}

} // namespace vesk::models
