#include "AgentRuntime/Tools/ToolError.h"

namespace vesk::agent {

ToolError::ToolError(Case errorCase, std::string text)
    : CaseError(errorCase, message(errorCase, text)), text_(std::move(text)) {}

std::string ToolError::message(Case errorCase, std::string_view text) {
    std::string out;
    switch (errorCase) {
    case Case::unknownTool:
        out = "Unknown tool: ";
        out += text;
        break;
    case Case::gestureRequired:
        out = "'";
        out += text;
        out += "' is tier \u22652 and requires an explicit user action.";
        break;
    case Case::tierThreeBlocked:
        out = "'";
        out += text;
        out += "' is tier 3 (irreversible) \u2014 not available in v1.";
        break;
    case Case::badInput:
        out = "Bad tool input: ";
        out += text;
        break;
    }
    return out;
}

} // namespace vesk::agent
