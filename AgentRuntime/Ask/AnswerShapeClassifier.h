#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// The form of answer a request names outright.
enum class AnswerShape {
    text,           ///< "text"
    checklist,      ///< "checklist"
    schedule,       ///< "schedule"
    criteriaMatrix, ///< "criteria_matrix"
    visual,         ///< "visual"
};
std::string_view toString(AnswerShape shape);
std::optional<AnswerShape> answerShapeFromString(std::string_view raw);

struct AnswerShapeDecision {
    AnswerShape shape = AnswerShape::text;
    /// 0 to 1; a fixed value per rule.
    double confidence = 0;
    /// The rule that fired ("explicit_checklist", ...).
    std::string reason;

    /// Clamps the confidence into 0...1.
    AnswerShapeDecision(AnswerShape shape, double confidence, std::string reason);
    bool operator==(const AnswerShapeDecision&) const = default;
};

/// Recognises explicit wording of an answer's form in English and Norwegian
/// (a checklist, a schedule, a decision matrix, a mind map ...) as whole
/// words of the folded request; makes no decision otherwise, and never
/// decides `text`.
struct AnswerShapeClassifier {
    static std::optional<AnswerShapeDecision> decision(std::string_view utterance);
};

} // namespace vesk::agent
