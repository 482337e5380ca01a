#include "ModelClients/Streaming/StreamedExchange.h"

#include "Base/Concurrency/Task.h"
#include "ModelClients/Vocabulary/ModelRequest.h"

#include <exception>
#include <memory>
#include <utility>

namespace vesk::models {

namespace {

/// Thrown from a handler to end a transfer the caller has read enough of.
struct StopReading {};

} // namespace

AsyncStream<ModelEvent> startModelStream(std::function<void(const ModelEventContinuation&)> run) {
    return AsyncStream<ModelEvent>(AsyncStreamBuffering::unbounded(), [&](ModelEventContinuation continuation) {
        CancellationSource cancel;
        continuation.onTermination([cancel](AsyncStreamTermination) mutable { cancel.cancel(); });
        spawnWithParent(cancel.token(), [continuation, run = std::move(run)] {
            // The error is handed over after its catch block has ended, so
            // this thread holds no reference to the exception once the reader
            // has it, and never frees it behind the reader's back.
            std::exception_ptr error;
            try {
                run(continuation);
            } catch (...) {
                error = std::current_exception();
            }
            continuation.finish(std::move(error));
        }).detach();
    });
}

void addRelayHeaders(platform::HttpRequest& urlRequest, std::string_view token, const ModelRequest& request) {
    urlRequest.setHeader("Authorization", "Bearer " + std::string(token));
    urlRequest.setHeader("X-Tavren-Lane", std::string(kit::toString(request.usageLane)));
    checkCancellation();
    if (request.billingQuestionID) {
        urlRequest.setHeader("X-Tavren-Question-ID", *request.billingQuestionID);
        if (request.startsBillingQuestion) urlRequest.setHeader("X-Tavren-Question-Start", "1");
    }
}

bool ErrorBodyCollector::feed(std::string_view chunk) {
    for (char c : chunk) {
        if (text_.size() >= limit_) return false;
        if (c == '\n' || c == '\r') continue;
        text_.push_back(c);
    }
    return text_.size() < limit_;
}

StreamedExchange exchangeStreaming(platform::HttpClient& session, const platform::HttpRequest& urlRequest,
                                   const ExchangeFailureContext& context,
                                   const std::function<bool(const platform::HttpResponseHead&)>& stopAfterHead,
                                   const std::function<void(const platform::HttpResponseHead&)>& onStreamHead,
                                   const std::function<void(std::string_view line)>& onLine) {
    StreamedExchange result;
    bool headArrived = false;
    ErrorBodyCollector errorBody;
    platform::LineSplitter lines;

    const auto onHead = [&](const platform::HttpResponseHead& head) {
        headArrived = true;
        result.head = head;
        if (stopAfterHead && stopAfterHead(head)) {
            result.outcome = StreamedExchange::Outcome::stoppedAtHead;
            throw StopReading{};
        }
        if (head.status == 200) {
            result.outcome = StreamedExchange::Outcome::streamed;
            onStreamHead(result.head);
        } else {
            result.outcome = StreamedExchange::Outcome::errorAnswer;
        }
    };
    const auto onBody = [&](std::string_view chunk) {
        if (result.outcome == StreamedExchange::Outcome::streamed) {
            lines.feed(chunk, onLine);
        } else if (!errorBody.feed(chunk)) {
            throw StopReading{};
        }
    };

    try {
        try {
            session.send(urlRequest, onHead, onBody);
            if (result.outcome == StreamedExchange::Outcome::streamed) lines.finish(onLine);
        } catch (const StopReading&) {
        }
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        using Phase = ModelServiceFailure::Phase;
        const Phase phase = !headArrived ? Phase::transport
                            : result.outcome == StreamedExchange::Outcome::streamed ? Phase::stream
                                                                                   : Phase::response;
        throw ModelServiceFailure::wrapping(std::current_exception(), context.provider, context.operation, phase,
                                            context.hosted, context.model, headArrived ? &result.head : nullptr);
    }
    result.errorBody = errorBody.text();
    return result;
}

} // namespace vesk::models
