#pragma once

#include "Base/Core/Error.h"
#include "Base/Json/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::kit {

/// The one case of ToolArgumentIssue.
enum class ToolArgumentIssueCase { toolArgumentsRejected };

inline constexpr std::pair<ToolArgumentIssueCase, std::string_view> kToolArgumentIssueCaseRaw[] = {
    {ToolArgumentIssueCase::toolArgumentsRejected, "tool_arguments_rejected"},
};

constexpr std::string_view toString(ToolArgumentIssueCase errorCase) {
    return rawCode(kToolArgumentIssueCaseRaw, errorCase);
}

/// The payload with which a rejected tool call tells the model which argument
/// was wrong and what would have been accepted.
///
/// It is thrown as an error, and its description (`what()`,
/// `errorDescription()`) is its own JSON text, so it survives inside any
/// error that carries a text and reads back with `fromErrorText` at the other
/// end. That text is compact, with the keys in ascending order ("allowed",
/// "code", "field", then "valid_source_ids" only when present) and "/" left
/// unescaped.
///
/// `code()` (the inherited machine code) is "tool_arguments_rejected" for
/// every issue made here; only a decoded issue can carry another code, which
/// it keeps (as a carried code beside its one case) and writes back
/// unchanged.
class ToolArgumentIssue : public vesk::CaseError<ToolArgumentIssueCase> {
public:
    static constexpr std::string_view kCode = toString(ToolArgumentIssueCase::toolArgumentsRejected);

    /// Sets the code to kCode and stores the rest unchanged.
    ToolArgumentIssue(std::string field, std::string allowed,
                      std::optional<std::vector<std::string>> validSourceIDs = std::nullopt);

    /// The rejected argument: its name, or a dotted path with list positions
    /// in square brackets (spec.points[3].label).
    const std::string& field() const noexcept { return field_; }
    /// Short text saying what the argument may be.
    const std::string& allowed() const noexcept { return allowed_; }
    /// The identifiers the argument may take when it names a source.
    const std::optional<std::vector<std::string>>& validSourceIDs() const noexcept {
        return validSourceIDs_;
    }

    /// The issue's JSON text (the same as `what()`).
    std::string errorDescription() const { return what(); }

    bool operator==(const ToolArgumentIssue& other) const;

    /// Decodes an issue: "code", "field" and "allowed" must be strings (any
    /// code text is taken as it is), "valid_source_ids" an array of strings
    /// when present (null reads as absent), other keys are ignored. Throws
    /// json::JsonError otherwise.
    static ToolArgumentIssue fromJSON(const json::Value& value);

    /// The issue a bad-input error text stands for, shortened for the model:
    /// the text decoded as an issue, or when it is none the field "arguments"
    /// with the whole text as the allowed text; the field then cut to 120 and
    /// the allowed text to 600 user-perceived characters. The result always
    /// has the code kCode, whatever code the text held. Never throws.
    static ToolArgumentIssue fromErrorText(std::string_view errorText);

    /// The failure reason the model reads after a tool call failed with a
    /// bad-input error: the description of `fromErrorText(errorText)`, passed
    /// through `redact` (the outbound redactor), with "&", "<" and ">" escaped
    /// as entities, enclosed in <validation_error> after the correction
    /// instruction.
    static std::string correctionFeedback(std::string_view errorText,
                                          const std::function<std::string(std::string_view)>& redact);

private:
    ToolArgumentIssue(std::string code, std::string field, std::string allowed,
                      std::optional<std::vector<std::string>> validSourceIDs);

    std::string field_;
    std::string allowed_;
    std::optional<std::vector<std::string>> validSourceIDs_;
};

/// The issue as a JSON object ("valid_source_ids" left out when absent).
void to_json(nlohmann::json& j, const ToolArgumentIssue& issue);

} // namespace vesk::kit
