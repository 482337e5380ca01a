#include "ModelClients/Failures/ModelServiceFailure.h"

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "ModelClients/Failures/AskFailureClassification.h"
#include "Platform/Http/HttpClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>

namespace vesk::models {

using kit::AskFailure;

namespace {

constexpr std::array<std::string_view, 24> kKnownProviderCodes{
    "invalid_request_error", "authentication_error", "permission_error", "invalid_api_key",
    "rate_limit_error",      "rate_limit_exceeded",  "too_many_requests", "api_error",
    "overloaded_error",      "server_error",         "service_unavailable", "unavailable",
    "insufficient_quota",    "model_not_found",      "context_length_exceeded", "unsupported_parameter",
    "unsupported_value",     "invalid_value",        "request_too_large", "billing_error",
    "disabled",              "unknown_device",       "refusal",           "content_filter",
};

constexpr std::size_t kMaximumLabelBytes = 128;
constexpr std::size_t kMinimumCorrelationBytes = 5;

std::string composedCode(ModelServiceFailure::Operation operation, ModelServiceFailure::Phase phase,
                         AskFailure failure) {
    std::string code(toString(operation));
    code += '_';
    code += toString(phase);
    code += '_';
    code += kit::toString(failure);
    return code;
}

std::optional<int> statusInRange(std::optional<int> status) {
    if (status && *status >= 100 && *status <= 599) return status;
    return std::nullopt;
}

std::optional<int> statusOf(const platform::HttpResponseHead* response) {
    if (!response) return std::nullopt;
    return statusInRange(response->status);
}

const json::Value* objectAt(const json::Value* parent, std::string_view key) {
    if (!parent || !parent->is_object()) return nullptr;
    const auto it = parent->find(key);
    if (it == parent->end() || !it->is_object()) return nullptr;
    return &*it;
}

std::optional<std::string> textAt(const json::Value* object, std::string_view key) {
    if (!object || !object->is_object()) return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

/// The body as a JSON object, when it is small enough to read and is one.
std::optional<json::Value> bodyObject(std::string_view body) {
    if (body.size() > ModelServiceFailure::kMaximumParsedBodyBytes) return std::nullopt;
    try {
        json::Value parsed = json::parse(body);
        if (parsed.is_object()) return parsed;
    } catch (...) {
    }
    return std::nullopt;
}

/// "Retry-After" as a decimal integer of seconds; nothing when absent, not
/// an integer (an HTTP date, say) or negative.
std::optional<long long> retryAfter(const platform::HttpResponseHead& response) {
    const auto header = response.header("Retry-After");
    if (!header) return std::nullopt;
    std::string_view text = *header;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

bool mentionsQuota(std::string_view loweredMessage) {
    for (std::string_view word : {"credit balance", "usage limit", "quota"}) {
        if (loweredMessage.find(word) != std::string_view::npos) return true;
    }
    return false;
}

AskFailure failureForStatus(int status, bool hosted, const std::optional<std::string>& code) {
    switch (status) {
    case 401:
    case 403: return AskFailure::invalidKey;
    case 402: return AskFailure::exhaustedQuota;
    case 408:
    case 504: return AskFailure::timeout;
    case 429: return AskFailure::rateLimited;
    default: break;
    }
    if (status >= 500 && status <= 599) {
        return hosted && code == "disabled" ? AskFailure::relayUnavailable : AskFailure::providerUnavailable;
    }
    return AskFailure::malformedResponse;
}

AskFailure failureForStreamCode(const std::optional<std::string>& code) {
    if (!code) return AskFailure::malformedResponse;
    const auto is = [&](std::initializer_list<std::string_view> codes) {
        return std::find(codes.begin(), codes.end(), *code) != codes.end();
    };
    if (is({"authentication_error", "permission_error", "invalid_api_key"})) return AskFailure::invalidKey;
    if (is({"insufficient_quota", "billing_error"})) return AskFailure::exhaustedQuota;
    if (is({"rate_limit_error", "rate_limit_exceeded", "too_many_requests"})) return AskFailure::rateLimited;
    if (is({"server_error", "api_error", "overloaded_error", "service_unavailable", "unavailable"})) {
        return AskFailure::providerUnavailable;
    }
    if (is({"refusal", "content_filter"})) return AskFailure::providerRefusal;
    return AskFailure::malformedResponse;
}

} // namespace

std::string_view toString(ModelServiceFailure::Provider provider) {
    switch (provider) {
    case ModelServiceFailure::Provider::openAI: return "openAI";
    case ModelServiceFailure::Provider::anthropic: return "anthropic";
    case ModelServiceFailure::Provider::brave: return "brave";
    }
    return "openAI";
}

std::string_view toString(ModelServiceFailure::Operation operation) {
    switch (operation) {
    case ModelServiceFailure::Operation::model: return "model";
    case ModelServiceFailure::Operation::webSearch: return "webSearch";
    case ModelServiceFailure::Operation::enrollment: return "enrollment";
    }
    return "model";
}

std::string_view toString(ModelServiceFailure::Phase phase) {
    switch (phase) {
    case ModelServiceFailure::Phase::preflight: return "preflight";
    case ModelServiceFailure::Phase::transport: return "transport";
    case ModelServiceFailure::Phase::response: return "response";
    case ModelServiceFailure::Phase::stream: return "stream";
    case ModelServiceFailure::Phase::decode: return "decode";
    }
    return "preflight";
}

std::string_view toString(ModelServiceFailure::QuotaOwner owner) {
    return owner == ModelServiceFailure::QuotaOwner::account ? "account" : "provider";
}

ModelServiceFailure::ModelServiceFailure(AskFailure failure, Provider provider, Operation operation, Phase phase,
                                         bool usesHostedProxy, std::optional<std::string> model,
                                         std::optional<int> httpStatus, std::optional<int> networkCode,
                                         std::optional<std::string> correlationID,
                                         std::optional<std::string> providerErrorCode,
                                         std::optional<long long> retryAfterSeconds,
                                         std::optional<QuotaOwner> quotaOwner)
    : CaseError(failure, composedCode(operation, phase, failure), std::string(kit::consumerMessage(failure))),
      provider_(provider),
      operation_(operation),
      phase_(phase),
      usesHostedProxy_(usesHostedProxy),
      model_(model ? safeLabel(*model) : std::nullopt),
      httpStatus_(statusInRange(httpStatus)),
      networkCode_(networkCode),
      correlationID_(correlationID ? safeCorrelation(*correlationID) : std::nullopt),
      providerErrorCode_(providerErrorCode && isKnownProviderCode(*providerErrorCode) ? providerErrorCode
                                                                                       : std::nullopt),
      retryAfterSeconds_(retryAfterSeconds && *retryAfterSeconds >= 0 ? retryAfterSeconds : std::nullopt),
      quotaOwner_(quotaOwner) {}

bool operator==(const ModelServiceFailure& a, const ModelServiceFailure& b) {
    return a.failure() == b.failure() && a.provider_ == b.provider_ && a.operation_ == b.operation_ &&
           a.phase_ == b.phase_ && a.usesHostedProxy_ == b.usesHostedProxy_ && a.model_ == b.model_ &&
           a.httpStatus_ == b.httpStatus_ && a.networkCode_ == b.networkCode_ &&
           a.correlationID_ == b.correlationID_ && a.providerErrorCode_ == b.providerErrorCode_ &&
           a.retryAfterSeconds_ == b.retryAfterSeconds_ && a.quotaOwner_ == b.quotaOwner_;
}

ModelServiceFailure ModelServiceFailure::http(const platform::HttpResponseHead& response, std::string_view body,
                                              Provider provider, Operation operation, bool hosted,
                                              std::optional<std::string> model) {
    const auto object = bodyObject(body);
    const json::Value* errorObject = object ? objectAt(&*object, "error") : nullptr;
    const std::optional<std::string> code = errorObject ? knownCode(errorObject) : std::nullopt;
    const std::string message = errorObject ? textAt(errorObject, "message").value_or("") : "";
    const std::string lowered = text::lowercased(text::prefix(message, kMessageScanCharacters));
    const int status = response.status;

    AskFailure failure;
    std::optional<QuotaOwner> owner;
    if (code == "insufficient_quota" || code == "billing_error" || (status == 400 && mentionsQuota(lowered))) {
        if (hosted && provider == Provider::anthropic && status == 400 && code == "invalid_request_error") {
            failure = AskFailure::providerUnavailable;
            owner = QuotaOwner::provider;
        } else {
            failure = AskFailure::exhaustedQuota;
            owner = QuotaOwner::account;
        }
    } else {
        failure = failureForStatus(status, hosted, code);
        if (status == 402) owner = QuotaOwner::account;
    }

    std::optional<std::string> correlationID = correlation(&response);
    if (!correlationID && object) {
        if (auto requestID = textAt(&*object, "request_id")) correlationID = safeCorrelation(*requestID);
    }
    return ModelServiceFailure(failure, provider, operation, Phase::response, hosted, std::move(model), status,
                               std::nullopt, correlationID, code, retryAfter(response), owner);
}

ModelServiceFailure ModelServiceFailure::streamError(const json::Value& payload, Provider provider,
                                                     Operation operation, bool hosted,
                                                     std::optional<std::string> model,
                                                     const platform::HttpResponseHead* response) {
    const json::Value* responseObject = objectAt(&payload, "response");
    const json::Value* errorObject = objectAt(responseObject, "error");
    if (!errorObject) errorObject = objectAt(&payload, "error");
    if (!errorObject) errorObject = &payload;
    const std::optional<std::string> code = knownCode(errorObject);

    std::optional<std::string> correlationID = correlation(response);
    if (!correlationID) {
        std::optional<std::string> requestID = textAt(&payload, "request_id");
        if (!requestID) requestID = textAt(responseObject, "request_id");
        if (!requestID) requestID = textAt(errorObject, "request_id");
        if (requestID) correlationID = safeCorrelation(*requestID);
    }
    return ModelServiceFailure(failureForStreamCode(code), provider, operation, Phase::stream, hosted,
                               std::move(model), statusOf(response), std::nullopt, correlationID, code,
                               std::nullopt, std::nullopt);
}

ModelServiceFailure ModelServiceFailure::wrapping(std::exception_ptr error, Provider provider, Operation operation,
                                                  Phase phase, bool hosted, std::optional<std::string> model,
                                                  const platform::HttpResponseHead* response) {
    std::optional<int> networkCode;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ModelServiceFailure& failure) {
        return failure;
    } catch (const platform::HttpError& http) {
        networkCode = urlErrorCode(http);
    } catch (...) {
    }
    AskFailure failure = classifyAskFailure(error, hosted);
    if (failure == AskFailure::unknown && phase == Phase::decode) failure = AskFailure::malformedResponse;
    return ModelServiceFailure(failure, provider, operation, phase, hosted, std::move(model), statusOf(response),
                               networkCode, correlation(response), std::nullopt, std::nullopt, std::nullopt);
}

std::optional<std::string> ModelServiceFailure::safeLabel(std::string_view text) {
    if (text.empty() || text.size() > kMaximumLabelBytes) return std::nullopt;
    const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == ':' || c == '-';
    });
    if (!allowed) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> ModelServiceFailure::safeCorrelation(std::string_view text) {
    if (!text.starts_with("req_") && !UUID::fromString(text)) return std::nullopt;
    if (!safeLabel(text)) return std::nullopt;
    if (text.find(':') != std::string_view::npos) return std::nullopt;
    if (text.size() < kMinimumCorrelationBytes || text.size() > kMaximumLabelBytes) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> ModelServiceFailure::correlation(const platform::HttpResponseHead* response) {
    if (!response) return std::nullopt;
    for (std::string_view name : {"x-request-id", "request-id"}) {
        if (auto value = response->header(name)) {
            if (auto safe = safeCorrelation(*value)) return safe;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ModelServiceFailure::knownCode(const json::Value* object) {
    for (std::string_view key : {"code", "type", "error_code"}) {
        if (auto value = textAt(object, key); value && isKnownProviderCode(*value)) return value;
    }
    return std::nullopt;
}

bool ModelServiceFailure::isKnownProviderCode(std::string_view code) {
    return std::find(kKnownProviderCodes.begin(), kKnownProviderCodes.end(), code) != kKnownProviderCodes.end();
}

} // namespace vesk::models
