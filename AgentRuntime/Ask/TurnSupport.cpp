#include "AgentRuntime/Ask/TurnSupport.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <algorithm>
#include <array>

namespace vesk::agent {

namespace {

constexpr std::size_t kVisualPromiseCharacters = 220;
constexpr std::size_t kShortestKeptCut = 24;

constexpr std::array<std::string_view, 12> kVisualPromisePhrases{
    "jeg lager",  "jeg skal lage", "jeg oppretter", "jeg visualiserer", "la meg lage",   "skal jeg lage",
    "i'll create", "i will create", "i'll make",    "i will make",      "let me create", "creating the visual",
};

struct WorkLimitTexts {
    std::string_view partialNote;
    std::string_view leadIn;
    std::string_view tail;
};

constexpr WorkLimitTexts kEnglish{
    "I reached Tavren’s work limit, so this is the useful result so far. Ask me to continue with the next part.",
    "I completed ",
    " work steps, but reached Tavren’s work limit before I could write the final answer. Ask me to continue with "
    "the next part."};
constexpr WorkLimitTexts kNorwegian{
    "Jeg nådde Tavrens arbeidsgrense, så dette er det nyttige resultatet så langt. Be meg fortsette med neste del.",
    "Jeg fullførte ",
    " arbeidssteg, men nådde Tavrens arbeidsgrense før jeg rakk å skrive ferdig svaret. Be meg fortsette med "
    "neste del."};

constexpr std::array<std::string_view, 13> kPlanningReadTools{
    "discover_capabilities", "search_web",   "read_web_pages",        "find_files",    "search_memory",
    "get_entity",            "get_moments",  "get_timeline",          "get_app_knowledge",
    "inspect_current_screen", "get_app_state", "inspect_files",       "inspect_workbook",
};

/// Every "manage_task_goals" definition of the full list, then `rest` (those
/// for which `keep` holds) up to 24 definitions in all.
std::vector<models::ToolDefinition> withGoalManagementFirst(
    const std::vector<models::ToolDefinition>& definitions, const std::vector<models::ToolDefinition>& rest,
    const std::function<bool(const models::ToolDefinition&)>& keep) {
    std::vector<models::ToolDefinition> tools;
    for (const auto& definition : definitions) {
        if (definition.name == TurnSupport::kManageTaskGoals) tools.push_back(definition);
    }
    for (const auto& definition : rest) {
        if (tools.size() >= TurnSupport::kMaximumTools) break;
        if (keep(definition)) tools.push_back(definition);
    }
    return tools;
}

std::optional<json::Value> inputObject(std::string_view inputJSON) {
    try {
        json::Value value = json::parse(inputJSON);
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::optional<std::string> normalizedQuery(const json::Value& object) {
    const auto query = object.find("query");
    if (query == object.end() || !query->is_string()) return std::nullopt;
    std::string words = kit::folding::joiningAlphanumericWords(text::lowercased(query->get_ref<const std::string&>()));
    if (words.empty()) return std::nullopt;
    return words;
}

/// The trimmed text cut after its last sentence end, or nothing when it has
/// none.
std::optional<std::string> cutAfterLastSentence(const std::string& text) {
    const std::size_t end = text.find_last_of(".!?\n");
    if (end == std::string::npos) return std::nullopt;
    return text::trimmingWhitespaceAndNewlines(std::string_view(text).substr(0, end + 1));
}

} // namespace

std::vector<models::ToolDefinition> TurnSupport::planningTools(const std::vector<models::ToolDefinition>& definitions,
                                                               std::string_view utterance,
                                                               const kit::NowSnapshot& snapshot,
                                                               const ToolSelector& select) {
    const ToolSelectionArguments arguments{utterance, snapshot, false, std::nullopt, {}, false, false};
    const auto selected = select ? select(definitions, arguments) : std::vector<models::ToolDefinition>{};
    return withGoalManagementFirst(definitions, selected, [](const models::ToolDefinition& definition) {
        return std::find(kPlanningReadTools.begin(), kPlanningReadTools.end(), definition.name) !=
               kPlanningReadTools.end();
    });
}

std::vector<models::ToolDefinition> TurnSupport::compoundTools(
    const std::vector<models::ToolDefinition>& definitions, std::string_view utterance,
    const kit::NowSnapshot& snapshot, const std::optional<std::string>& evidenceKind,
    const std::optional<std::string>& requestedKind, std::set<std::string> discoveredToolNames,
    bool preparesComputerUse, bool hasFoundFiles, bool contextual, const ToolSelector& select) {
    const ToolSelectionArguments arguments{utterance,
                                           snapshot,
                                           preparesComputerUse,
                                           requestedKind == evidenceKind ? evidenceKind : std::nullopt,
                                           std::move(discoveredToolNames),
                                           hasFoundFiles,
                                           contextual};
    const auto selected = select ? select(definitions, arguments) : std::vector<models::ToolDefinition>{};
    return withGoalManagementFirst(definitions, selected, [](const models::ToolDefinition& definition) {
        return definition.name != kManageTaskGoals;
    });
}

std::optional<std::string> TurnSupport::normalizedMemorySearchQuery(std::string_view inputJSON) {
    const auto object = inputObject(inputJSON);
    if (!object) return std::nullopt;
    return normalizedQuery(*object);
}

std::optional<std::string> TurnSupport::memorySearchIdentity(std::string_view inputJSON) {
    auto object = inputObject(inputJSON);
    if (!object) return std::nullopt;
    auto query = normalizedQuery(*object);
    if (!query) return std::nullopt;
    (*object)["query"] = std::move(*query);
    if (!object->contains("source")) (*object)["source"] = "memory";
    try {
        return json::write(*object, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::string TurnSupport::taskReceiptDiagnostic(const ToolExecutionReceipt& receipt) {
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string out = "goal_state=";
    out += receipt.taskGoalState ? toString(*receipt.taskGoalState) : std::string_view("unavailable");
    out += " mutation_committed=";
    out += flag(receipt.committedEffect.has_value());
    out += " playback_verified=";
    out += flag(receipt.playbackVerified);
    out += " screen_read=";
    out += flag(receipt.didInspectCurrentScreen);
    out += " controller_started=";
    out += flag(receipt.computerUseSessionID.has_value());
    out += " approval_pending=";
    out += flag(receipt.pendingActionID.has_value());
    return out;
}

bool TurnSupport::isOnlyVisualPromise(std::string_view text) {
    static const Regex whitespaceRun(R"(\s+)");
    const std::string collapsed =
        text::trimmingWhitespaceAndNewlines(whitespaceRun.replaceAll(text::lowercased(text), " "));
    if (collapsed.empty() || text::characterCount(collapsed) > kVisualPromiseCharacters) return false;
    for (auto phrase : kVisualPromisePhrases) {
        if (collapsed.find(phrase) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> TurnSupport::workLimitPartialAnswer(std::string_view partialAnswer,
                                                               int completedToolRounds, GuidanceLanguage language) {
    const WorkLimitTexts& texts = language == GuidanceLanguage::norwegian ? kNorwegian : kEnglish;
    std::string trimmed = text::trimmingWhitespaceAndNewlines(partialAnswer);
    if (trimmed.empty()) {
        if (completedToolRounds < 1) return std::nullopt;
        return std::string(texts.leadIn) + std::to_string(completedToolRounds) + std::string(texts.tail);
    }
    const bool endsSentence = trimmed.ends_with(".") || trimmed.ends_with("!") || trimmed.ends_with("?") ||
                              trimmed.ends_with("…");
    if (!endsSentence) {
        const auto cut = cutAfterLastSentence(trimmed);
        if (cut && text::characterCount(*cut) >= kShortestKeptCut) {
            trimmed = *cut;
        } else {
            trimmed += "…";
        }
    }
    return trimmed + "\n\n" + std::string(texts.partialNote);
}

} // namespace vesk::agent
