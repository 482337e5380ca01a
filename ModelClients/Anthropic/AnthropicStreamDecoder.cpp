#include "ModelClients/Anthropic/AnthropicStreamDecoder.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Whitespace.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Vocabulary/ModelRequest.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <utility>

namespace vesk::models {

using kit::AskFailure;

std::optional<ModelEvent> AnthropicThinkingBlocks::consume(const json::Value& event) {
    const auto index = integerMember(event, "index");
    const auto type = stringMember(event, "type");
    if (!index || !type) return std::nullopt;

    if (*type == "content_block_start") {
        const json::Value* block = objectMember(event, "content_block");
        if (!block) return std::nullopt;
        const auto blockType = stringMember(*block, "type");
        if (blockType == "thinking") {
            blocks[*index] = Block{stringMember(*block, "thinking").value_or(""),
                                   stringMember(*block, "signature").value_or(""), std::nullopt};
        } else if (blockType == "redacted_thinking") {
            if (auto data = stringMember(*block, "data")) blocks[*index] = Block{"", "", std::move(*data)};
        }
        return std::nullopt;
    }
    if (*type == "content_block_delta") {
        const auto found = blocks.find(*index);
        const json::Value* delta = objectMember(event, "delta");
        if (found == blocks.end() || !delta) return std::nullopt;
        if (auto piece = stringMember(*delta, "thinking")) found->second.text += *piece;
        if (auto piece = stringMember(*delta, "signature")) found->second.signature += *piece;
        return std::nullopt;
    }
    if (*type == "content_block_stop") {
        const auto found = blocks.find(*index);
        if (found == blocks.end()) return std::nullopt;
        Block block = std::move(found->second);
        blocks.erase(found);
        if (block.redactedData) return ModelEvent{ModelEvent::RedactedThinking{std::move(*block.redactedData)}};
        if (!block.signature.empty()) {
            return ModelEvent{ModelEvent::Thinking{std::move(block.text), std::move(block.signature)}};
        }
    }
    return std::nullopt;
}

AnthropicStreamDecoder::AnthropicStreamDecoder(StreamDecodingContext context) : context_(std::move(context)) {}

kit::TokenUsage AnthropicStreamDecoder::inputUsage(const json::Value& usage) {
    kit::TokenUsage tokens;
    tokens.uncachedInput = integerMember(usage, "input_tokens").value_or(0);
    tokens.cacheWriteInput = integerMember(usage, "cache_creation_input_tokens").value_or(0);
    tokens.cacheReadInput = integerMember(usage, "cache_read_input_tokens").value_or(0);
    return tokens;
}

void AnthropicStreamDecoder::emit(ModelEvent event) {
    context_.yieldedAnyEvent = true;
    context_.yield(std::move(event));
}

void AnthropicStreamDecoder::fail(AskFailure failure) const {
    throw ModelServiceFailure(failure, ModelServiceFailure::Provider::anthropic, ModelServiceFailure::Operation::model,
                              ModelServiceFailure::Phase::stream, context_.hosted, context_.request.model,
                              context_.response.status, std::nullopt,
                              ModelServiceFailure::correlation(&context_.response), std::nullopt, std::nullopt,
                              std::nullopt);
}

std::string AnthropicStreamDecoder::usageDetail() const {
    return "lane=" + std::string(kit::toString(context_.request.usageLane)) + " model=" + context_.request.model;
}

void AnthropicStreamDecoder::line(std::string_view text) {
    json::Value event;
    switch (readDataLine(text, event)) {
    case DataLine::skip: return;
    case DataLine::malformed: fail(AskFailure::malformedResponse);
    case DataLine::event: break;
    }
    if (auto thinking = thinking_.consume(event)) emit(std::move(*thinking));

    const std::string type = event["type"].get<std::string>();
    if (type == "message_start") {
        messageStart(event);
    } else if (type == "content_block_start") {
        contentBlockStart(event);
    } else if (type == "content_block_delta") {
        contentBlockDelta(event);
    } else if (type == "content_block_stop") {
        contentBlockStop(event);
    } else if (type == "message_delta") {
        messageDelta(event);
    } else if (type == "message_stop") {
        stopped_ = true;
        context_.metrics.terminalReceived = true;
    } else if (type == "error") {
        throw ModelServiceFailure::streamError(event, ModelServiceFailure::Provider::anthropic,
                                               ModelServiceFailure::Operation::model, context_.hosted,
                                               context_.request.model, &context_.response);
    }
}

void AnthropicStreamDecoder::messageStart(const json::Value& event) {
    const json::Value* message = objectMember(event, "message");
    if (!message) return;

    if (const json::Value* transformations = member(*message, "input_transformations");
        transformations && transformations->is_array()) {
        std::int64_t dropped = 0;
        for (const json::Value& entry : *transformations) {
            if (stringMember(entry, "reason") == "prefix_binding_mismatch") ++dropped;
        }
        if (dropped > 0) {
            context_.trace("Thinking prefix changed", "Provider dropped expired reasoning blocks",
                           {{"dropped_blocks", static_cast<double>(dropped)}});
        }
    }

    const json::Value* usage = objectMember(*message, "usage");
    if (!usage) return;
    context_.metrics.anthropicInputUsage(*usage);
    const kit::TokenUsage tokens = inputUsage(*usage);
    if (tokens.isEmpty()) return;
    context_.yieldedAnyEvent = true;
    context_.recordUsage(tokens);
    context_.traceUsage(usageDetail(), {{"input_tokens", static_cast<double>(tokens.uncachedInput)},
                                        {"cache_write_tokens", static_cast<double>(tokens.cacheWriteInput)},
                                        {"cache_read_tokens", static_cast<double>(tokens.cacheReadInput)}});
    emit(ModelEvent{ModelEvent::Usage{tokens.totalInput(), 0}});
}

void AnthropicStreamDecoder::contentBlockStart(const json::Value& event) {
    const auto index = integerMember(event, "index");
    const json::Value* block = objectMember(event, "content_block");
    if (!index || !block || stringMember(*block, "type") != "tool_use") return;
    auto id = stringMember(*block, "id");
    auto name = stringMember(*block, "name");
    if (!id || !name) return;
    pendingToolUses_[*index] = PendingToolUse{std::move(*id), std::move(*name), ""};
}

void AnthropicStreamDecoder::contentBlockDelta(const json::Value& event) {
    const json::Value* delta = objectMember(event, "delta");
    if (!delta) return;
    if (auto text = stringMember(*delta, "text")) {
        context_.yieldedAnyEvent = true;
        if (!text::isBlank(*text)) {
            context_.markFirstOutput();
            usefulOutput_ = true;
        }
        emit(ModelEvent{ModelEvent::TextDelta{std::move(*text)}});
        return;
    }
    const auto piece = stringMember(*delta, "partial_json");
    const auto index = integerMember(event, "index");
    if (!piece || !index) return;
    if (auto found = pendingToolUses_.find(*index); found != pendingToolUses_.end()) found->second.json += *piece;
}

void AnthropicStreamDecoder::contentBlockStop(const json::Value& event) {
    const auto index = integerMember(event, "index");
    if (!index) return;
    const auto found = pendingToolUses_.find(*index);
    if (found == pendingToolUses_.end()) return;
    PendingToolUse toolUse = std::move(found->second);
    pendingToolUses_.erase(found);
    context_.markFirstOutput();
    emit(ModelEvent{ModelEvent::ToolUse{std::move(toolUse.id), std::move(toolUse.name),
                                        toolUse.json.empty() ? std::string("{}") : std::move(toolUse.json)}});
    usefulOutput_ = true;
}

void AnthropicStreamDecoder::messageDelta(const json::Value& event) {
    const json::Value* delta = objectMember(event, "delta");
    const auto stopReason = delta ? stringMember(*delta, "stop_reason") : std::nullopt;
    if (stopReason) emit(ModelEvent{ModelEvent::Stopped{*stopReason}});

    if (const json::Value* usage = objectMember(event, "usage")) {
        if (const auto output = integerMember(*usage, "output_tokens")) {
            context_.metrics.reportedOutputTokens = ModelRequestMetrics::count(member(*usage, "output_tokens"));
            // A negative count is no usage: booking it would lower the month's
            // totals.
            if (*output >= 0) {
                context_.yieldedAnyEvent = true;
                kit::TokenUsage tokens;
                tokens.output = *output;
                context_.recordUsage(tokens);
                context_.traceUsage(usageDetail(), {{"output_tokens", static_cast<double>(*output)}});
                emit(ModelEvent{ModelEvent::Usage{0, *output}});
            }
        }
    }
    if (stopReason == "refusal") fail(AskFailure::providerRefusal);
}

void AnthropicStreamDecoder::finish() {
    checkCancellation();
    if (!stopped_) fail(AskFailure::malformedResponse);
    if (!usefulOutput_) fail(AskFailure::emptyResponse);
}

std::vector<ModelEvent> decodeAnthropicEventStream(std::string_view body) {
    return decodeRecordedStream<AnthropicStreamDecoder>(body, std::string(kit::ModelPreferences::kAnthropicHaiku55));
}

} // namespace vesk::models
