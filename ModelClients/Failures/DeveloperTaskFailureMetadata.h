#pragma once

#include "VeskKit/Records/AskFailure.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::models {

/// The content-free description of an error that ended or interrupted an ask
/// turn: the failure class behind the user's sentence, a snake_case machine
/// code, the HTTP status and URL-system code when there were any, a
/// provider's request ID and machine error code when they are safe to keep,
/// and the failing service call. No free text of the error reaches it: codes
/// come from closed vocabularies, a provider code is kept only when it is one
/// of 15 known codes, a request ID only when it has a provider request ID's
/// shape.
///
/// This layer reads the model layer's errors, the work-limit error and HTTP
/// transport errors; the turn's own errors (screen acquisition and
/// observation, evidence invalidation) are described by the layer that
/// defines them, through the field constructor.
struct DeveloperTaskFailureMetadata {
    kit::AskFailure failure = kit::AskFailure::unknown;
    std::string code;
    std::optional<int> httpStatus;
    std::optional<int> networkCode;
    std::optional<std::string> correlationID;
    std::optional<std::string> providerErrorCode;
    std::optional<std::string> serviceDetail;

    DeveloperTaskFailureMetadata(kit::AskFailure failure, std::string code, std::optional<int> httpStatus = {},
                                 std::optional<int> networkCode = {}, std::optional<std::string> correlationID = {},
                                 std::optional<std::string> providerErrorCode = {},
                                 std::optional<std::string> serviceDetail = {});

    /// Describes any error; never fails.
    static DeveloperTaskFailureMetadata describing(std::exception_ptr error, bool usesHostedProxy);
    /// The turn's own local deadline ran out: `timeout`,
    /// "ask_turn_deadline_exceeded", "operation=ask_turn phase=local_deadline".
    static DeveloperTaskFailureMetadata localDeadlineExceeded();

    /// "failure=<raw> code=<code> http_status=<n|unavailable>
    /// network_code=<n|unavailable> provider_code=<code|unavailable>", then a
    /// space and the service detail when there is one. The request ID is not
    /// part of it.
    std::string detail() const;

    /// The sentence to show the user (the failure class's).
    std::string_view consumerMessage(bool norwegian) const;

    /// The provider's error code of a JSON error body ("error"."code", else
    /// "error"."type") when it is one of the 15 known codes.
    static std::optional<std::string> providerCode(std::string_view body);
    /// The body's "request_id" when it begins with "req_", is 5 to 128 bytes
    /// and holds only letters, marks, digits, "-" and "_".
    static std::optional<std::string> correlation(std::string_view body);

    bool operator==(const DeveloperTaskFailureMetadata&) const = default;
};

} // namespace vesk::models
