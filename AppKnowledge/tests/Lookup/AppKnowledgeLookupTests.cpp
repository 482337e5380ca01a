#include "AppKnowledge/Lookup/AppKnowledgeLookup.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::appknowledge {
namespace {

using L = AppKnowledgeLookup;

AppKnowledgeFile fileWith(std::string appName, std::vector<AppKnowledgeSection> sections) {
    AppKnowledgeFile file;
    file.bundleIds = {"org.example.mail"};
    file.appName = std::move(appName);
    file.sections = std::move(sections);
    return file;
}

std::string entry(std::string_view label, std::string_view rendered) {
    return "\n\n" + std::string(label) + "\n" + std::string(rendered);
}

TEST(AppKnowledgeLookup, HasAByteFloorAndAnswersWhenNothingIsStored) {
    const auto atlas = fileWith("Mail", {{"task: Send", "Click Send."}});
    EXPECT_EQ(L::render(atlas, std::nullopt, std::nullopt, std::nullopt, false, {}, 511), "");
    EXPECT_EQ(L::render(std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {}, 512), L::kNoFiles);
}

TEST(AppKnowledgeLookup, NamedSectionComesFromTheAtlasFirstAndHonoursQuarantine) {
    const auto atlas = fileWith("Mail", {{"task: Send", "Atlas steps.\n### Details\nLong detail."}});
    const auto playbook = fileWith("Mail", {{"task: Send", "My way."}, {"Mine", "Only mine."}});
    const std::string sent = L::render(atlas, playbook, std::string("send"), std::nullopt, false, {}, 4000);
    EXPECT_EQ(sent, std::string(L::kAdvisoryLine) + entry("App Atlas", "## task: Send\nAtlas steps."));
    EXPECT_EQ(L::render(atlas, playbook, std::string("mine"), std::string("ignored"), true, {}, 4000),
              std::string(L::kAdvisoryLine) + entry("Private Playbook", "## Mine\nOnly mine."));
    EXPECT_EQ(L::render(atlas, playbook, std::string("send"), std::nullopt, false, {"task: send"}, 4000),
              L::kSectionQuarantined);
    EXPECT_EQ(L::render(atlas, playbook, std::string(""), std::nullopt, false, {}, 4000), L::kSectionNotFound);
}

TEST(AppKnowledgeLookup, TooLargeSectionIsRefusedWholeAndDetailsDoNotCountInSummary) {
    const std::string detail(9000, 'd');
    const auto atlas = fileWith("Mail", {{"task: Send", "Click Send.\n### Details\n" + detail}});
    EXPECT_EQ(L::render(atlas, std::nullopt, std::string("Send"), std::nullopt, true, {}, 20000), L::kSectionTooLarge);
    EXPECT_NE(L::render(atlas, std::nullopt, std::string("Send"), std::nullopt, false, {}, 20000), L::kSectionTooLarge);
    // Full detail caps the budget at 8000 bytes, summary at 3200.
    const auto big = fileWith("Mail", {{"task: Send", std::string(3400, 'x')}});
    EXPECT_EQ(L::render(big, std::nullopt, std::string("Send"), std::nullopt, false, {}, 20000), L::kSectionTooLarge);
    EXPECT_NE(L::render(big, std::nullopt, std::string("Send"), std::nullopt, true, {}, 20000), L::kSectionTooLarge);
}

TEST(AppKnowledgeLookup, QueryTakesTwoAtlasAndOnePlaybookSectionsSkippingWhatDoesNotFit) {
    const auto atlas = fileWith("Mail", {{"task: Archive mail", std::string(3300, 'a')},
                                         {"Archive shortcut", "Press E to archive."},
                                         {"Archive folder", "Archived mail lives in Archive."},
                                         {"Archive rules", "archive"}});
    const auto playbook = fileWith("Mail", {{"My archive", "I archive on Fridays."}, {"Archive more", "archive"}});
    const std::string answer = L::render(atlas, playbook, std::nullopt, std::string("archive mail"), false, {}, 3200);
    EXPECT_EQ(answer, std::string(L::kAdvisoryLine) + entry("App Atlas", "## Archive folder\nArchived mail lives in Archive.") +
                          entry("Private Playbook", "## My archive\nI archive on Fridays."));
    EXPECT_EQ(L::render(atlas, playbook, std::nullopt, std::string(""), false, {}, 3200), L::kQueryFoundNothing);
}

TEST(AppKnowledgeLookup, TopicsListBothLayersWithoutQuarantinedSectionsAndStopAtTheBudget) {
    const auto atlas = fileWith("Mail", {{"task: Send", ""}, {"Broken", ""}});
    const auto playbook = fileWith("Mail", {{"Mine", ""}});
    EXPECT_EQ(L::render(atlas, playbook, std::nullopt, std::nullopt, false, {"broken"}, 3200),
              std::string(L::kAdvisoryLine) +
                  "\n\nApp Atlas \u2014 Mail\n\n\u2022 task: Send\n\nPrivate Playbook \u2014 Mail\n\n\u2022 Mine");
    std::vector<AppKnowledgeSection> many;
    for (int i = 0; i < 200; ++i) many.push_back({"Topic number " + std::to_string(i), ""});
    const std::string listed = L::render(fileWith("Mail", many), playbook, std::nullopt, std::nullopt, false, {}, 1000);
    EXPECT_LE(listed.size(), 1000u);
    EXPECT_EQ(listed.find("Private Playbook"), std::string::npos);
    EXPECT_TRUE(listed.ends_with("\u2022 Topic number " + std::to_string(std::count(listed.begin(), listed.end(), '\n') / 2 - 2)));
}

TEST(AppKnowledgePrompt, TakesWholePartsWithinItsCharacterBudget) {
    AppKnowledgePrompt prompt{10, {}};
    EXPECT_FALSE(prompt.append(std::nullopt));
    EXPECT_FALSE(prompt.append(std::string()));
    EXPECT_TRUE(prompt.append(std::string("\u00E5bcdefghij"))); // ten characters, eleven bytes
    EXPECT_FALSE(prompt.append(std::string("k")));
    AppKnowledgePrompt roomy{8, {}};
    EXPECT_TRUE(roomy.append(std::string("abc")));
    EXPECT_FALSE(roomy.append(std::string("defg")));
    EXPECT_TRUE(roomy.append(std::string("def")));
    EXPECT_EQ(roomy.text(), "abc\n\ndef");
}

} // namespace
} // namespace vesk::appknowledge
