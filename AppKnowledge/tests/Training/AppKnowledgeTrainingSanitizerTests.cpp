#include "AppKnowledge/Training/AppKnowledgeTrainingSanitizer.h"

#include <gtest/gtest.h>

namespace vesk::appknowledge {
namespace {

using S = AppKnowledgeTrainingSanitizer;
using Reason = AppKnowledgeTrainingDropReason;
using Input = AppKnowledgeTrainingAXTargetInput;

std::optional<Reason> dropOf(const Input& input, const std::vector<std::string>& names = {}) {
    const auto result = S::sanitize({input}, names);
    if (result.summary.droppedCounts.empty()) return std::nullopt;
    return result.summary.droppedCounts.begin()->first;
}

TEST(AppKnowledgeTrainingSanitizer, DropsEachUnfitElementForItsFirstReason) {
    const std::string label100(100, 'l');
    const std::pair<Input, std::optional<Reason>> rows[] = {
        {{" AXButton\n", "Save", true}, std::nullopt},
        {{"axbutton", "Save", true}, Reason::unsupportedRole},
        {{"AXWindow", std::nullopt, true}, Reason::unsupportedRole},
        {{"AXButton", std::nullopt, true}, Reason::missingLabel},
        {{"AXButton", " \t ", true}, Reason::missingLabel},
        {{"AXButton", label100, true}, std::nullopt},
        {{"AXButton", label100 + "l", true}, Reason::unsafeLabel},
        {{"AXButton", "  " + std::string(50, 'a') + "   " + std::string(49, 'b') + " ", true}, std::nullopt},
        {{"AXButton", "Order 1234567", true}, Reason::unsafeLabel},
        {{"AXButton", "Order 123456", true}, std::nullopt},
        {{"AXButton", "Call 123 4567", true}, std::nullopt},
        {{"AXButton", "Id 123e4567-e89b-12d3-a456-426614174000", true}, Reason::unsafeLabel},
        {{"AXButton", "Bearer: abc", true}, Reason::unsafeLabel},
        {{"AXButton", "api-key=xyz", true}, Reason::unsafeLabel},
        {{"AXButton", "ACCESS_TOKEN = q", true}, Reason::unsafeLabel},
        {{"AXButton", "API Key", true}, std::nullopt},
        {{"AXButton", "Bearer token", true}, std::nullopt},
        {{"AXButton", "Soft\u00ADhyphen", true}, Reason::unsafeLabel},
        {{"AXButton", "\U0001F468\u200D\U0001F469", true}, Reason::unsafeLabel},
        {{"AXButton", "Mail ann@example.com", true}, Reason::unsafeLabel},
        {{"AXTextField", "Line\nbreak", false}, std::nullopt},
    };
    for (const auto& [input, expected] : rows) EXPECT_EQ(dropOf(input), expected) << input.role << " " << input.label.value_or("-");
    EXPECT_EQ(dropOf({"AXButton", "Ask Robert Smith", true}, {"Robert Smith"}), Reason::unsafeLabel);
    EXPECT_EQ(dropOf({"AXButton", "Ask Robert Smith", true}, {"Anna Berg"}), std::nullopt);
}

TEST(AppKnowledgeTrainingSanitizer, NormalisesLabelsKeepsFlagsAndCountsDuplicatesAndOverflow) {
    std::vector<Input> inputs = {
        {"AXButton", "  Two\t   words ", false},
        {"AXButton", "TWO WORDS", true},
        {"AXLink", "Two words", true},
        {"AXButton", "bad 1234567", true},
        {"AXButton", "bad 1234567", true},
    };
    for (int i = 0; i < 60; ++i) inputs.push_back({"AXRow", "Row " + std::to_string(i), true});
    inputs.push_back({"AXWindow", std::nullopt, true});
    const auto result = S::sanitize(inputs, {});
    EXPECT_EQ(result.targets.size(), 60u);
    EXPECT_EQ(result.targets[0], (AppKnowledgeTrainingAXTarget{"AXButton", "Two words", false}));
    EXPECT_EQ(result.targets[1], (AppKnowledgeTrainingAXTarget{"AXLink", "Two words", true}));
    EXPECT_EQ(result.summary.acceptedCount, 60);
    EXPECT_EQ(result.summary.droppedCounts,
              (std::map<Reason, std::int64_t>{{Reason::duplicate, 1}, {Reason::unsafeLabel, 2}, {Reason::overLimit, 3}}));
    EXPECT_TRUE(S::sanitize({}, {}).summary.droppedCounts.empty());
    EXPECT_FALSE(S::isSafeLabel("Line\nbreak", {}));
    EXPECT_EQ(S::sanitizeSingle({"AXWindow", "Main", true}, {}), std::nullopt);
}

} // namespace
} // namespace vesk::appknowledge
