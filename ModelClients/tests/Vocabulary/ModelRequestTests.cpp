#include "ModelClients/Vocabulary/ModelEvent.h"
#include "ModelClients/Vocabulary/ModelRequest.h"
#include "VeskKit/Services/Metering/BillingQuestionContext.h"

#include <gtest/gtest.h>

namespace vesk::models {
namespace {

ModelRequest request(std::string system, std::vector<std::string> blocks) {
    return ModelRequest("gpt-6.1-sol", std::move(system), false, std::move(blocks), {ChatMessage::user("hi")}, {},
                        1024, std::nullopt, ModelReasoningEffort::low, kit::UsageLane::ask);
}

TEST(ModelRequest, FlattenedSystemJoinsNonEmptyBlocksWithBlankLines) {
    EXPECT_EQ(request("S", {"", "B"}).flattenedSystem(), "S\n\nB");
    EXPECT_EQ(request("", {"A"}).flattenedSystem(), "\n\nA");
    // Every block counts, not only the first three that are cached.
    EXPECT_EQ(request("S", {"1", "2", "3", "4"}).flattenedSystem(), "S\n\n1\n\n2\n\n3\n\n4");
}

TEST(ModelRequest, EachRequestGetsItsOwnDispatchIdentifier) {
    const auto first = request("S", {});
    const auto second = request("S", {});
    EXPECT_NE(first.billingDispatchID, second.billingDispatchID);
    EXPECT_EQ(first.billingDispatchID.size(), 36u);
}

TEST(ModelRequest, QuestionIdentifierComesFromTheTaskUnlessGiven) {
    EXPECT_EQ(request("S", {}).billingQuestionID, std::nullopt);
    kit::BillingQuestionContext::id().withValue(std::string("question-1"), [] {
        EXPECT_EQ(request("S", {}).billingQuestionID, "question-1");
        const ModelRequest explicitOne("m", "", false, {}, {}, {}, 1, std::nullopt, ModelReasoningEffort::none,
                                       kit::UsageLane::ask, std::string("question-2"));
        EXPECT_EQ(explicitOne.billingQuestionID, "question-2");
    });
}

TEST(ModelRequest, OptionalFieldsStartAbsent) {
    const auto built = request("S", {});
    EXPECT_FALSE(built.temperature);
    EXPECT_FALSE(built.providerOverride);
    EXPECT_FALSE(built.memoryDistillationInput);
    EXPECT_FALSE(built.authorizeHostedFallback);
}

TEST(ModelStreamCompletion, FailureFollowsTheTerminalEventAndUsefulOutput) {
    EXPECT_EQ((ModelStreamCompletion{false, true}.failure()), kit::AskFailure::malformedResponse);
    EXPECT_EQ((ModelStreamCompletion{false, false}.failure()), kit::AskFailure::malformedResponse);
    EXPECT_EQ((ModelStreamCompletion{true, false}.failure()), kit::AskFailure::emptyResponse);
    EXPECT_EQ((ModelStreamCompletion{true, true}.failure()), std::nullopt);
}

TEST(ModelReasoningEffort, RawValuesMatchExactly) {
    EXPECT_EQ(modelReasoningEffortFromString("xhigh"), ModelReasoningEffort::xhigh);
    EXPECT_EQ(modelReasoningEffortFromString("High"), std::nullopt);
    EXPECT_EQ(modelReasoningEffortFromString(""), std::nullopt);
    for (auto effort : kAllModelReasoningEfforts) {
        EXPECT_EQ(modelReasoningEffortFromString(toString(effort)), effort);
    }
    EXPECT_EQ(modelLaneFromString("local"), ModelLane::local);
}

TEST(MemoryDistillationInput, EncodesItsThreeKeysInOrder) {
    EXPECT_EQ(MemoryDistillationInput("L \"quoted\"", "F/1").encoded(),
              R"({"version":1,"activity_log":"L \"quoted\"","known_about_user":"F\/1"})");
}

TEST(ChatMessage, ShorthandsBuildOneTextPart) {
    const auto message = ChatMessage::assistant("ok");
    EXPECT_EQ(message.role, ChatRole::assistant);
    ASSERT_EQ(message.content.size(), 1u);
    EXPECT_EQ(std::get<ChatMessage::Text>(message.content[0]).text, "ok");
    EXPECT_EQ(chatRoleFromString("user"), ChatRole::user);
    EXPECT_EQ(chatRoleFromString("User"), std::nullopt);
}

} // namespace
} // namespace vesk::models
