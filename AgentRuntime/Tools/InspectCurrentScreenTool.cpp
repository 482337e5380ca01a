#include "AgentRuntime/Tools/InspectCurrentScreenTool.h"

#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Json/Reader.h"

namespace vesk::agent {

bool InspectCurrentScreenTool::requestsPixels(std::string_view inputJSON) {
    json::Value input;
    try {
        input = ToolInput::decode(inputJSON);
    } catch (const ToolError&) {
        return false;
    }
    if (const auto visual = input.find("visual"); visual != input.end() && visual->is_boolean() && visual->get<bool>()) {
        return true;
    }
    if (const auto detail = input.find("detail"); detail != input.end() && detail->is_boolean()) {
        return detail->get<bool>();
    }
    return false;
}

} // namespace vesk::agent
