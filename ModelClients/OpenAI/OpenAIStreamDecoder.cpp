#include "ModelClients/OpenAI/OpenAIStreamDecoder.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Whitespace.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <algorithm>
#include <utility>

namespace vesk::models {

using kit::AskFailure;

namespace {

/// "call_id", else "id", else a new identifier.
std::string callID(const json::Value& item) {
    if (auto id = stringMember(item, "call_id")) return *id;
    if (auto id = stringMember(item, "id")) return *id;
    return UUID::random().uuidString();
}

const json::Value* functionCallItem(const json::Value& event) {
    const json::Value* item = objectMember(event, "item");
    return item && stringMember(*item, "type") == "function_call" ? item : nullptr;
}

/// A count as the usage object gives it: 0 when missing, not an integer or
/// negative (a negative count would lower the ledger's totals).
std::int64_t countMember(const json::Value* object, std::string_view key) {
    if (!object) return 0;
    return std::max<std::int64_t>(0, integerMember(*object, key).value_or(0));
}

} // namespace

OpenAIStreamDecoder::OpenAIStreamDecoder(StreamDecodingContext context) : context_(std::move(context)) {}

void OpenAIStreamDecoder::fail(AskFailure failure) const {
    throw ModelServiceFailure(failure, ModelServiceFailure::Provider::openAI, ModelServiceFailure::Operation::model,
                              ModelServiceFailure::Phase::stream, context_.hosted, context_.request.model,
                              context_.response.status, std::nullopt,
                              ModelServiceFailure::correlation(&context_.response), std::nullopt, std::nullopt,
                              std::nullopt);
}

void OpenAIStreamDecoder::line(std::string_view text) {
    json::Value event;
    switch (readDataLine(text, event)) {
    case DataLine::skip: return;
    case DataLine::malformed: fail(AskFailure::malformedResponse);
    case DataLine::event: break;
    }
    const std::string type = event["type"].get<std::string>();
    if (type == "response.output_text.delta") {
        auto delta = stringMember(event, "delta");
        if (!delta) return;
        context_.yieldedAnyEvent = true;
        if (!text::isBlank(*delta)) {
            completion_.yieldedUsefulOutput = true;
            context_.markFirstOutput();
        }
        context_.yield(ModelEvent{ModelEvent::TextDelta{std::move(*delta)}});
    } else if (type == "response.output_item.added") {
        outputItemAdded(event);
    } else if (type == "response.function_call_arguments.delta") {
        argumentsDelta(event);
    } else if (type == "response.function_call_arguments.done") {
        argumentsDone(event);
    } else if (type == "response.output_item.done") {
        outputItemDone(event);
    } else if (type == "response.completed") {
        terminal(event, true);
    } else if (type == "response.incomplete") {
        terminal(event, false);
    } else if (type == "response.failed" || type == "error") {
        throw ModelServiceFailure::streamError(event, ModelServiceFailure::Provider::openAI,
                                               ModelServiceFailure::Operation::model, context_.hosted,
                                               context_.request.model, &context_.response);
    } else if (type == "response.refusal.delta" || type == "response.refusal.done") {
        fail(AskFailure::providerRefusal);
    }
}

void OpenAIStreamDecoder::outputItemAdded(const json::Value& event) {
    const auto index = integerMember(event, "output_index");
    const json::Value* item = functionCallItem(event);
    if (!index || !item) return;
    auto name = stringMember(*item, "name");
    if (!name) return;
    pending_[*index] = FunctionBlock{callID(*item), std::move(*name), stringMember(*item, "arguments").value_or("")};
}

void OpenAIStreamDecoder::argumentsDelta(const json::Value& event) {
    const auto index = integerMember(event, "output_index");
    const auto delta = stringMember(event, "delta");
    if (!index || !delta) return;
    if (auto found = pending_.find(*index); found != pending_.end()) found->second.arguments += *delta;
}

void OpenAIStreamDecoder::argumentsDone(const json::Value& event) {
    const auto index = integerMember(event, "output_index");
    if (!index) return;
    const auto found = pending_.find(*index);
    if (found == pending_.end()) return;
    if (auto arguments = stringMember(event, "arguments"); arguments && !arguments->empty()) {
        found->second.arguments = std::move(*arguments);
    }
    yieldFunction(found->second);
}

void OpenAIStreamDecoder::outputItemDone(const json::Value& event) {
    const auto index = integerMember(event, "output_index");
    const json::Value* item = functionCallItem(event);
    if (!index || !item) return;
    auto found = pending_.find(*index);
    if (found == pending_.end()) {
        found = pending_
                    .emplace(*index, FunctionBlock{callID(*item), stringMember(*item, "name").value_or("unknown_tool"),
                                                   ""})
                    .first;
    }
    if (auto arguments = stringMember(*item, "arguments"); arguments && !arguments->empty()) {
        found->second.arguments = std::move(*arguments);
    }
    yieldFunction(found->second);
}

void OpenAIStreamDecoder::yieldFunction(const FunctionBlock& block) {
    if (!emitted_.insert(block.id).second) return;
    context_.yieldedAnyEvent = true;
    completion_.yieldedUsefulOutput = true;
    context_.markFirstOutput();
    context_.yield(ModelEvent{
        ModelEvent::ToolUse{block.id, block.name, block.arguments.empty() ? std::string("{}") : block.arguments}});
}

void OpenAIStreamDecoder::terminal(const json::Value& event, bool completed) {
    completion_.receivedTerminalEvent = true;
    context_.metrics.terminalReceived = true;
    if (completed) {
        for (const auto& [index, block] : pending_) yieldFunction(block);
    }
    const json::Value* response = objectMember(event, "response");
    if (response) {
        if (const json::Value* usageObject = objectMember(*response, "usage")) usage(*usageObject);
    }
    context_.yieldedAnyEvent = true;

    std::string reason = "end_turn";
    if (!completed) {
        const json::Value* details = response ? objectMember(*response, "incomplete_details") : nullptr;
        const auto detailReason = details ? stringMember(*details, "reason") : std::nullopt;
        reason = detailReason == "max_output_tokens" || detailReason == "content_filter" ? *detailReason
                                                                                        : std::string("incomplete");
    }
    context_.yield(ModelEvent{ModelEvent::Stopped{std::move(reason)}});
}

void OpenAIStreamDecoder::usage(const json::Value& usageObject) {
    context_.metrics.openAIUsage(usageObject);
    const json::Value* details = objectMember(usageObject, "input_tokens_details");
    const std::int64_t input = countMember(&usageObject, "input_tokens");
    const std::int64_t output = countMember(&usageObject, "output_tokens");
    const std::int64_t cached = countMember(details, "cached_tokens");
    const std::int64_t cacheWriteReported = countMember(details, "cache_write_tokens");

    const std::int64_t cacheRead = std::min(input, cached);
    const std::int64_t uncached = input - cacheRead;
    const std::int64_t cacheWrite = std::min(uncached, cacheWriteReported);
    if (input < 1 && output < 1) return;

    kit::TokenUsage tokens;
    tokens.uncachedInput = uncached - cacheWrite;
    tokens.cacheWriteInput = cacheWrite;
    tokens.cacheReadInput = cacheRead;
    tokens.output = output;
    context_.recordUsage(tokens);
    context_.traceUsage("provider=openai lane=" + std::string(kit::toString(context_.request.usageLane)) +
                            " model=" + context_.request.model,
                        {{"input_tokens", static_cast<double>(tokens.uncachedInput)},
                         {"cache_write_tokens", static_cast<double>(cacheWrite)},
                         {"cache_read_tokens", static_cast<double>(cacheRead)},
                         {"output_tokens", static_cast<double>(output)}});
    context_.yield(ModelEvent{ModelEvent::Usage{input, output}});
}

void OpenAIStreamDecoder::finish() {
    checkCancellation();
    if (auto failure = completion_.failure()) fail(*failure);
}

std::vector<ModelEvent> decodeOpenAIEventStream(std::string_view body) {
    return decodeRecordedStream<OpenAIStreamDecoder>(body, std::string(kit::ModelPreferences::kOpenAISol));
}

} // namespace vesk::models
