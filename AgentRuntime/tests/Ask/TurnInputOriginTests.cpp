#include "AgentRuntime/Ask/TurnInputOrigin.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

const TurnInputOrigin kInferred = TurnInputOrigin::systemInferred(InferredInputKind::doWhatIMean);

TEST(TurnInputOrigin, EmbedsItselfUnderItsKeyKeepingOtherKeysSorted) {
    EXPECT_EQ(TurnInputOrigin::userAuthored().embedded(std::nullopt),
              R"({"_vesk_turn_input":{"origin":"user_authored","version":1}})");
    EXPECT_EQ(kInferred.embedded(R"({"kind":"computer_use_request","url":"a/b"})"),
              R"({"_vesk_turn_input":{"inference_kind":"do_what_i_mean","origin":"system_inferred","version":1},)"
              R"("kind":"computer_use_request","url":"a\/b"})");
}

TEST(TurnInputOrigin, DropsMetadataThatIsNotAnObjectAndReplacesAnEarlierOrigin) {
    const std::string onlyOrigin = R"({"_vesk_turn_input":{"origin":"user_authored","version":1}})";
    EXPECT_EQ(TurnInputOrigin::userAuthored().embedded("not json"), onlyOrigin);
    EXPECT_EQ(TurnInputOrigin::userAuthored().embedded("[1,2]"), onlyOrigin);
    EXPECT_EQ(TurnInputOrigin::userAuthored().embedded(kInferred.embedded(std::nullopt)), onlyOrigin);
}

TEST(TurnInputOrigin, RecordedReadsWhatWasEmbedded) {
    struct Case {
        std::optional<std::string> metadata;
        std::optional<TurnInputOrigin> expected;
    };
    const Case cases[] = {
        {kInferred.embedded(R"({"kind":"x"})"), kInferred},
        {TurnInputOrigin::userAuthored().embedded(std::nullopt), TurnInputOrigin::userAuthored()},
        {R"({"_vesk_turn_input":{"origin":"user_authored","inference_kind":"nonsense"}})", TurnInputOrigin::userAuthored()},
        {R"({"_vesk_turn_input":{"origin":"system_inferred","inference_kind":"do_what_i_mean","version":7}})", kInferred},
        {R"({"_vesk_turn_input":{"origin":"system_inferred","inference_kind":"guess"}})", std::nullopt},
        {R"({"_vesk_turn_input":{"origin":"system_inferred"}})", std::nullopt},
        {R"({"_vesk_turn_input":{"origin":"robot"}})", std::nullopt},
        {R"({"_vesk_turn_input":"user_authored"})", std::nullopt},
        {R"({"kind":"x"})", std::nullopt},
        {"garbage", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TurnInputOrigin::recorded(c.metadata), c.expected) << c.metadata.value_or("<none>");
    }
}

TEST(ConversationPreview, MessageOrderMatters) {
    kit::AgentThread thread{"t", 1, 2, std::nullopt, std::nullopt};
    kit::AgentMessage a{"a", "t", 1, kit::AgentRole::user, "hi", std::nullopt};
    kit::AgentMessage b{"b", "t", 2, kit::AgentRole::assistant, "hello", std::nullopt};
    EXPECT_EQ((ConversationPreview{thread, {a, b}}), (ConversationPreview{thread, {a, b}}));
    EXPECT_NE((ConversationPreview{thread, {a, b}}), (ConversationPreview{thread, {b, a}}));
}

} // namespace
} // namespace vesk::agent
