#pragma once

#include "Base/Concurrency/TaskLocal.h"
#include "Base/Json/Value.h"
#include "Base/Time/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {
class DeveloperDiagnostics;
}

namespace vesk::models {

struct ModelRequest;

/// The measurements of one model-call attempt, filled by the provider client
/// while the call runs. When the attempt ends, `record` turns them into one
/// content-free developer trace event, "Model request measured", and hands
/// them to the observer bound to the current task. Nothing here is shown to
/// the user or stored.
struct ModelRequestMetrics {
    using Observer = std::function<void(const ModelRequestMetrics&)>;

    /// Size of the serialized request body.
    std::int64_t requestBytes = 0;
    /// Time taken to build the body.
    double serializationMilliseconds = 0;
    /// When the request went to the network, in seconds of monotonic uptime;
    /// the base of `firstUsefulOutputMilliseconds`. Not part of the view.
    double dispatchStarted = 0;
    /// Dispatch to the first text with visible characters or tool call.
    std::optional<double> firstUsefulOutputMilliseconds;
    /// All input tokens, as reported or summed.
    std::optional<std::int64_t> reportedInputTokens;
    /// Input tokens neither read from nor written to the prompt cache.
    std::optional<std::int64_t> reportedUncachedInputTokens;
    std::optional<std::int64_t> reportedCacheReadTokens;
    std::optional<std::int64_t> reportedCacheWriteTokens;
    std::optional<std::int64_t> reportedOutputTokens;
    /// The provider's terminal stream event arrived.
    bool terminalReceived = false;

    /// The observer bound to the current task, if any.
    static const TaskLocal<Observer>& observer();

    /// A token count: a whole, non-negative JSON number. Nothing for an
    /// absent value, a Boolean (never a count), a fraction or a negative.
    static std::optional<std::int64_t> count(const json::Value* value);

    /// Reads an Anthropic usage object: uncached ("input_tokens"), cache read
    /// ("cache_read_input_tokens") and cache write
    /// ("cache_creation_input_tokens"); the input total is their sum when all
    /// three are present. Output tokens are not touched.
    void anthropicInputUsage(const json::Value& usage);

    /// Reads an OpenAI Responses usage object: input and output totals, cache
    /// read and write under "input_tokens_details"; uncached = input - read -
    /// write when all three are present and that is not negative.
    void openAIUsage(const json::Value& usage);

    /// The numeric view: "request_bytes", "serialization_ms",
    /// "stream_terminal", "provider_prefill_available", then each count as
    /// "<key>_available" (1 or 0) and, when present, "<key>", then
    /// "first_useful_output_available" and "first_useful_output_ms".
    std::map<std::string, double> measurements() const;

    /// The trace detail: "provider=<provider> lane=<lane> model=<model>
    /// request_id=<billingDispatchID>".
    static std::string traceDetail(std::string_view provider, const ModelRequest& request);

    /// Records "Model request measured" (stage model) with `measurements`
    /// plus "output_token_ceiling" on the developer trace (kept only while
    /// developer diagnostics are enabled), then calls the bound observer
    /// once. The clients pass "anthropic" or "openai".
    void record(std::string_view provider, const ModelRequest& request) const;
    /// As above, on the given trace and clock.
    void record(std::string_view provider, const ModelRequest& request, kit::DeveloperDiagnostics& diagnostics,
                const Clock& clock) const;
};

} // namespace vesk::models
