// The model layer's streaming path: how many server-sent events per second
// the two stream decoders turn into model events from a long recorded
// answer, and how long the first event of a streamed answer takes to reach
// the consumer over the loopback relay (request, relay headers, HTTP, line
// splitting, decoding and the hand-over between threads). Also the
// process's peak resident memory.

#include "Base/Concurrency/AsyncStream.h"
#include "ModelClients/Anthropic/AnthropicClient.h"
#include "ModelClients/Anthropic/AnthropicStreamDecoder.h"
#include "ModelClients/OpenAI/OpenAIStreamDecoder.h"
#include "ModelClients/Streaming/StreamDecoding.h"
#include "Platform/Http/CurlHttpClient.h"
#include "Platform/Testing/TestHttpServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

namespace {

using namespace vesk;
using namespace vesk::models;

constexpr int kDeltas = 20000;

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// A long Messages answer: usage, many text deltas, a tool use in pieces,
/// the stop.
std::string recordedAnthropicStream() {
    std::string body =
        "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":900,"
        "\"cache_creation_input_tokens\":0,\"cache_read_input_tokens\":4000}}}\n\n";
    for (int i = 0; i < kDeltas; ++i) {
        body += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":"
                "{\"type\":\"text_delta\",\"text\":\"word " + std::to_string(i) + " og så videre \"}}\n\n";
    }
    body += "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"tool_use\",\"id\":"
            "\"tu\",\"name\":\"search\"}}\n\n";
    for (int i = 0; i < 100; ++i) {
        body += "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"partial_json\":\"{\\\"q\\\":1}\"}}\n\n";
    }
    body += "data: {\"type\":\"content_block_stop\",\"index\":1}\n\n"
            "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"},\"usage\":{\"output_tokens\":"
            "30000}}\n\ndata: {\"type\":\"message_stop\"}\n\n";
    return body;
}

std::string recordedOpenAIStream() {
    std::string body;
    for (int i = 0; i < kDeltas; ++i) {
        body += "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"word " +
                std::to_string(i) + " og så videre \"}\n\n";
    }
    body += "data: {\"type\":\"response.completed\",\"response\":{\"usage\":{\"input_tokens\":5000,\"output_tokens\":"
            "30000,\"input_tokens_details\":{\"cached_tokens\":4000}}}}\n\n";
    return body;
}

template <class Decode>
void decodeBenchmark(benchmark::State& state, const std::string& body, Decode decode) {
    std::size_t events = 0;
    for (auto _ : state) {
        auto decoded = decode(body);
        events = decoded.size();
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(body.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peakMiB();
}

void BM_AnthropicStreamDecoding(benchmark::State& state) {
    decodeBenchmark(state, recordedAnthropicStream(), decodeAnthropicEventStream);
}
BENCHMARK(BM_AnthropicStreamDecoding)->Unit(benchmark::kMillisecond);

void BM_OpenAIStreamDecoding(benchmark::State& state) {
    decodeBenchmark(state, recordedOpenAIStream(), decodeOpenAIEventStream);
}
BENCHMARK(BM_OpenAIStreamDecoding)->Unit(benchmark::kMillisecond);

/// From `stream()` to the first text event, over a loopback relay that
/// answers at once with a short Messages stream; the rest of the answer is
/// drained outside the timing.
void BM_TimeToFirstEventOverLoopbackRelay(benchmark::State& state) {
    platform::testing::TestHttpServer server;
    server.setHandler([](platform::testing::TestHttpExchange& exchange) {
        exchange.sendHead(200, {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}});
        exchange.sendChunk("data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"text\":\"Hi\"}}\n\n");
        exchange.sendChunk("data: {\"type\":\"message_stop\"}\n\n");
        exchange.finishChunks();
    });
    platform::CurlHttpClient::Configuration http;
    http.useEnvironmentProxy = false;

    AnthropicClient::Configuration configuration;
    configuration.useHostedProxy = [] { return true; };
    const auto base = *platform::URL::parse(server.url("/relay"));
    configuration.hostedProxyBaseURL = [base] { return std::optional(base); };
    configuration.hostedProxyToken = [] { return std::optional<std::string>("token"); };
    configuration.session = std::make_shared<platform::CurlHttpClient>(http);
    configuration.environment = quietEnvironment();
    const AnthropicClient client(std::move(configuration));
    const ModelRequest request("claude-haiku-5-5", "Be brief.", false, {}, {ChatMessage::user("Hi")}, {}, 256,
                               std::nullopt, ModelReasoningEffort::low, kit::UsageLane::ask);

    for (auto _ : state) {
        auto stream = client.stream(request);
        auto first = stream.next();
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        while (stream.next()) {
        }
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_TimeToFirstEventOverLoopbackRelay)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
