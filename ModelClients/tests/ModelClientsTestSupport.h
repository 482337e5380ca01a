#pragma once

// A fake hosted relay on 127.0.0.1 for the provider clients: the real HTTP
// client against the loopback test server, answers scripted as the relay
// sends them (chunked server-sent events, error statuses with headers), and
// a client environment on a manual clock with its own ledger and trace.

#include "Base/Concurrency/AsyncStream.h"
#include "Base/Time/ManualClock.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Streaming/ModelClientEnvironment.h"
#include "ModelClients/Streaming/StreamDecoding.h"
#include "ModelClients/Vocabulary/ModelEvent.h"
#include "ModelClients/Vocabulary/ModelRequest.h"
#include "Platform/Http/CurlHttpClient.h"
#include "Platform/Http/URL.h"
#include "Platform/Testing/TestHttpServer.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Metering/UsageLedger.h"

#include <gtest/gtest.h>

#include <exception>
#include <ostream>
#include <variant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::models {

/// Readable events in test failures.
inline void PrintTo(const ModelEvent& event, std::ostream* os) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ModelEvent::RoutedModel>) *os << "routedModel(" << e.model << ")";
            if constexpr (std::is_same_v<T, ModelEvent::TextDelta>) *os << "textDelta(" << e.text << ")";
            if constexpr (std::is_same_v<T, ModelEvent::ToolUse>)
                *os << "toolUse(" << e.id << ", " << e.name << ", " << e.inputJSON << ")";
            if constexpr (std::is_same_v<T, ModelEvent::Thinking>) *os << "thinking(" << e.text << ", " << e.signature << ")";
            if constexpr (std::is_same_v<T, ModelEvent::RedactedThinking>) *os << "redactedThinking(" << e.data << ")";
            if constexpr (std::is_same_v<T, ModelEvent::Usage>) *os << "usage(" << e.inputTokens << ", " << e.outputTokens << ")";
            if constexpr (std::is_same_v<T, ModelEvent::Stopped>) *os << "stopped(" << e.reason << ")";
        },
        event.payload);
}

} // namespace vesk::models

namespace vesk::models::testing {

using platform::testing::TestHeaders;
using platform::testing::TestHttpExchange;
using platform::testing::TestHttpServer;

inline std::shared_ptr<platform::HttpClient> loopbackSession() {
    platform::CurlHttpClient::Configuration configuration;
    configuration.useEnvironmentProxy = false;
    return std::make_shared<platform::CurlHttpClient>(configuration);
}

/// A manual clock, a private ledger and an enabled private trace; retry
/// jitter 0.
struct TestEnvironment {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromReferenceSeconds(800000000));
    std::shared_ptr<kit::UsageLedger> ledger = std::make_shared<kit::UsageLedger>();
    std::shared_ptr<kit::DeveloperDiagnostics> diagnostics =
        std::make_shared<kit::DeveloperDiagnostics>(100, [] { return true; });

    ModelClientEnvironment environment() const {
        ModelClientEnvironment environment;
        environment.clock = clock;
        environment.ledger = ledger;
        environment.diagnostics = diagnostics;
        environment.randomFraction = [] { return 0.0; };
        return environment;
    }

    std::vector<kit::DeveloperTraceEvent> traces(std::string_view title) const {
        std::vector<kit::DeveloperTraceEvent> found;
        for (auto& event : diagnostics->snapshot(std::nullopt, 100)) {
            if (event.title() == title) found.push_back(event);
        }
        return found;
    }
};

/// Sends `lines` as one chunk each, each followed by a blank line, as a
/// server-sent event stream.
inline void sendEventStream(TestHttpExchange& exchange, const std::vector<std::string>& lines,
                            TestHeaders headers = {}) {
    headers.insert(headers.begin(), {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}});
    exchange.sendHead(200, headers);
    for (const std::string& line : lines) exchange.sendChunk(line + "\n\n");
    exchange.finishChunks();
}

/// Everything a stream delivered, and how it ended.
struct Outcome {
    std::vector<ModelEvent> events;
    std::exception_ptr error;

    /// The failure the stream ended with; fails the test when it ended
    /// otherwise.
    ModelServiceFailure failure() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const ModelServiceFailure& failure) {
            return failure;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "ended with " << other.what();
        }
        ADD_FAILURE() << "the stream did not end with a ModelServiceFailure";
        return ModelServiceFailure(kit::AskFailure::unknown, ModelServiceFailure::Provider::openAI,
                                   ModelServiceFailure::Operation::model, ModelServiceFailure::Phase::preflight,
                                   false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt);
    }
};

inline Outcome drain(AsyncStream<ModelEvent> stream) {
    Outcome outcome;
    try {
        while (auto event = stream.next()) outcome.events.push_back(std::move(*event));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

inline ModelRequest makeRequest(std::string model, int maxTokens = 1024, kit::UsageLane lane = kit::UsageLane::ask) {
    return ModelRequest(std::move(model), "Be brief.", false, {}, {ChatMessage::user("Hi")}, {}, maxTokens,
                        std::nullopt, ModelReasoningEffort::low, lane);
}

inline ModelEvent text(std::string value) { return ModelEvent{ModelEvent::TextDelta{std::move(value)}}; }
inline ModelEvent stopped(std::string reason) { return ModelEvent{ModelEvent::Stopped{std::move(reason)}}; }
inline ModelEvent usage(std::int64_t input, std::int64_t output) {
    return ModelEvent{ModelEvent::Usage{input, output}};
}
inline ModelEvent toolUse(std::string id, std::string name, std::string input) {
    return ModelEvent{ModelEvent::ToolUse{std::move(id), std::move(name), std::move(input)}};
}

inline platform::URL url(const std::string& text) { return *platform::URL::parse(text); }

/// What a stream decoder made of a whole 200 body: its events, or the
/// failure it ended with.
struct DecodedStream {
    std::vector<ModelEvent> events;
    std::optional<ModelServiceFailure> failure;
};

/// Runs `Decoder` over `body`, split into lines as the client splits them,
/// for a request of `model` answered with the request id `requestID`, on a
/// private environment.
template <class Decoder>
DecodedStream decodeStream(const std::string& body, const std::string& model, const std::string& requestID,
                           const TestEnvironment& test) {
    const ModelRequest request = makeRequest(model);
    platform::HttpResponseHead head;
    head.status = 200;
    head.headers = {{"x-request-id", requestID}};
    ModelRequestMetrics metrics;
    bool yielded = false;
    const ModelClientEnvironment environment = test.environment();
    DecodedStream decoded;
    Decoder decoder(StreamDecodingContext{request, true, head, metrics, environment, yielded,
                                          [&](ModelEvent e) { decoded.events.push_back(e); }});
    try {
        platform::LineSplitter splitter;
        const auto onLine = [&](std::string_view line) { decoder.line(line); };
        splitter.feed(body, onLine);
        splitter.finish(onLine);
        decoder.finish();
    } catch (const ModelServiceFailure& failure) {
        decoded.failure = failure;
    }
    return decoded;
}

} // namespace vesk::models::testing
