#pragma once

#include "Base/Json/Value.h"
#include "ModelClients/Streaming/StreamDecoding.h"
#include "ModelClients/Vocabulary/ModelEvent.h"
#include "VeskKit/Services/Metering/TokenUsage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::models {

/// The thinking blocks of one Messages answer while they stream in. A block
/// is handed on, whole and with its signature, when its "content_block_stop"
/// arrives; a readable block that never got a signature is dropped.
struct AnthropicThinkingBlocks {
    struct Block {
        std::string text;
        std::string signature;
        /// The opaque data of a redacted block; absent for a readable one.
        std::optional<std::string> redactedData;
        bool operator==(const Block&) const = default;
    };

    std::map<std::int64_t, Block> blocks;

    /// Takes one decoded event; returns `thinking` or `redactedThinking` when
    /// a block is complete, nothing otherwise. Needs an integer "index" and a
    /// string "type"; anything else is ignored.
    std::optional<ModelEvent> consume(const json::Value& event);
};

/// Decodes the server-sent event stream of a Messages answer (status 200)
/// into model events, line by line as it arrives: text deltas, tool uses
/// assembled from their JSON pieces, thinking blocks, usage and stop
/// reasons. Usage goes to the ledger and the developer trace as it is read.
///
/// `line` and `finish` throw a ModelServiceFailure (provider anthropic,
/// operation model, phase stream) for a malformed payload, an "error" event,
/// a refusal, a stream that ended without "message_stop" and one that
/// stopped without useful output; `finish` throws CancellationError when the
/// task was cancelled. Events yielded before a failure stay delivered.
class AnthropicStreamDecoder {
public:
    explicit AnthropicStreamDecoder(StreamDecodingContext context);

    void line(std::string_view line);
    /// The end of the stream.
    void finish();

    /// The token counts of a usage object: uncached, cache-write and
    /// cache-read input (0 when missing or not an integer), nothing else.
    static kit::TokenUsage inputUsage(const json::Value& usage);

private:
    struct PendingToolUse {
        std::string id;
        std::string name;
        std::string json;
    };

    void emit(ModelEvent event);
    [[noreturn]] void fail(kit::AskFailure failure) const;
    void messageStart(const json::Value& event);
    void contentBlockStart(const json::Value& event);
    void contentBlockDelta(const json::Value& event);
    void contentBlockStop(const json::Value& event);
    void messageDelta(const json::Value& event);
    std::string usageDetail() const;

    StreamDecodingContext context_;
    std::map<std::int64_t, PendingToolUse> pendingToolUses_;
    AnthropicThinkingBlocks thinking_;
    bool stopped_ = false;
    bool usefulOutput_ = false;
};

/// The events of a whole recorded Messages stream, decoded as a 200 answer
/// to a request for "claude-haiku-5-5" in the ask lane, with usage kept in a
/// private ledger. Throws what the decoder throws. The entry point for
/// fuzzing and benchmarks.
std::vector<ModelEvent> decodeAnthropicEventStream(std::string_view body);

} // namespace vesk::models
