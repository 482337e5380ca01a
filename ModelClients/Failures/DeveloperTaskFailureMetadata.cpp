#include "ModelClients/Failures/DeveloperTaskFailureMetadata.h"

#include "Base/Json/Reader.h"
#include "Base/Text/Regex.h"
#include "ModelClients/Anthropic/AnthropicClient.h"
#include "ModelClients/Failures/AskFailureClassification.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Gate/OutboundCloudPolicy.h"
#include "ModelClients/OpenAI/OpenAIClient.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Policies/Ask/AskWorkIntent.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace vesk::models {

namespace {

constexpr std::size_t kMaximumBodyBytes = 64000;

constexpr std::array<std::string_view, 15> kProviderCodes{
    "invalid_request_error", "authentication_error",    "permission_error",      "rate_limit_error",
    "api_error",             "overloaded_error",        "server_error",          "insufficient_quota",
    "model_not_found",       "context_length_exceeded", "unsupported_parameter", "unsupported_value",
    "invalid_value",         "request_too_large",       "billing_error",
};

std::optional<json::Value> bodyObject(std::string_view body) {
    if (body.size() > kMaximumBodyBytes) return std::nullopt;
    try {
        json::Value parsed = json::parse(body);
        if (parsed.is_object()) return parsed;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<std::string> stringMember(const json::Value& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

/// What the error's type tells before the generic rules: a provisional code,
/// a status and a body.
struct Provisional {
    std::optional<std::string> code;
    std::optional<int> status;
    std::optional<std::string> body;
};

Provisional provisional(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AnthropicClientError& e) {
        switch (e.errorCase()) {
        case AnthropicClientErrorCase::hostedUnavailable: return {"hosted_unavailable", e.status(), std::nullopt};
        case AnthropicClientErrorCase::hostedRateLimited: return {"hosted_rate_limited", 429, std::nullopt};
        case AnthropicClientErrorCase::httpError: return {std::nullopt, e.status(), e.body()};
        case AnthropicClientErrorCase::missingAPIKey: return {"missing_api_key", std::nullopt, std::nullopt};
        case AnthropicClientErrorCase::rejectedAPIKey: return {"rejected_api_key", std::nullopt, std::nullopt};
        case AnthropicClientErrorCase::providerRefusal: return {"provider_refusal", std::nullopt, std::nullopt};
        }
    } catch (const OpenAIClientError& e) {
        if (e.errorCase() == OpenAIClientErrorCase::httpError) return {std::nullopt, e.status(), e.body()};
        return {"missing_api_key", std::nullopt, std::nullopt};
    } catch (const OutboundCloudPolicyError& e) {
        switch (e.errorCase()) {
        case OutboundCloudPolicyErrorCase::unavailable: return {"cloud_policy_unavailable", {}, {}};
        case OutboundCloudPolicyErrorCase::currentSourceBlocked: return {"cloud_source_blocked", {}, {}};
        case OutboundCloudPolicyErrorCase::changed: return {"cloud_policy_changed", {}, {}};
        }
    } catch (...) {
    }
    return {};
}

std::optional<int> networkCodeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::HttpError& e) {
        return urlErrorCode(e);
    } catch (...) {
        return std::nullopt;
    }
}

bool isWorkLimit(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const kit::AskWorkLimitError&) {
        return true;
    } catch (...) {
        return false;
    }
}

DeveloperTaskFailureMetadata fromServiceFailure(const ModelServiceFailure& f) {
    std::string detail = "provider=" + std::string(toString(f.provider())) +
                         " operation=" + std::string(toString(f.operation())) +
                         " phase=" + std::string(toString(f.phase())) + " model=" + f.model().value_or("unavailable");
    return DeveloperTaskFailureMetadata(f.errorCase(), f.code(), f.httpStatus(), f.networkCode(), f.correlationID(),
                                        f.providerErrorCode(), std::move(detail));
}

std::string numberOrUnavailable(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("unavailable");
}

} // namespace

DeveloperTaskFailureMetadata::DeveloperTaskFailureMetadata(kit::AskFailure failure, std::string code,
                                                           std::optional<int> httpStatus,
                                                           std::optional<int> networkCode,
                                                           std::optional<std::string> correlationID,
                                                           std::optional<std::string> providerErrorCode,
                                                           std::optional<std::string> serviceDetail)
    : failure(failure),
      code(std::move(code)),
      httpStatus(httpStatus),
      networkCode(networkCode),
      correlationID(std::move(correlationID)),
      providerErrorCode(std::move(providerErrorCode)),
      serviceDetail(std::move(serviceDetail)) {}

DeveloperTaskFailureMetadata DeveloperTaskFailureMetadata::describing(std::exception_ptr error, bool usesHostedProxy) {
    try {
        std::rethrow_exception(error);
    } catch (const ModelServiceFailure& failure) {
        return fromServiceFailure(failure);
    } catch (...) {
    }
    const kit::AskFailure failure =
        isWorkLimit(error) ? kit::AskFailure::workLimitReached : classifyAskFailure(error, usesHostedProxy);
    Provisional found = provisional(error);
    const auto network = networkCodeOf(error);
    std::string code;
    if (found.code) {
        code = *found.code;
    } else if (found.status) {
        code = "provider_http_" + std::to_string(*found.status);
    } else if (network) {
        code = "url_error_" + std::to_string(*network);
    } else {
        code = std::string(kit::toString(failure));
    }
    std::optional<std::string> correlationID;
    std::optional<std::string> providerErrorCode;
    if (found.body) {
        correlationID = correlation(*found.body);
        providerErrorCode = providerCode(*found.body);
    }
    return DeveloperTaskFailureMetadata(failure, std::move(code), found.status, network, std::move(correlationID),
                                        std::move(providerErrorCode));
}

DeveloperTaskFailureMetadata DeveloperTaskFailureMetadata::localDeadlineExceeded() {
    return DeveloperTaskFailureMetadata(kit::AskFailure::timeout, "ask_turn_deadline_exceeded", std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt,
                                        "operation=ask_turn phase=local_deadline");
}

std::string DeveloperTaskFailureMetadata::detail() const {
    std::string line = "failure=" + std::string(kit::toString(failure));
    line += " code=" + code;
    line += " http_status=" + numberOrUnavailable(httpStatus);
    line += " network_code=" + numberOrUnavailable(networkCode);
    line += " provider_code=" + providerErrorCode.value_or("unavailable");
    if (serviceDetail) line += " " + *serviceDetail;
    return line;
}

std::string_view DeveloperTaskFailureMetadata::consumerMessage(bool norwegian) const {
    return kit::consumerMessage(failure, norwegian);
}

std::optional<std::string> DeveloperTaskFailureMetadata::providerCode(std::string_view body) {
    const auto object = bodyObject(body);
    if (!object) return std::nullopt;
    const auto error = object->find("error");
    if (error == object->end() || !error->is_object()) return std::nullopt;
    auto code = stringMember(*error, "code");
    if (!code) code = stringMember(*error, "type");
    if (!code) return std::nullopt;
    for (const auto known : kProviderCodes) {
        if (known == *code) return code;
    }
    return std::nullopt;
}

std::optional<std::string> DeveloperTaskFailureMetadata::correlation(std::string_view body) {
    const auto object = bodyObject(body);
    if (!object) return std::nullopt;
    auto id = stringMember(*object, "request_id");
    if (!id || id->size() < 5 || id->size() > 128) return std::nullopt;
    static const Regex shape("^req_[\\p{L}\\p{M}\\p{N}_-]+$");
    if (!shape.matches(*id)) return std::nullopt;
    return id;
}

} // namespace vesk::models
