#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// What kind of user-visible change a tool call committed.
enum class ToolMutationEffectKind {
    memorySaved,          ///< "memory_saved"
    profileUpdated,       ///< "profile_updated"
    personalSkillUpdated, ///< "personal_skill_updated"
    personalSkillQueued,  ///< "personal_skill_queued"
    appKnowledgeSaved,    ///< "app_knowledge_saved"
};

std::string_view toString(ToolMutationEffectKind kind);
/// The kind whose raw value is exactly `raw` (case-sensitive); nothing otherwise.
std::optional<ToolMutationEffectKind> toolMutationEffectKindFromString(std::string_view raw);

/// The user-visible change that one tool call committed, with the short
/// status line shown when it is reported.
struct ToolMutationEffect {
    using Kind = ToolMutationEffectKind;

    Kind kind = Kind::memorySaved;
    std::string statusText;

    bool operator==(const ToolMutationEffect&) const = default;

    static const ToolMutationEffect& memorySaved();          ///< "Added to memory"
    static const ToolMutationEffect& profileUpdated();       ///< "Updated your profile"
    static const ToolMutationEffect& personalSkillUpdated(); ///< "Learned your writing preference"
    static const ToolMutationEffect& personalSkillQueued();  ///< "Saved your writing preference for review"
    static const ToolMutationEffect& appKnowledgeSaved();    ///< "Saved your app routine"
};

} // namespace vesk::agent
