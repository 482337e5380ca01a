#include "ModelClients/Metrics/ModelRequestMetrics.h"

#include "ModelClients/Vocabulary/ModelRequest.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vesk::models {

namespace {

const json::Value* member(const json::Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool addWithoutOverflow(std::int64_t a, std::int64_t b, std::int64_t& sum) {
    return !__builtin_add_overflow(a, b, &sum);
}

} // namespace

const TaskLocal<ModelRequestMetrics::Observer>& ModelRequestMetrics::observer() {
    static const TaskLocal<Observer> local;
    return local;
}

std::optional<std::int64_t> ModelRequestMetrics::count(const json::Value* value) {
    if (!value || value->is_boolean()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto raw = value->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(raw);
    }
    if (value->is_number_integer()) {
        const auto raw = value->get<std::int64_t>();
        if (raw < 0) return std::nullopt;
        return raw;
    }
    if (value->is_number_float()) {
        const double raw = value->get<double>();
        // 2^63 is the first double past the 64-bit range.
        if (!std::isfinite(raw) || raw < 0 || raw >= 9223372036854775808.0 || std::trunc(raw) != raw) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(raw);
    }
    return std::nullopt;
}

void ModelRequestMetrics::anthropicInputUsage(const json::Value& usage) {
    reportedInputTokens.reset();
    reportedUncachedInputTokens = count(member(usage, "input_tokens"));
    reportedCacheReadTokens = count(member(usage, "cache_read_input_tokens"));
    reportedCacheWriteTokens = count(member(usage, "cache_creation_input_tokens"));
    if (reportedUncachedInputTokens && reportedCacheReadTokens && reportedCacheWriteTokens) {
        std::int64_t partial = 0;
        std::int64_t total = 0;
        if (addWithoutOverflow(*reportedUncachedInputTokens, *reportedCacheReadTokens, partial) &&
            addWithoutOverflow(partial, *reportedCacheWriteTokens, total)) {
            reportedInputTokens = total;
        }
    }
}

void ModelRequestMetrics::openAIUsage(const json::Value& usage) {
    reportedUncachedInputTokens.reset();
    reportedInputTokens = count(member(usage, "input_tokens"));
    reportedOutputTokens = count(member(usage, "output_tokens"));
    const json::Value* details = member(usage, "input_tokens_details");
    if (details && details->is_object()) {
        reportedCacheReadTokens = count(member(*details, "cached_tokens"));
        reportedCacheWriteTokens = count(member(*details, "cache_write_tokens"));
    } else {
        reportedCacheReadTokens.reset();
        reportedCacheWriteTokens.reset();
    }
    if (reportedInputTokens && reportedCacheReadTokens && reportedCacheWriteTokens) {
        const std::int64_t afterRead = *reportedInputTokens - *reportedCacheReadTokens;
        if (afterRead >= *reportedCacheWriteTokens) {
            reportedUncachedInputTokens = afterRead - *reportedCacheWriteTokens;
        }
    }
}

std::map<std::string, double> ModelRequestMetrics::measurements() const {
    std::map<std::string, double> view{
        {"request_bytes", static_cast<double>(requestBytes)},
        {"serialization_ms", serializationMilliseconds},
        {"stream_terminal", terminalReceived ? 1.0 : 0.0},
        {"provider_prefill_available", 0.0},
    };
    const std::pair<std::string_view, const std::optional<std::int64_t>*> counts[] = {
        {"reported_input_tokens", &reportedInputTokens},
        {"reported_uncached_tokens", &reportedUncachedInputTokens},
        {"reported_cache_read_tokens", &reportedCacheReadTokens},
        {"reported_cache_write_tokens", &reportedCacheWriteTokens},
        {"reported_output_tokens", &reportedOutputTokens},
    };
    for (const auto& [key, value] : counts) {
        view[std::string(key) + "_available"] = value->has_value() ? 1.0 : 0.0;
        if (*value) view[std::string(key)] = static_cast<double>(**value);
    }
    view["first_useful_output_available"] = firstUsefulOutputMilliseconds ? 1.0 : 0.0;
    if (firstUsefulOutputMilliseconds) view["first_useful_output_ms"] = *firstUsefulOutputMilliseconds;
    return view;
}

std::string ModelRequestMetrics::traceDetail(std::string_view provider, const ModelRequest& request) {
    std::string detail = "provider=";
    detail += provider;
    detail += " lane=";
    detail += kit::toString(request.usageLane);
    detail += " model=" + request.model;
    detail += " request_id=" + request.billingDispatchID;
    return detail;
}

void ModelRequestMetrics::record(std::string_view provider, const ModelRequest& request) const {
    record(provider, request, *kit::DeveloperDiagnostics::shared(), *SystemClock::shared());
}

void ModelRequestMetrics::record(std::string_view provider, const ModelRequest& request,
                                 kit::DeveloperDiagnostics& diagnostics, const Clock& clock) const {
    auto metrics = measurements();
    metrics["output_token_ceiling"] = static_cast<double>(request.maxTokens);
    diagnostics.record(kit::DeveloperTraceEvent(clock.now(), kit::DeveloperTraceStage::model,
                                                "Model request measured", traceDetail(provider, request), metrics));
    if (const auto bound = observer().get()) bound(*this);
}

} // namespace vesk::models
