#include "AgentRuntime/Tools/ToolInput.h"

#include "AgentRuntime/Tools/ToolError.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Characters.h"

namespace vesk::agent {

json::Value ToolInput::decode(std::string_view json) {
    try {
        auto value = json::parse(json);
        if (value.is_object()) return value;
    } catch (const json::JsonError&) {
        // Reported below without the parser's own words.
    }
    throw ToolError::badInput("expected a JSON object, got: " + text::prefix(json, 120));
}

} // namespace vesk::agent
