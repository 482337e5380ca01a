#include "ModelClients/Streaming/StreamDecoding.h"

#include "Base/Json/Reader.h"
#include "Base/Time/ManualClock.h"
#include "ModelClients/Vocabulary/ModelRequest.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Metering/UsageLedger.h"

#include <algorithm>

namespace vesk::models {

void StreamDecodingContext::markFirstOutput() const {
    if (metrics.firstUsefulOutputMilliseconds) return;
    metrics.firstUsefulOutputMilliseconds =
        std::max(0.0, (environment.uptimeSeconds() - metrics.dispatchStarted) * 1000.0);
}

void StreamDecodingContext::recordUsage(const kit::TokenUsage& usage) const {
    environment.ledger->record(usage, request.model, request.usageLane, environment.clock->now());
}

void StreamDecodingContext::traceUsage(std::string_view detail,
                                       const kit::DeveloperTraceEvent::Metrics& metrics) const {
    trace("Model usage", detail, metrics);
}

void StreamDecodingContext::trace(std::string_view title, std::string_view detail,
                                  const kit::DeveloperTraceEvent::Metrics& metrics) const {
    environment.diagnostics->record(
        kit::DeveloperTraceEvent(environment.clock->now(), kit::DeveloperTraceStage::model, title, detail, metrics));
}

ModelClientEnvironment quietEnvironment() {
    ModelClientEnvironment environment;
    environment.clock = std::make_shared<ManualClock>();
    environment.ledger = std::make_shared<kit::UsageLedger>();
    environment.diagnostics = std::make_shared<kit::DeveloperDiagnostics>(1, [] { return false; });
    environment.randomFraction = [] { return 0.0; };
    return environment;
}

json::OrderedValue parsedOrEmptyObject(std::string_view text) {
    try {
        json::OrderedValue value = json::parseOrdered(text);
        if (value.is_object() || value.is_array()) return value;
    } catch (const json::JsonError&) {
    }
    return json::OrderedValue::object();
}

DataLine readDataLine(std::string_view line, json::Value& event) {
    constexpr std::string_view kPrefix = "data: ";
    if (!line.starts_with(kPrefix)) return DataLine::skip;
    const std::string_view payload = line.substr(kPrefix.size());
    if (payload == "[DONE]") return DataLine::skip;
    try {
        event = json::parse(payload);
    } catch (const json::JsonError&) {
        return DataLine::malformed;
    }
    if (!event.is_object()) return DataLine::malformed;
    const auto type = event.find("type");
    if (type == event.end() || !type->is_string()) return DataLine::malformed;
    return DataLine::event;
}

const json::Value* member(const json::Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::int64_t> integerMember(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(unsignedValue);
    }
    return std::nullopt;
}

std::optional<std::string> stringMember(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

const json::Value* objectMember(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

} // namespace vesk::models
