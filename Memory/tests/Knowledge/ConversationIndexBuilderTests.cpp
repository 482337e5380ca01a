// The recall-index row of a conversation: summary lines, keywords carried
// over from the prior row, and the provenance of what the conversation holds.

#include "Base/Json/Coding.h"
#include "Base/Text/Characters.h"
#include "Memory/Knowledge/ConversationIndexBuilder.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vesk::memory {
namespace {

using kit::AgentMessage;
using kit::AgentRole;
using kit::AgentThread;

AgentThread thread(std::optional<std::string> title = std::nullopt) { return AgentThread{"t1", 1, 2, std::move(title), std::nullopt}; }

AgentMessage message(AgentRole role, std::string content, std::optional<std::string> meta = std::nullopt) {
    static int counter = 0;
    return AgentMessage{"m" + std::to_string(++counter), "t1", counter, role, std::move(content), std::move(meta)};
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, separator)) out.push_back(piece);
    return out;
}

std::string provenanceMeta(std::vector<std::string> bundles, bool complete) {
    return *kit::CloudContentProvenance(bundles, {}, complete).embedded(std::nullopt);
}

TEST(ConversationIndexBuilderTest, NoRowWithoutAUserOrAssistantMessage) {
    EXPECT_FALSE(ConversationIndexBuilder::record(thread("T"), {message(AgentRole::tool, "output")}, 5, std::nullopt));
    EXPECT_FALSE(ConversationIndexBuilder::record(thread("T"), {}, 5, std::nullopt));
    // A blank title and blank messages give an empty summary: no row.
    EXPECT_FALSE(ConversationIndexBuilder::record(thread("   "), {message(AgentRole::user, " \n\t ")}, 5, std::nullopt));
}

TEST(ConversationIndexBuilderTest, SummaryLines) {
    const std::string longTitle(200, 'x');
    auto record = ConversationIndexBuilder::record(
        thread("  " + longTitle + "  "),
        {message(AgentRole::user, "line one\n\tline   two "), message(AgentRole::tool, "hidden"),
         message(AgentRole::assistant, "   "), message(AgentRole::assistant, "Answer")},
        42, std::nullopt);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->threadId, "t1");
    EXPECT_EQ(record->updatedAt, 42);
    EXPECT_EQ(record->summary, "Topic: " + std::string(160, 'x') + "\nUser: line one line two\nAssistant: Answer");
}

TEST(ConversationIndexBuilderTest, OnlyTheLastTwelveMessagesAreSummarisedButEveryUserMessageFeedsKeywords) {
    std::vector<AgentMessage> messages;
    for (int i = 0; i < 20; ++i) {
        messages.push_back(message(i % 2 == 0 ? AgentRole::user : AgentRole::assistant,
                                   (i % 2 == 0 ? "word" : "reply") + std::to_string(i) + (i == 0 ? " zebra" : "")));
    }
    auto record = ConversationIndexBuilder::record(thread(), messages, 1, std::nullopt);
    ASSERT_TRUE(record);
    const auto lines = split(record->summary, '\n');
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "User: word8");
    EXPECT_EQ(lines.back(), "Assistant: reply19");
    const auto keywords = split(record->keywords, ' ');
    EXPECT_NE(std::find(keywords.begin(), keywords.end(), "zebra"), keywords.end());
    EXPECT_EQ(std::find(keywords.begin(), keywords.end(), "reply19"), keywords.end()) << "assistants add none";
}

TEST(ConversationIndexBuilderTest, SummaryIsCutAt3600Characters) {
    std::vector<AgentMessage> messages;
    std::string content;
    for (int i = 0; i < 400; ++i) content += "å";
    for (int i = 0; i < 12; ++i) messages.push_back(message(AgentRole::user, content));
    auto record = ConversationIndexBuilder::record(thread(), messages, 1, std::nullopt);
    ASSERT_TRUE(record);
    EXPECT_EQ(text::characterCount(record->summary), 3600u);
}

TEST(ConversationIndexBuilderTest, KeywordTokensAndTheirRanking) {
    EXPECT_EQ(ConversationIndexBuilder::topKeywords("Réunion réunion REUNION budget budget", 10),
              (std::vector<std::string>{"reunion", "budget"}));
    EXPECT_EQ(ConversationIndexBuilder::topKeywords("beta alpha", 10), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(ConversationIndexBuilder::topKeywords("beta alpha gamma", 2), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(ConversationIndexBuilder::keywordTokens("og ab The hvordan kan__vi, Vi?? fjord fjord"),
              (std::vector<std::string>{"fjord"}));
    EXPECT_EQ(ConversationIndexBuilder::keywordTokens("snake_case words"),
              (std::vector<std::string>{"snake", "case", "words"}));
}

TEST(ConversationIndexBuilderTest, KeywordsKeepTheFirst64PriorTokensAndAddAtMost32New) {
    std::string priorKeywords;
    for (int i = 0; i < 70; ++i) priorKeywords += (i ? " " : "") + std::string("old") + std::to_string(100 + i);
    ConversationIndexRecord prior{"t1", "s", priorKeywords, 1, std::nullopt};
    std::string user = "old100 old150";
    for (int i = 0; i < 40; ++i) user += " new" + std::to_string(100 + i);
    auto record = ConversationIndexBuilder::record(thread(), {message(AgentRole::user, user)}, 2, prior);
    ASSERT_TRUE(record);
    const auto tokens = split(record->keywords, ' ');
    ASSERT_EQ(tokens.size(), 96u);
    EXPECT_EQ(tokens[0], "old100");
    EXPECT_EQ(tokens[63], "old163");
    EXPECT_EQ(tokens[64], "new100");
    EXPECT_EQ(tokens[95], "new131");
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "old100"), 1);
}

TEST(ConversationIndexBuilderTest, Provenance) {
    auto recorded = [](const ConversationIndexRecord& record) {
        return kit::CloudContentProvenance::recorded(record.meta);
    };
    // Without a prior row the provenance starts complete.
    auto fresh = ConversationIndexBuilder::record(
        thread(), {message(AgentRole::user, "hi"), message(AgentRole::assistant, "yo", provenanceMeta({"com.a"}, true))},
        1, std::nullopt);
    ASSERT_TRUE(fresh && recorded(*fresh));
    EXPECT_TRUE(recorded(*fresh)->complete);
    EXPECT_EQ(recorded(*fresh)->bundleIds, std::vector<std::string>{"com.a"});

    // One assistant message that records none makes it incomplete.
    auto unknown = ConversationIndexBuilder::record(
        thread(), {message(AgentRole::user, "hi"), message(AgentRole::assistant, "yo")}, 1, std::nullopt);
    ASSERT_TRUE(unknown && recorded(*unknown));
    EXPECT_FALSE(recorded(*unknown)->complete);

    // The prior row's sources are kept; a prior row without provenance is
    // incomplete.
    ConversationIndexRecord prior{"t1", "s", "", 1, provenanceMeta({"com.b"}, true)};
    auto merged = ConversationIndexBuilder::record(
        thread(), {message(AgentRole::assistant, "yo", provenanceMeta({"com.a"}, true))}, 1, prior);
    ASSERT_TRUE(merged && recorded(*merged));
    EXPECT_EQ(recorded(*merged)->bundleIds, (std::vector<std::string>{"com.a", "com.b"}));
    EXPECT_TRUE(recorded(*merged)->complete);
    prior.meta.reset();
    auto priorWithout = ConversationIndexBuilder::record(
        thread(), {message(AgentRole::assistant, "yo", provenanceMeta({}, true))}, 1, prior);
    ASSERT_TRUE(priorWithout && recorded(*priorWithout));
    EXPECT_FALSE(recorded(*priorWithout)->complete);
}

TEST(ConversationIndexBuilderTest, RecordJsonUsesFieldNames) {
    ConversationIndexRecord record{"t", "s", "k", 5, std::nullopt};
    EXPECT_EQ(json::write(json::Value(record)), R"({"keywords":"k","summary":"s","threadId":"t","updatedAt":5})");
    EXPECT_EQ(json::decode<ConversationIndexRecord>(json::parse(R"({"threadId":"t","summary":"s","keywords":"k","updatedAt":5,"meta":"{}"})")).meta,
              "{}");
    EXPECT_THROW(json::decode<ConversationIndexRecord>(json::parse(R"({"threadId":"t","summary":"s","keywords":"k"})")),
                 json::JsonError);
}

} // namespace
} // namespace vesk::memory
