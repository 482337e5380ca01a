#pragma once
// The two output tools: a declarative visual attached to the answer, and a
// complete text put on the user's clipboard and verified by reading it back.
// Neither uses the gesture nor reports an effect.

#include "AgentRuntime/Tools/AgentTool.h"
#include "Base/Time/Clock.h"
#include "Platform/Clipboard/Clipboard.h"

#include <memory>

namespace vesk::agent {

/// "render_visual": validates the model's visual with the declarative visual
/// validator and answers "VISUAL_SPEC:" followed by the input unchanged; the
/// receipt carries it as a presentation artefact of its kind.
class RenderVisualTool final : public CatalogueTool {
public:
    explicit RenderVisualTool(std::shared_ptr<const Clock> clock = SystemClock::shared());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override;

private:
    std::shared_ptr<const Clock> clock_;
};

/// "copy_to_clipboard": clears the clipboard, writes the text and reads it
/// back; succeeds only when the read-back equals the text. Calls of all
/// instances are serialised, as on the application's main queue, so each
/// verifies its own text.
class CopyToClipboardTool final : public CatalogueTool {
public:
    explicit CopyToClipboardTool(std::shared_ptr<platform::Clipboard> clipboard);
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;

private:
    std::shared_ptr<platform::Clipboard> clipboard_;
};

} // namespace vesk::agent
