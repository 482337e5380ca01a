#pragma once

#include "AgentRuntime/Tools/AgentTool.h"
#include "Base/Concurrency/TaskLocal.h"
#include "Base/Time/Clock.h"
#include "Memory/Store/MemoryStore.h"
#include "PersonalSkills/Store/PersonalSkillStore.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// The user's utterance of the current turn, bound by the turn pipeline
/// around the turn's tool calls. The model never supplies it.
struct TrustedPersonalSkillTurn {
    static const TaskLocal<std::optional<std::string>>& userUtterance();
};

/// "update_personal_skill": records one lasting writing or formatting
/// preference that the user stated in the current turn. The model must quote
/// the span of the user's own message that authorises it; the span is checked
/// against the trusted utterance (not quoted material, not inside a request
/// not to learn, and expressing a lasting habit) before the skill store
/// decides. Every store answer is audited ("personal_skill_update").
class UpdatePersonalSkillTool final : public CatalogueTool {
public:
    /// A byte range of the utterance.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool operator==(const Span&) const = default;
    };

    UpdatePersonalSkillTool(std::shared_ptr<skills::PersonalSkillStore> skills,
                            std::shared_ptr<memory::MemoryStore> store,
                            std::shared_ptr<const Clock> clock = SystemClock::shared());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override;

    ToolExecutionReceipt perform(std::string_view inputJSON) const;

    /// Lower-cased, NFC, white-space runs collapsed to single spaces, trimmed.
    static std::string normalized(std::string_view text);
    /// The first occurrence of the trimmed quote (8 to 500 characters, at
    /// least two words) in the utterance, ignoring case and diacritics.
    static std::optional<Span> exactUserSpanRange(std::string_view quote, std::string_view utterance);
    /// Whether a quotation mark stands right before or after the span
    /// (white space between is skipped).
    static bool isVisiblyQuoted(Span span, std::string_view utterance);
    static bool isExplicitLastingCorrection(std::string_view utterance, std::string_view evidenceQuote, Span range);
    static bool isTrustedReplacement(const std::optional<std::string>& replaces, std::string_view utterance);
    /// {"domain","section","status"} with sorted keys; nothing if unwritable.
    static std::optional<std::string> auditDetail(skills::PersonalSkillDomain domain, std::string_view section,
                                                  std::string_view status);

private:
    std::shared_ptr<skills::PersonalSkillStore> skills_;
    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const Clock> clock_;
};

} // namespace vesk::agent
