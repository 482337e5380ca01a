#include "AgentRuntime/Tools/OutputTools.h"

#include "AgentRuntime/Tools/MemoryToolInput.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Reader.h"
#include "VeskKit/Policies/Presentation/DeclarativeVisualValidator.h"
#include "VeskKit/Policies/TaskAuthority/ToolArgumentIssue.h"

#include <mutex>

namespace vesk::agent {

namespace {

std::string validatedOutput(std::string_view inputJSON) {
    try {
        kit::DeclarativeVisualValidator::validate(inputJSON);
    } catch (const kit::ToolArgumentIssue& issue) {
        throw ToolError::badInput(issue.what());
    }
    return std::string(kit::DeclarativeVisualValidator::kToolOutputPrefix) + std::string(inputJSON);
}

std::mutex& clipboardQueue() {
    static std::mutex queue;
    return queue;
}

} // namespace

RenderVisualTool::RenderVisualTool(std::shared_ptr<const Clock> clock)
    : CatalogueTool("render_visual"), clock_(std::move(clock)) {}

std::string RenderVisualTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    return validatedOutput(inputJSON);
}

ToolExecutionReceipt RenderVisualTool::executeWithReceipt(std::string_view inputJSON,
                                                          const std::optional<UserGestureToken>&) const {
    ToolExecutionReceipt receipt(validatedOutput(inputJSON));
    const auto input = ToolInput::decode(inputJSON);
    if (const auto raw = stringMember(input, "kind")) {
        if (const auto kind = kit::presentationArtifactKindFromString(*raw)) {
            kit::PresentationArtifact artifact;
            artifact.id = UUID::random().uuidString();
            artifact.kind = *kind;
            artifact.payloadJSON = std::string(inputJSON);
            artifact.createdAt = clock_->now();
            receipt.presentationArtifact = std::move(artifact);
        }
    }
    return receipt;
}

CopyToClipboardTool::CopyToClipboardTool(std::shared_ptr<platform::Clipboard> clipboard)
    : CatalogueTool("copy_to_clipboard"), clipboard_(std::move(clipboard)) {}

std::string CopyToClipboardTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto text = stringMember(input, "text");
    if (!text) throw ToolError::badInput("missing 'text'");

    bool verified = false;
    {
        std::lock_guard lock(clipboardQueue());
        clipboard_->clearContents();
        if (clipboard_->setString(*text)) {
            const auto readBack = clipboard_->string();
            verified = readBack && *readBack == *text;
        }
    }
    if (!verified) throw ToolError::badInput("clipboard write could not be verified");
    return "Clipboard write verified. The complete text is ready for Command-V. Do not quote or repeat it.";
}

} // namespace vesk::agent
