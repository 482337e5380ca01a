#include "AgentRuntime/Tools/ToolMutationEffect.h"

#include <array>
#include <utility>

namespace vesk::agent {

namespace {
constexpr std::array<std::pair<ToolMutationEffectKind, std::string_view>, 5> kRaw{{
    {ToolMutationEffectKind::memorySaved, "memory_saved"},
    {ToolMutationEffectKind::profileUpdated, "profile_updated"},
    {ToolMutationEffectKind::personalSkillUpdated, "personal_skill_updated"},
    {ToolMutationEffectKind::personalSkillQueued, "personal_skill_queued"},
    {ToolMutationEffectKind::appKnowledgeSaved, "app_knowledge_saved"},
}};
} // namespace

std::string_view toString(ToolMutationEffectKind kind) {
    for (const auto& [k, raw] : kRaw) {
        if (k == kind) return raw;
    }
    return {};
}

std::optional<ToolMutationEffectKind> toolMutationEffectKindFromString(std::string_view raw) {
    for (const auto& [k, text] : kRaw) {
        if (text == raw) return k;
    }
    return std::nullopt;
}

const ToolMutationEffect& ToolMutationEffect::memorySaved() {
    static const ToolMutationEffect effect{Kind::memorySaved, "Added to memory"};
    return effect;
}
const ToolMutationEffect& ToolMutationEffect::profileUpdated() {
    static const ToolMutationEffect effect{Kind::profileUpdated, "Updated your profile"};
    return effect;
}
const ToolMutationEffect& ToolMutationEffect::personalSkillUpdated() {
    static const ToolMutationEffect effect{Kind::personalSkillUpdated, "Learned your writing preference"};
    return effect;
}
const ToolMutationEffect& ToolMutationEffect::personalSkillQueued() {
    static const ToolMutationEffect effect{Kind::personalSkillQueued, "Saved your writing preference for review"};
    return effect;
}
const ToolMutationEffect& ToolMutationEffect::appKnowledgeSaved() {
    static const ToolMutationEffect effect{Kind::appKnowledgeSaved, "Saved your app routine"};
    return effect;
}

} // namespace vesk::agent
