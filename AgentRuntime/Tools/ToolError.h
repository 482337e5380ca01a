#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::agent {

/// The cases of ToolError.
enum class ToolErrorCase { unknownTool, gestureRequired, tierThreeBlocked, badInput };

inline constexpr std::pair<ToolErrorCase, std::string_view> kToolErrorCaseRaw[] = {
    {ToolErrorCase::unknownTool, "unknownTool"},
    {ToolErrorCase::gestureRequired, "gestureRequired"},
    {ToolErrorCase::tierThreeBlocked, "tierThreeBlocked"},
    {ToolErrorCase::badInput, "badInput"},
};

constexpr std::string_view toString(ToolErrorCase errorCase) { return rawCode(kToolErrorCaseRaw, errorCase); }

/// Errors of tool execution. Each case carries one text: the tool's name, or
/// for `badInput` the reason the input cannot be used. `what()` is the
/// message callers show or pass on:
///   unknownTool       "Unknown tool: <name>"
///   gestureRequired   "'<name>' is tier ≥2 and requires an explicit user action."
///   tierThreeBlocked  "'<name>' is tier 3 (irreversible) — not available in v1."
///   badInput          "Bad tool input: <reason>"
/// Equal when case and text are.
class ToolError : public CaseError<ToolErrorCase> {
public:
    ToolError(Case errorCase, std::string text);

    static ToolError unknownTool(std::string name) { return {Case::unknownTool, std::move(name)}; }
    static ToolError gestureRequired(std::string name) { return {Case::gestureRequired, std::move(name)}; }
    static ToolError tierThreeBlocked(std::string name) { return {Case::tierThreeBlocked, std::move(name)}; }
    static ToolError badInput(std::string reason) { return {Case::badInput, std::move(reason)}; }

    /// The text the case carries (a tool name or a reason).
    const std::string& text() const noexcept { return text_; }

    /// The message of `errorCase` carrying `text`.
    static std::string message(Case errorCase, std::string_view text);

    friend bool operator==(const ToolError& a, const ToolError& b) noexcept {
        return a.errorCase() == b.errorCase() && a.text_ == b.text_;
    }

private:
    std::string text_;
};

} // namespace vesk::agent
