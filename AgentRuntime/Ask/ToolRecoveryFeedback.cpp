#include "AgentRuntime/Ask/ToolRecoveryFeedback.h"

#include "AgentRuntime/Tools/ToolError.h"
#include "VeskKit/Policies/TaskAuthority/ToolArgumentIssue.h"
#include "VeskKit/Services/Privacy/Redactor.h"

namespace vesk::agent {

namespace {

std::string detailSentence(const std::exception& error, kit::AskFailure failure) {
    const auto* toolError = dynamic_cast<const ToolError*>(&error);
    if (!toolError) return std::string(kit::consumerMessage(failure));
    switch (toolError->errorCase()) {
    case ToolErrorCase::unknownTool:
        return "Choose a tool from the definitions offered on this model hop. Do not invent another tool name.";
    case ToolErrorCase::gestureRequired:
    case ToolErrorCase::tierThreeBlocked:
        return "This effect needs its trusted approval path. Preserve completed work and let the host show the "
               "required approval; do not bypass it with another tool.";
    case ToolErrorCase::badInput:
        return kit::ToolArgumentIssue::correctionFeedback(
            toolError->text(), [](std::string_view text) { return kit::Redactor().redact(text).text; });
    }
    return std::string(kit::consumerMessage(failure));
}

} // namespace

std::string ToolRecoveryFeedback::modelMessage(const std::exception& error, kit::AskFailure failure,
                                               std::string_view code) {
    std::string message = "Tool failed: ";
    message += code;
    message += ". ";
    message += detailSentence(error, failure);
    message += " This attempt has no completion receipt. ";
    message += "Preserve earlier verified results. Retry only when the tool's state establishes that the effect "
               "was not delivered; ";
    message += "never repeat an uncertain effect. Explain only any remaining user-relevant limitation in the final "
               "answer, not internal validation details.";
    return message;
}

} // namespace vesk::agent
