#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// What a timed span of a user task times. The raw value is the identity.
enum class DeveloperTaskSpanOperation {
    task,            ///< "task"
    speechToText,    ///< "speech_to_text"
    routing,         ///< "routing"
    context,         ///< "context"
    model,           ///< "model"
    tool,            ///< "tool"
    observation,     ///< "observation"
    action,          ///< "action"
    verification,    ///< "verification"
    wait,            ///< "wait"
    tts,             ///< "tts"
    askIngress,      ///< "ask_ingress"
    askPolicy,       ///< "ask_policy"
    askPrompt,       ///< "ask_prompt"
    askExecution,    ///< "ask_execution"
    askCompletion,   ///< "ask_completion"
    fixtureSetup,    ///< "fixture_setup"
    fixtureReadback, ///< "fixture_readback"
};

/// Every operation, in declaration order.
inline constexpr std::array kAllDeveloperTaskSpanOperations{
    DeveloperTaskSpanOperation::task,          DeveloperTaskSpanOperation::speechToText,
    DeveloperTaskSpanOperation::routing,       DeveloperTaskSpanOperation::context,
    DeveloperTaskSpanOperation::model,         DeveloperTaskSpanOperation::tool,
    DeveloperTaskSpanOperation::observation,   DeveloperTaskSpanOperation::action,
    DeveloperTaskSpanOperation::verification,  DeveloperTaskSpanOperation::wait,
    DeveloperTaskSpanOperation::tts,           DeveloperTaskSpanOperation::askIngress,
    DeveloperTaskSpanOperation::askPolicy,     DeveloperTaskSpanOperation::askPrompt,
    DeveloperTaskSpanOperation::askExecution,  DeveloperTaskSpanOperation::askCompletion,
    DeveloperTaskSpanOperation::fixtureSetup,  DeveloperTaskSpanOperation::fixtureReadback,
};

/// How a span ended; `abandoned` only when it is released unfinished.
enum class DeveloperTaskSpanOutcome { returned, failed, cancelled, abandoned };

std::string_view toString(DeveloperTaskSpanOperation operation);
std::optional<DeveloperTaskSpanOperation> developerTaskSpanOperationFromString(std::string_view raw);
std::string_view toString(DeveloperTaskSpanOutcome outcome);
std::optional<DeveloperTaskSpanOutcome> developerTaskSpanOutcomeFromString(std::string_view raw);

} // namespace vesk::kit
