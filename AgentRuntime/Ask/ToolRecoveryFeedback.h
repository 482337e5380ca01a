#pragma once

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
    /// `failure` and `code` are those of the failure's developer metadata.
    // When the developer timeline's DeveloperTaskFailureMetadata lands, this
    // takes it in their place.
    static std::string modelMessage(const std::exception& error, kit::AskFailure failure, std::string_view code);
};

} // namespace vesk::agent
