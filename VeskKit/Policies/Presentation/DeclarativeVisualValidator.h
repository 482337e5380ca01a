#pragma once

#include "VeskKit/Policies/Presentation/PresentationArtifactKind.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The one authority on what a declarative visual may contain: a JSON object
/// {"kind": ..., "spec": {...}} naming one of twelve visual kinds (chart,
/// table, comparison_card, code, timeline, diff, mind_map, process_flow,
/// checklist, schedule, criteria_matrix, geography) and its content.
///
/// Stateless apart from the cached schema text; every member is safe from
/// any thread.
class DeclarativeVisualValidator {
public:
    DeclarativeVisualValidator() = delete;

    /// The size limit of one visual object, in UTF-8 bytes.
    static constexpr std::size_t kMaximumPayloadBytes = 32768;

    /// The JSON Schema of every accepted object, as the input schema of the
    /// visual tool: compact, keys sorted at every level. Built once on first
    /// read; the same text for the life of the process.
    static const std::string& inputSchemaJSON();

    /// Checks one visual object given as JSON text and returns the kind it
    /// names. Throws ToolArgumentIssue
    /// ("VeskKit/Policies/TaskAuthority/ToolArgumentIssue.h") for the first rule the
    /// text breaks, naming the field (a path such as spec.points[3].label)
    /// and what it may be; nothing else is thrown. The size is checked before
    /// any parsing, so an oversized text is never parsed.
    static PresentationArtifactKind validate(std::string_view json);

    // The visual tool's contract: the tool publishes inputSchemaJSON() as its
    // input schema and, for an input that validates, answers with the prefix
    // followed by the unchanged input. Whoever shows the visual validates the
    // text after the prefix again.

    static constexpr std::string_view kToolName = "render_visual";
    static constexpr std::string_view kToolOutputPrefix = "VISUAL_SPEC:";

    /// The tool's output for `input`: kToolOutputPrefix and the input
    /// unchanged. Throws ToolArgumentIssue as `validate` does; its
    /// description is what the tool call fails with.
    static std::string toolOutput(std::string_view input);

    /// The visual description a tool output carries and its kind, or
    /// nothing when the output does not start with kToolOutputPrefix or the
    /// text after it does not validate.
    struct ToolVisual {
        PresentationArtifactKind kind;
        std::string specJSON;
    };
    static std::optional<ToolVisual> visualInToolOutput(std::string_view output);
};

} // namespace vesk::kit
