#pragma once

#include "Base/Json/Value.h"
#include "ModelClients/Streaming/StreamDecoding.h"
#include "ModelClients/Vocabulary/ModelEvent.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::models {

/// Decodes the server-sent event stream of a Responses answer (status 200)
/// into model events, line by line as it arrives: text deltas, function
/// calls assembled from their announcement, argument pieces and closing
/// events (each call yielded once, by its id), usage and the stop reason.
/// Usage goes to the ledger and the developer trace at the terminal event.
///
/// `line` and `finish` throw a ModelServiceFailure (provider openAI,
/// operation model, phase stream) for a malformed payload, a
/// "response.failed" or "error" event, a refusal, a stream without terminal
/// event and one without useful output; `finish` throws CancellationError
/// when the task was cancelled.
class OpenAIStreamDecoder {
public:
    /// A function call while it streams in.
    struct FunctionBlock {
        std::string id;
        std::string name;
        std::string arguments;
    };

    explicit OpenAIStreamDecoder(StreamDecodingContext context);

    void line(std::string_view line);
    void finish();

private:
    [[noreturn]] void fail(kit::AskFailure failure) const;
    void yieldFunction(const FunctionBlock& block);
    void outputItemAdded(const json::Value& event);
    void argumentsDelta(const json::Value& event);
    void argumentsDone(const json::Value& event);
    void outputItemDone(const json::Value& event);
    void terminal(const json::Value& event, bool completed);
    void usage(const json::Value& usage);

    StreamDecodingContext context_;
    std::map<std::int64_t, FunctionBlock> pending_;
    std::set<std::string> emitted_;
    ModelStreamCompletion completion_;
};

/// The events of a whole recorded Responses stream, decoded as a 200 answer
/// to a request for "gpt-6.1-sol" in the ask lane, with usage kept in a
/// private ledger. Throws what the decoder throws. The entry point for
/// fuzzing and benchmarks.
std::vector<ModelEvent> decodeOpenAIEventStream(std::string_view body);

} // namespace vesk::models
