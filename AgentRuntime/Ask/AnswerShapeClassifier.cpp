#include "AgentRuntime/Ask/AnswerShapeClassifier.h"

#include "Base/Text/Case.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::agent {

namespace {

constexpr std::pair<AnswerShape, std::string_view> kShapeRaw[] = {
    {AnswerShape::text, "text"},
    {AnswerShape::checklist, "checklist"},
    {AnswerShape::schedule, "schedule"},
    {AnswerShape::criteriaMatrix, "criteria_matrix"},
    {AnswerShape::visual, "visual"},
};

struct Rule {
    AnswerShape shape;
    double confidence;
    std::string_view reason;
    std::array<std::string_view, 10> phrases; // unused slots are empty
};

constexpr std::array<Rule, 4> kRules{{
    {AnswerShape::checklist, 0.98, "explicit_checklist",
     {"checklist", "sjekkliste", "task list", "oppgaveliste", "to do list", "todo list"}},
    {AnswerShape::schedule, 0.97, "explicit_schedule",
     {"schedule", "tidsplan", "timeplan", "agenda", "plan by time", "planlegg dagen"}},
    {AnswerShape::criteriaMatrix, 0.98, "explicit_matrix",
     {"decision matrix", "criteria matrix", "beslutningsmatrise", "kriteriematrise", "compare by criteria",
      "sammenlign etter kriterier"}},
    {AnswerShape::visual, 0.96, "explicit_visual_shape",
     {"mind map", "mindmap", "tankekart", "flowchart", "flytskjema", "diagram", "timeline", "tidslinje",
      "comparison card", "sammenligningskort"}},
}};

/// Fold case and diacritics in the current locale, lower-case, spell
/// "ø", "æ", "å" as "o", "ae", "a", collapse every run outside a-z0-9 to one
/// space, trim.
std::string normalized(std::string_view text) {
    std::string folded = kit::folding::foldingCaseAndDiacritics(text, icu::Locale::getDefault().getName());
    folded = kit::folding::replacingNorwegianLetters(text::lowercased(folded));
    // Folding has already turned "å" into "a"; the collapse below drops any
    // letter outside a-z that is left.
    std::string out = kit::folding::collapsingRunsOutsideAsciiAlphanumerics(folded);
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool containsAny(const std::string& padded, const std::array<std::string_view, 10>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        return !phrase.empty() && padded.find(" " + normalized(phrase) + " ") != std::string::npos;
    });
}

} // namespace

std::string_view toString(AnswerShape shape) {
    for (const auto& [value, raw] : kShapeRaw) {
        if (value == shape) return raw;
    }
    return {};
}

std::optional<AnswerShape> answerShapeFromString(std::string_view raw) {
    for (const auto& [value, text] : kShapeRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

AnswerShapeDecision::AnswerShapeDecision(AnswerShape shape, double confidence, std::string reason)
    : shape(shape), confidence(confidence <= 0 ? 0 : std::min(confidence, 1.0)), reason(std::move(reason)) {}

std::optional<AnswerShapeDecision> AnswerShapeClassifier::decision(std::string_view utterance) {
    const std::string text = normalized(utterance);
    if (text.empty()) return std::nullopt;
    const std::string padded = " " + text + " ";
    for (const auto& rule : kRules) {
        if (containsAny(padded, rule.phrases)) {
            return AnswerShapeDecision(rule.shape, rule.confidence, std::string(rule.reason));
        }
    }
    return std::nullopt;
}

} // namespace vesk::agent
