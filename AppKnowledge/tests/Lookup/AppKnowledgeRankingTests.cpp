#include "AppKnowledge/Lookup/AppKnowledgeRanking.h"

#include <gtest/gtest.h>

namespace vesk::appknowledge {
namespace {

using Strings = std::vector<std::string>;

std::vector<std::string> names(const std::vector<AppKnowledgeSection>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.name);
    return out;
}

TEST(AppKnowledgeRanking, TokensFoldCaseAndDiacriticsAndDropShortAndStopWords) {
    EXPECT_EQ(knowledgeTokens("How do I open \u00C5pne the PDF-file?"), (Strings{"open", "apne", "pdf", "file"}));
    EXPECT_EQ(knowledgeTokens("og det"), Strings{});
    EXPECT_EQ(knowledgeTokens("open OPEN"), (Strings{"open", "open"}));
}

TEST(AppKnowledgeRanking, TitleMatchesOutrankBodyMatches) {
    const std::vector<AppKnowledgeSection> sections = {
        {"Compose", "Reply all is in the toolbar"},
        {"task: Send reply", "Select the message, then Reply."},
        {"Element-Map", "send reply send reply"},
        {"Other", "nothing"},
    };
    EXPECT_EQ(names(bestKnowledgeSections(sections, "send a reply to Anna", 5)), (Strings{"task: Send reply", "Compose"}));
    EXPECT_EQ(names(bestKnowledgeSections(sections, "send a reply to Anna", 1)), (Strings{"task: Send reply"}));
    EXPECT_TRUE(bestKnowledgeSections(sections, "send a reply", 0).empty());
    EXPECT_TRUE(bestKnowledgeSections(sections, "og det", 5).empty());
}

TEST(AppKnowledgeRanking, MatchVocabularyWeighsMoreThanTitleWordsAndTiesKeepInputOrder) {
    const std::vector<AppKnowledgeSection> sections = {
        {"B first", "archive"},
        {"A second", "archive"},
        {"Shortcuts", "Match: archive"},
    };
    // Vocabulary 8 + body 1 beats two bodies of 1 each, which keep their order.
    EXPECT_EQ(names(bestKnowledgeSections(sections, "archive", 3)), (Strings{"Shortcuts", "B first", "A second"}));
}

} // namespace
} // namespace vesk::appknowledge
