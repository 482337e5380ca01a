#pragma once

#include <string_view>

namespace vesk::agent {

/// The screen-inspection tool ("inspect_current_screen"). Its execution
/// belongs to the local tools and comes with them; the turn pipeline already
/// needs its pixel rule to count calls against the visual budget.
struct InspectCurrentScreenTool {
    /// Whether a call with this input asks for pixels: "visual" true decides;
    /// otherwise a flag under "detail"; otherwise, and for input that is not
    /// a JSON object, false. Numbers are not flags.
    static bool requestsPixels(std::string_view inputJSON);
};

} // namespace vesk::agent
