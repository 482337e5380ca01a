#pragma once

#include "Base/Core/Error.h"
#include "Base/Json/Value.h"
#include "VeskKit/Records/AskFailure.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {
struct HttpResponseHead;
}

namespace vesk::models {

/// The one error of a failed model call, web search or relay enrolment: the
/// user-facing failure kind with content-free diagnostics. Every text that
/// goes in passes a strict filter first (a safe label for the model, a safe
/// correlation for the request identifier, membership in a fixed set for the
/// provider's error code), so a failure can be logged, traced and shown to a
/// developer without carrying prompt text, keys or other content. Of a
/// provider's answer it keeps only the filtered error code, the request
/// identifier and the Retry-After value, never message text.
///
/// `errorCase()` is the failure kind; `code()` is "<operation>_<phase>_<kind
/// raw value>" ("model_stream_malformedResponse"); `what()` is the kind's
/// English consumer message. Equal when every field is equal.
class ModelServiceFailure : public CaseError<kit::AskFailure> {
public:
    enum class Provider { openAI, anthropic, brave };
    enum class Operation { model, webSearch, enrollment };
    enum class Phase { preflight, transport, response, stream, decode };
    enum class QuotaOwner {
        account,  ///< the quota of the credentials that made the call
        provider, ///< the provider account behind the hosted relay
    };

    /// The larger body a classifier does not read.
    static constexpr std::size_t kMaximumParsedBodyBytes = 64000;
    /// How much of a provider's message the quota words are looked for in.
    static constexpr std::size_t kMessageScanCharacters = 500;

    /// Stores the arguments sanitised: the model as its safe label, the
    /// status only in 100 to 599, the correlation as a safe correlation, the
    /// provider code only when known, a negative retry delay as absent.
    ModelServiceFailure(kit::AskFailure failure, Provider provider, Operation operation, Phase phase,
                        bool usesHostedProxy, std::optional<std::string> model, std::optional<int> httpStatus,
                        std::optional<int> networkCode, std::optional<std::string> correlationID,
                        std::optional<std::string> providerErrorCode, std::optional<long long> retryAfterSeconds,
                        std::optional<QuotaOwner> quotaOwner);

    /// An HTTP answer whose status is not a success (phase `response`).
    static ModelServiceFailure http(const platform::HttpResponseHead& response, std::string_view body,
                                    Provider provider, Operation operation, bool hosted,
                                    std::optional<std::string> model);

    /// An error event received inside a stream (phase `stream`).
    static ModelServiceFailure streamError(const json::Value& payload, Provider provider, Operation operation,
                                           bool hosted, std::optional<std::string> model,
                                           const platform::HttpResponseHead* response = nullptr);

    /// Any other error. A ModelServiceFailure comes back unchanged, whatever
    /// the phase.
    static ModelServiceFailure wrapping(std::exception_ptr error, Provider provider, Operation operation, Phase phase,
                                        bool hosted, std::optional<std::string> model,
                                        const platform::HttpResponseHead* response = nullptr);

    kit::AskFailure failure() const noexcept { return errorCase(); }
    Provider provider() const noexcept { return provider_; }
    Operation operation() const noexcept { return operation_; }
    Phase phase() const noexcept { return phase_; }
    bool usesHostedProxy() const noexcept { return usesHostedProxy_; }
    const std::optional<std::string>& model() const noexcept { return model_; }
    const std::optional<int>& httpStatus() const noexcept { return httpStatus_; }
    const std::optional<int>& networkCode() const noexcept { return networkCode_; }
    const std::optional<std::string>& correlationID() const noexcept { return correlationID_; }
    const std::optional<std::string>& providerErrorCode() const noexcept { return providerErrorCode_; }
    const std::optional<long long>& retryAfterSeconds() const noexcept { return retryAfterSeconds_; }
    const std::optional<QuotaOwner>& quotaOwner() const noexcept { return quotaOwner_; }
    /// The English consumer message of the failure kind.
    std::string errorDescription() const { return what(); }

    friend bool operator==(const ModelServiceFailure& a, const ModelServiceFailure& b);

    // ---- the sanitisers, shared with the clients ---------------------------

    /// The text when it is 1 to 128 UTF-8 bytes of [A-Za-z0-9_.:-]; nothing
    /// otherwise (never trimmed or shortened).
    static std::optional<std::string> safeLabel(std::string_view text);
    /// A safe label of 5 to 128 bytes without ":" that begins with "req_" or
    /// is a UUID in its standard text form; nothing otherwise.
    static std::optional<std::string> safeCorrelation(std::string_view text);
    /// The safe correlation of the "x-request-id" header, else of the
    /// "request-id" header.
    static std::optional<std::string> correlation(const platform::HttpResponseHead* response);
    /// The first of "code", "type", "error_code" of the object that is text
    /// and one of the known provider codes.
    static std::optional<std::string> knownCode(const json::Value* object);
    /// One of the 24 provider error codes a failure may keep.
    static bool isKnownProviderCode(std::string_view code);

private:
    Provider provider_;
    Operation operation_;
    Phase phase_;
    bool usesHostedProxy_;
    std::optional<std::string> model_;
    std::optional<int> httpStatus_;
    std::optional<int> networkCode_;
    std::optional<std::string> correlationID_;
    std::optional<std::string> providerErrorCode_;
    std::optional<long long> retryAfterSeconds_;
    std::optional<QuotaOwner> quotaOwner_;
};

std::string_view toString(ModelServiceFailure::Provider provider);
std::string_view toString(ModelServiceFailure::Operation operation);
std::string_view toString(ModelServiceFailure::Phase phase);
std::string_view toString(ModelServiceFailure::QuotaOwner owner);

} // namespace vesk::models
