#pragma once

#include "Base/Json/Value.h"
#include "ModelClients/Metrics/ModelRequestMetrics.h"
#include "ModelClients/Streaming/ModelClientEnvironment.h"
#include "ModelClients/Vocabulary/ModelEvent.h"
#include "ModelClients/Vocabulary/ModelRequest.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"
#include "VeskKit/Services/Metering/TokenUsage.h"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::models {

/// What a provider's event-stream decoder works with during one attempt:
/// the request, the answer's head, the attempt's metrics, where events go
/// and where usage is reported. Everything is borrowed from the attempt.
struct StreamDecodingContext {
    const ModelRequest& request;
    bool hosted;
    /// The head of the answer being decoded (its status and request id).
    platform::HttpResponseHead response;
    ModelRequestMetrics& metrics;
    const ModelClientEnvironment& environment;
    /// The retry loop's flag: set whenever something counts as delivered.
    bool& yieldedAnyEvent;
    std::function<void(ModelEvent)> yield;

    /// Sets the first-useful-output time once: the uptime since dispatch in
    /// milliseconds, never below 0.
    void markFirstOutput() const;
    /// Books `usage` for the request's model and lane at the current date.
    void recordUsage(const kit::TokenUsage& usage) const;
    /// Records a "Model usage" trace event (stage model).
    void traceUsage(std::string_view detail, const kit::DeveloperTraceEvent::Metrics& metrics) const;
    /// Records any trace event (stage model) at the current date.
    void trace(std::string_view title, std::string_view detail,
               const kit::DeveloperTraceEvent::Metrics& metrics) const;
};

/// The JSON object or array `text` holds (keys in their order), or an empty
/// object when it holds anything else or does not parse: how tool schemas
/// and tool inputs are sent.
json::OrderedValue parsedOrEmptyObject(std::string_view text);

/// One line of a server-sent event stream as the decoders read it.
enum class DataLine {
    skip,      ///< not a "data: " line, or the payload "[DONE]"
    event,     ///< a JSON object with a string "type"
    malformed, ///< any other payload
};

/// Classifies `line`; for an event, `event` receives the object.
DataLine readDataLine(std::string_view line, json::Value& event);

/// The integer at `key` of an object, if it is one.
const json::Value* member(const json::Value& object, std::string_view key);
std::optional<std::int64_t> integerMember(const json::Value& object, std::string_view key);
std::optional<std::string> stringMember(const json::Value& object, std::string_view key);
/// The object at `key`, if it is one.
const json::Value* objectMember(const json::Value& object, std::string_view key);

/// A manual clock, an empty private ledger and a trace that keeps nothing.
ModelClientEnvironment quietEnvironment();

/// Decodes a whole recorded stream body as a 200 answer to a request for
/// `model` in the ask lane, outside any client: a manual clock, a private
/// ledger and a silent trace. The events in order; throws what the decoder
/// throws. The shape of the decoders' entry points for fuzzing and
/// benchmarks.
template <class Decoder>
std::vector<ModelEvent> decodeRecordedStream(std::string_view body, std::string model) {
    const ModelClientEnvironment environment = quietEnvironment();
    const ModelRequest request(std::move(model), "", false, {}, {}, {}, 1024, std::nullopt,
                               ModelReasoningEffort::none, kit::UsageLane::ask);
    platform::HttpResponseHead head;
    head.status = 200;
    ModelRequestMetrics metrics;
    bool yieldedAnyEvent = false;
    std::vector<ModelEvent> events;
    Decoder decoder(StreamDecodingContext{request, true, head, metrics, environment, yieldedAnyEvent,
                                          [&](ModelEvent event) { events.push_back(std::move(event)); }});
    platform::LineSplitter lines;
    const auto onLine = [&](std::string_view line) { decoder.line(line); };
    lines.feed(body, onLine);
    lines.finish(onLine);
    decoder.finish();
    return events;
}

} // namespace vesk::models
