#include "VeskKit/Policies/Voice/VoiceEscalationRequest.h"
#include "VeskKit/Policies/Voice/VoiceEscalationResult.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "Base/Json/JsonError.h"
#include "Base/Text/Characters.h"

namespace vesk::kit {
namespace {

using Status = VoiceEscalationResult::Status;

std::string letters(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

TEST(VoiceEscalationRequest, DecodeWithOnlyAQuery) {
    const auto request = VoiceEscalationRequest::decode(R"({"query":"   what is on my screen?  "})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query, "what is on my screen?");
    EXPECT_EQ(request->reason, VoiceEscalationReason::uncertain);
    EXPECT_EQ(request->conversationSummary, "");
    EXPECT_EQ(request->bridgePhrase, "");
    EXPECT_FALSE(request->needsScreenshot);
    EXPECT_EQ(request->language, "und");
    EXPECT_EQ(request->callID, "");
    EXPECT_TRUE(request->isUsable());
}

TEST(VoiceEscalationRequest, DecodeRejectsUnusableArguments) {
    const char* table[] = {
        R"({"query":" \t\n\t "})", R"({"reason":"reasoning"})", R"({"query":42})", R"({"query":null})",
        R"({"query":"x")",         R"(["query","x"])",          "",                  "\"query\"",
    };
    for (const char* json : table) {
        EXPECT_EQ(VoiceEscalationRequest::decode(json), std::nullopt) << json;
    }
}

TEST(VoiceEscalationRequest, DecodeReadsEveryMember) {
    const auto request = VoiceEscalationRequest::decode(R"({
        "query": "compare\n\t\tthese two", "reason": "multi_step", "conversation_summary": "  we  talked ",
        "needs_screenshot": true, "bridge_phrase": "One moment.", "language": "nb-NO", "extra": [1, 2]})");
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, VoiceEscalationRequest("compare these two", "we talked", true, VoiceEscalationReason::multiStep,
                                               "One moment.", "nb-NO"));
    EXPECT_TRUE(request->usesNorwegianStatus());
}

TEST(VoiceEscalationRequest, DecodeFallsBackOnMistypedMembers) {
    const struct {
        const char* members;
        VoiceEscalationReason reason;
        bool needsScreenshot;
    } table[] = {
        {R"("reason":"Reasoning")", VoiceEscalationReason::uncertain, false},
        {R"("reason":"screen-understanding")", VoiceEscalationReason::uncertain, false},
        {R"("reason":3)", VoiceEscalationReason::uncertain, false},
        {R"("reason":"screen_understanding")", VoiceEscalationReason::screenUnderstanding, false},
        {R"("reason":"memory_lookup")", VoiceEscalationReason::memoryLookup, false},
        {R"("needs_screenshot":"true")", VoiceEscalationReason::uncertain, false},
        {R"("needs_screenshot":1)", VoiceEscalationReason::uncertain, true},
        {R"("needs_screenshot":0)", VoiceEscalationReason::uncertain, false},
        {R"("needs_screenshot":2)", VoiceEscalationReason::uncertain, false},
        {R"("needs_screenshot":null)", VoiceEscalationReason::uncertain, false},
    };
    for (const auto& row : table) {
        const std::string json = std::string(R"({"query":"q",)") + row.members + "}";
        const auto request = VoiceEscalationRequest::decode(json);
        ASSERT_TRUE(request) << json;
        EXPECT_EQ(request->reason, row.reason) << json;
        EXPECT_EQ(request->needsScreenshot, row.needsScreenshot) << json;
    }
    const auto mistyped = VoiceEscalationRequest::decode(
        R"({"query":"q","conversation_summary":7,"bridge_phrase":false,"language":["nb"]})");
    ASSERT_TRUE(mistyped);
    EXPECT_EQ(mistyped->conversationSummary, "");
    EXPECT_EQ(mistyped->bridgePhrase, "");
    EXPECT_EQ(mistyped->language, "und");
}

TEST(VoiceEscalationRequest, TextsAreCleanedAndCutToTheirLimits) {
    const nlohmann::json arguments = {
        {"query", letters(700)},
        {"conversation_summary", letters(900)},
        {"bridge_phrase", letters(100)},
        {"language", letters(30)},
    };
    const auto request = VoiceEscalationRequest::decode(arguments.dump());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query, letters(600));
    EXPECT_EQ(request->conversationSummary, letters(800));
    EXPECT_EQ(request->bridgePhrase, letters(80));
    EXPECT_EQ(request->language, letters(24));

    // Limits count user-perceived characters; a cut may leave a trailing space.
    std::string accented;
    for (int i = 0; i < 79; ++i) accented += "e\u0301";
    const VoiceEscalationRequest cut("q", "", false, VoiceEscalationReason::reasoning, accented + " tail", "en");
    EXPECT_EQ(cut.bridgePhrase, accented + " ");
    EXPECT_EQ(text::characterCount(cut.bridgePhrase), 80u);

    // Every kind of white space run collapses to one space.
    const VoiceEscalationRequest spaced("\u00a0a\u2003\u2003b\r\n c ", "", false, VoiceEscalationReason::reasoning,
                                        "", "");
    EXPECT_EQ(spaced.query, "a b c");
}

TEST(VoiceEscalationRequest, EmptyQueryIsNotUsable) {
    const VoiceEscalationRequest request("", "", false, VoiceEscalationReason::reasoning, "", "und");
    EXPECT_FALSE(request.isUsable());
    EXPECT_FALSE(request.usesNorwegianStatus());
}

TEST(VoiceEscalationRequest, NorwegianStatusByLanguage) {
    const std::pair<const char*, bool> table[] = {
        {"nb-NO", true}, {"nn", true}, {"no", true}, {"und", false}, {"en-US", false}, {"da", false}, {"", false},
    };
    for (const auto& [language, norwegian] : table) {
        const VoiceEscalationRequest request("q", "", false, VoiceEscalationReason::reasoning, "", language);
        EXPECT_EQ(request.usesNorwegianStatus(), norwegian) << language;
    }
}

TEST(VoiceEscalationRequest, RecordCodingKeepsFieldsAsTheyAre) {
    VoiceEscalationRequest request;
    request.query = "  raw  query  ";
    request.reason = VoiceEscalationReason::memoryLookup;
    request.callID = "call_1";
    const nlohmann::json json = request;
    EXPECT_EQ(json.dump(), R"({"bridgePhrase":"","callID":"call_1","conversationSummary":"","language":"und",)"
                           R"("needsScreenshot":false,"query":"  raw  query  ","reason":"memory_lookup"})");
    EXPECT_EQ(json.get<VoiceEscalationRequest>(), request);

    nlohmann::json missing = json;
    missing.erase("callID");
    EXPECT_THROW(missing.get<VoiceEscalationRequest>(), json::JsonError);
    nlohmann::json unlisted = json;
    unlisted["reason"] = "Reasoning";
    EXPECT_THROW(unlisted.get<VoiceEscalationRequest>(), json::JsonError);
}

TEST(VoiceEscalationResult, FailureSentences) {
    const struct {
        Status status;
        bool norwegian;
        const char* answer;
    } table[] = {
        {Status::timeout, false, "That took too long. Try asking again."},
        {Status::timeout, true, "Det tok for lang tid. Prøv å spørre igjen."},
        {Status::blocked, false, "I can't look at this app. You've kept it out of the cloud."},
        {Status::blocked, true, "Jeg kan ikke se på denne appen. Du har valgt at den skal holdes utenfor skyen."},
        {Status::failed, false, "I could not think that through just now. Ask me again in a moment."},
        {Status::failed, true, "Jeg klarte ikke å tenke ferdig på det akkurat nå. Spør meg igjen om et øyeblikk."},
        {Status::ok, false, "I could not think that through just now. Ask me again in a moment."},
        {Status::ok, true, "Jeg klarte ikke å tenke ferdig på det akkurat nå. Spør meg igjen om et øyeblikk."},
    };
    for (const auto& row : table) {
        const auto result = VoiceEscalationResult::failure(row.status, row.norwegian, "TURN", 1234);
        EXPECT_EQ(result, VoiceEscalationResult(row.status, row.answer, false, "TURN", 1234)) << row.answer;
    }
}

TEST(VoiceEscalationResult, ToolResultJSON) {
    const auto timedOut = VoiceEscalationResult::failure(Status::timeout, false, "D-1", 8000);
    EXPECT_EQ(timedOut.toolResultJSON(),
              R"({"answer":"That took too long. Try asking again.","deep_turn_id":"D-1",)"
              R"("grounded_in_screenshot":false,"latency_ms":8000,"status":"timeout"})");
    const VoiceEscalationResult ok(Status::ok, "See https://x.test/a \"quoted\"", true, "", -5);
    EXPECT_EQ(ok.toolResultJSON(), R"({"answer":"See https:\/\/x.test\/a \"quoted\"","deep_turn_id":"",)"
                                   R"("grounded_in_screenshot":true,"latency_ms":-5,"status":"ok"})");
}

TEST(VoiceEscalationResult, RecordCoding) {
    const VoiceEscalationResult result(Status::blocked, "no", false, "T", 12);
    const nlohmann::json json = result;
    EXPECT_EQ(json.dump(), R"({"answer":"no","deepTurnID":"T","groundedInScreenshot":false,"latencyMs":12,)"
                           R"("status":"blocked"})");
    EXPECT_EQ(json.get<VoiceEscalationResult>(), result);
    nlohmann::json unlisted = json;
    unlisted["status"] = "timed_out";
    EXPECT_THROW(unlisted.get<VoiceEscalationResult>(), json::JsonError);
}

} // namespace
} // namespace vesk::kit
