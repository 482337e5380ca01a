#include "VeskKit/Policies/Classifiers/PublicProductLookupIntent.h"
#include "VeskKit/Policies/Classifiers/RequestInteractionIntent.h"
#include "VeskKit/Policies/Classifiers/ScreenTextTaskIntent.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

TEST(PublicProductLookupIntent, AvailabilityQuestionsAboutProducts) {
    EXPECT_TRUE(PublicProductLookupIntent::matches("Is Claude available in Norway?"));
    EXPECT_TRUE(PublicProductLookupIntent::matches("Når er ChatGPT tilgjengelig i Norge?"));
    EXPECT_FALSE(PublicProductLookupIntent::matches("Claude available in Norway"));
    EXPECT_FALSE(PublicProductLookupIntent::matches("How do I download my app?"));
    EXPECT_TRUE(PublicProductLookupIntent::matches("How do I download my Spotify app?"));
    EXPECT_FALSE(PublicProductLookupIntent::matches("Can you install Figma?"));
    EXPECT_FALSE(PublicProductLookupIntent::matches("Write a report about the Gemini rollout?"));
    EXPECT_FALSE(PublicProductLookupIntent::matches("How do I install this document app?"));
    EXPECT_FALSE(PublicProductLookupIntent::matches("What is Notion?"));
}

TEST(ScreenTextTaskIntent, InspectionWithoutInteraction) {
    EXPECT_TRUE(ScreenTextTaskIntent::requestsInspection("Check the form"));
    EXPECT_TRUE(ScreenTextTaskIntent::requestsInspection("Les hva som står på skjermen, ikke klikk"));
    EXPECT_FALSE(ScreenTextTaskIntent::requestsInspection("Les hva som står på skjermen og klikk OK"));
    EXPECT_TRUE(ScreenTextTaskIntent::requestsInspection("Summarize this page"));
    EXPECT_FALSE(ScreenTextTaskIntent::requestsInspection("Summarize my notes"));
    EXPECT_FALSE(ScreenTextTaskIntent::requestsInspection("Explain what is on my screen and paste it here"));
    EXPECT_FALSE(ScreenTextTaskIntent::requestsInspection("!!!"));
}

TEST(ScreenTextTaskIntent, EntryAndExpandedInspection) {
    EXPECT_TRUE(ScreenTextTaskIntent::requestsEntry("Fill in the form fields with my address"));
    EXPECT_FALSE(ScreenTextTaskIntent::requestsEntry("Type the answer here in the chat into the field"));
    EXPECT_TRUE(ScreenTextTaskIntent::startsContentRequest("Read this"));
    EXPECT_TRUE(ScreenTextTaskIntent::requestsExpandedInspection("Read the whole page on my screen"));
    EXPECT_FALSE(ScreenTextTaskIntent::requestsExpandedInspection("Read the whole page on screen, do not scroll"));
}

TEST(RequestInteractionIntent, ReadOnlyHelp) {
    EXPECT_TRUE(isReadOnlyHelp(RequestInteractionIntent::textProduction));
    EXPECT_FALSE(isReadOnlyHelp(RequestInteractionIntent::delegated));
    EXPECT_FALSE(isReadOnlyHelp(RequestInteractionIntent::unspecified));
    EXPECT_EQ(toString(RequestInteractionIntent::textProduction), "textProduction");
}

} // namespace
} // namespace vesk::kit
