#pragma once

#include "ModelClients/Failures/DeveloperTaskFailureMetadata.h"
#include "VeskKit/Records/AskFailure.h"

#include <exception>
#include <string>
#include <string_view>

namespace vesk::agent {

/// The text fed back to the model as a failed tool call's result, so that it
/// can recover: "Tool failed: <code>. " + a detail sentence chosen by the
/// error + the fixed rules about completion receipts and uncertain effects.
/// A bad-input error's text becomes redacted, markup-escaped validation
/// feedback; an unknown tool, a missing gesture and a blocked tier get their
/// own sentence; any other error the English sentence of `failure`.
struct ToolRecoveryFeedback {
    /// The message of `error` described by `metadata` (its failure class and code).
    static std::string modelMessage(const std::exception& error, const models::DeveloperTaskFailureMetadata& metadata) {
        return modelMessage(error, metadata.failure, metadata.code);
    }
    /// `failure` and `code` are those of the failure's developer metadata.
    static std::string modelMessage(const std::exception& error, kit::AskFailure failure, std::string_view code);
};

} // namespace vesk::agent
