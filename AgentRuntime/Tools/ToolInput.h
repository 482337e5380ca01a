#pragma once

#include "Base/Json/Value.h"

#include <string_view>

namespace vesk::agent {

/// The one parser of tool input text.
struct ToolInput {
    /// Parses `json` (the model's input, UTF-8) and gives it when it is a JSON
    /// object: keys as text, values as parsed (text, number, flag, list,
    /// object or null). Anything else, malformed text included, fails with
    /// `ToolError::badInput` "expected a JSON object, got: " followed by the
    /// first 120 characters of `json`; the parser's own error is not reported.
    static json::Value decode(std::string_view json);
};

} // namespace vesk::agent
