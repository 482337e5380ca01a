#include "VeskKit/Policies/Classifiers/PresentationRequestIntent.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::kit {
namespace {

using P = PresentationRequestIntent;

// One row per request: the six tests' expected answers.
struct Case {
    std::string request;
    bool contextual;
    bool illustration;
    bool screenCheck;
    bool conversation;
    bool existingScreen;
    bool conceptExplanation;
};

constexpr bool T = true;
constexpr bool F = false;

TEST(PresentationRequestIntent, AllSixTestsPerRequest) {
    const Case table[] = {
        // request                                                 ctx ill scr cnv scn cpt
        {"", F, F, F, F, F, F},
        {"?! ... \u2014", F, F, F, F, F, F},
        {"Show me a chart of sales", T, T, T, F, F, F},
        {"Vis meg et nytt diagram over salget", T, T, T, F, F, F},
        {"Show that as a table", T, T, F, T, F, F},
        {"Show it as a list", T, F, F, T, F, F}, // "list" is no visual noun
        {"Lag det som en tabell", T, T, F, T, F, F}, // contextual through the illustration
        {"Draw me a simple mind map", T, T, T, F, F, F},
        {"Tegn et kart over Norge", T, T, T, F, F, F},
        {"Kan du lage en tidslinje", T, T, T, F, F, F}, // via the illustration
        // Only one polite opening is allowed before the verb.
        {"Could you please draw a chart", T, F, T, F, F, F},
        {"Visualize my spending", T, T, T, F, F, F},
        {"Where can I find the export button?", T, F, T, F, F, F},
        {"Hvor finner jeg eksportknappen?", T, F, T, F, F, F},
        {"Kan jeg få se grafen?", T, F, T, F, F, F},
        {"Pek på lagre-knappen", T, F, T, F, F, F},
        {"Explain this chart", T, F, T, F, T, F},
        {"Forklar dette diagrammet", T, F, T, F, T, F},
        {"What's on my screen?", F, F, F, F, T, F},
        {"Hva er på skjermen min?", F, F, F, F, T, F},
        {"In your last answer, what did the table show?", T, F, F, T, F, F},
        {"Hva skrev du i svaret ditt?", F, F, F, T, F, F},
        {"How does photosynthesis work?", F, F, F, F, F, T},
        {"Hvordan fungerer en motor?", F, F, F, F, F, T},
        {"How the engine works", F, F, F, F, F, T},
        {"Forklar sammenhengen mellom renter og inflasjon", F, F, F, F, F, T},
        {"Can you show me the main parts", T, F, T, F, F, T},
        // A country overview needs the visual context too.
        {"Where is Norway?", T, F, T, F, F, F},
        {"Hvor ligger Sør-Korea?", T, F, T, F, F, F},
        // Near misses: words that only contain a listed word.
        {"The mapping of charts is shown elsewhere", F, F, F, F, F, F},
        {"Tabellform er fint", F, F, F, F, F, F},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(P::needsContextualAnswer(row.request), row.contextual);
        EXPECT_EQ(P::isExplicitIllustration(row.request), row.illustration);
        EXPECT_EQ(P::needsScreenCheck(row.request), row.screenCheck);
        EXPECT_EQ(P::referencesConversation(row.request), row.conversation);
        EXPECT_EQ(P::requiresExistingScreen(row.request), row.existingScreen);
        EXPECT_EQ(P::isConceptExplanation(row.request), row.conceptExplanation);
    }
}

TEST(PresentationRequestIntent, QuotedMaterialStillCounts) {
    // Unlike the conversation control classifier, quotes are not blanked here.
    EXPECT_TRUE(P::isExplicitIllustration("\"Visualize\" it for me"));
}

TEST(PresentationRequestIntent, LongRequestsAreNotCapped) {
    const std::string filler(5000, 'x');
    EXPECT_TRUE(P::isConceptExplanation(filler + " how does it work"));
    EXPECT_TRUE(P::requiresExistingScreen(filler + " on my screen"));
}

} // namespace
} // namespace vesk::kit
