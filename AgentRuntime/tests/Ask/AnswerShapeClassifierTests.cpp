#include "AgentRuntime/Ask/AnswerShapeClassifier.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

TEST(AnswerShapeClassifier, ExplicitWordingInBothLanguages) {
    struct Case {
        const char* utterance;
        std::optional<AnswerShape> shape;
    };
    const Case cases[] = {
        {"Make me a to-do list for Monday", AnswerShape::checklist},
        {"Lag en SJEKKLISTE", AnswerShape::checklist},
        {"A checklist and a schedule, please", AnswerShape::checklist},
        {"Schedule with a mind map", AnswerShape::schedule},
        {"Planlegg dagen min i morgen", AnswerShape::schedule},
        {"Bygg en beslutningsmatrise", AnswerShape::criteriaMatrix},
        {"Sammenlign etter kriterier", AnswerShape::criteriaMatrix},
        {"Tegn et flytskjema", AnswerShape::visual},
        {"Show a Timeline", AnswerShape::visual},
        {"Sammenligningskort, takk", AnswerShape::visual},
        {"My checklists are long", std::nullopt},
        {"Give me a list of ideas", std::nullopt},
        {"?!", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decision = AnswerShapeClassifier::decision(c.utterance);
        EXPECT_EQ(decision ? std::optional(decision->shape) : std::nullopt, c.shape) << c.utterance;
    }
}

TEST(AnswerShapeClassifier, DecisionCarriesTheRulesConfidenceAndReason) {
    EXPECT_EQ(AnswerShapeClassifier::decision("Planlegg dagen, takk"),
              AnswerShapeDecision(AnswerShape::schedule, 0.97, "explicit_schedule"));
    EXPECT_EQ(AnswerShapeDecision(AnswerShape::text, 1.5, "x").confidence, 1);
    EXPECT_EQ(AnswerShapeDecision(AnswerShape::text, -0.2, "x").confidence, 0);
    EXPECT_EQ(answerShapeFromString("criteria_matrix"), AnswerShape::criteriaMatrix);
    EXPECT_EQ(answerShapeFromString("criteriaMatrix"), std::nullopt);
}

} // namespace
} // namespace vesk::agent
