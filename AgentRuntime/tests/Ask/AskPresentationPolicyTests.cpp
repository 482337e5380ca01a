#include "AgentRuntime/Ask/AskPresentationPolicy.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

using Surface = ResponsePresentationPolicy::Surface;
using Shape = ResponsePolicy::Shape;
using Mode = ResponsePresentationPolicy::InputMode;
using Decision = ResponsePresentationPolicy::Decision;
using automation::DraftDeliveryStatus;

TEST(AskPresentationPolicy, VisualsOnlyForTheCurrentLiveTurnAndGeneration) {
    EXPECT_TRUE(AskPresentationPolicy::shouldAdmitVisual("t1", "t1", "g2", "g2", false));
    EXPECT_FALSE(AskPresentationPolicy::shouldAdmitVisual("t1", "t1", "g1", "g2", false));
    EXPECT_FALSE(AskPresentationPolicy::shouldAdmitVisual("t1", "t1", "g2", "g2", true));
    EXPECT_FALSE(AskPresentationPolicy::shouldAdmitVisual("t1", std::nullopt, "g2", "g2", false));
    EXPECT_FALSE(AskPresentationPolicy::shouldAdmitVisual("t1", "t0", "g2", "g2", false));
}

TEST(AskPresentationPolicy, WorkingSurface) {
    struct Case {
        const char* utterance;
        Shape shape;
        Surface surface;
    };
    const Case cases[] = {
        {"Show me the answer, please", Shape::compactAnswer, Surface::readingCanvas},
        {"Hva er klokka?", Shape::compactAnswer, Surface::compactOverlay},
        {"Åpne chatten", Shape::compactAnswer, Surface::readingCanvas},
        {"Forklar steg for steg", Shape::compactAnswer, Surface::readingCanvas},
        {"Hva bør jeg svare?", Shape::compactAnswer, Surface::readingCanvas},
        {"Skriv en e-post til Kari", Shape::compactAnswer, Surface::readingCanvas},
        {"Hi", Shape::fullDraft, Surface::readingCanvas},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AskPresentationPolicy::workingSurface(c.utterance, c.shape), c.surface) << c.utterance;
    }
}

TEST(AskPresentationPolicy, CompletedSurface) {
    AskPresentationPolicy::Rules rules;
    rules.requiresReading = [](std::string_view utterance, Shape shape, const std::optional<std::string>&, bool,
                               bool) { return shape == Shape::fullDraft || utterance == "long"; };
    rules.explicitConversationRequest = [](std::string_view utterance) { return utterance == "show the chat"; };
    rules.isSimpleSingleGoal = [](std::string_view utterance) { return utterance != "two goals"; };
    const auto decide = [&](std::string_view utterance, Mode mode, Shape shape, bool speech, bool visual,
                            std::optional<DraftDeliveryStatus> draft) {
        return AskPresentationPolicy::completedSurface(utterance, mode, shape, speech, "text", visual, draft, rules);
    };
    EXPECT_EQ(decide("reply", Mode::typed, Shape::fullDraft, true, false, DraftDeliveryStatus::inserted),
              (Decision{Surface::compactOverlay, false}));
    EXPECT_EQ(decide("reply", Mode::voice, Shape::fullDraft, true, false, DraftDeliveryStatus::inserted),
              (Decision{Surface::voiceOnly, true}));
    EXPECT_EQ(decide("two goals", Mode::typed, Shape::fullDraft, true, false, DraftDeliveryStatus::inserted),
              (Decision{Surface::readingCanvas, false}));
    EXPECT_EQ(decide("chart", Mode::voice, Shape::visualAnswer, false, true, std::nullopt),
              (Decision{Surface::visualOverlay, false}));
    EXPECT_EQ(decide("show the chat", Mode::voice, Shape::compactAnswer, true, true, std::nullopt),
              (Decision{Surface::voiceOnly, true}));
    EXPECT_EQ(decide("long", Mode::voice, Shape::compactAnswer, true, false, std::nullopt),
              (Decision{Surface::readingCanvas, false}));
    EXPECT_EQ(decide("short", Mode::typed, Shape::compactAnswer, true, true, std::nullopt),
              (Decision{Surface::compactOverlay, false}));
}

TEST(AskPresentationPolicy, WidthBlankTurnsAndScrolling) {
    EXPECT_EQ(AskPresentationPolicy::widthClass(Surface::approval, false), AskWidthClass::compact);
    EXPECT_EQ(AskPresentationPolicy::widthClass(Surface::approval, true), AskWidthClass::reading);
    EXPECT_EQ(AskPresentationPolicy::widthClass(Surface::readingCanvas, false), AskWidthClass::reading);
    EXPECT_EQ(AskPresentationPolicy::widthClass(Surface::visualOverlay, true), AskWidthClass::compact);

    EXPECT_TRUE(AskPresentationPolicy::isBlankSuccessfulTurn(" \n ", std::nullopt, 0, false));
    EXPECT_FALSE(AskPresentationPolicy::isBlankSuccessfulTurn(" \n ", std::nullopt, 1, false));
    EXPECT_FALSE(AskPresentationPolicy::isBlankSuccessfulTurn("", std::string(), 0, false));
    EXPECT_FALSE(AskPresentationPolicy::isBlankSuccessfulTurn("", std::nullopt, 0, true));

    EXPECT_TRUE(CompactConversationInteractionPolicy::revealsConversationOnScroll(true, true, false));
    EXPECT_FALSE(CompactConversationInteractionPolicy::revealsConversationOnScroll(true, true, true));

    EXPECT_EQ(askPresentationKindFromString("collapsedPreservingThread"), AskPresentationKind::collapsedPreservingThread);
    EXPECT_EQ(askPresentationKindFromString("Closed"), std::nullopt);
    EXPECT_EQ(askWidthClassFromString("reading"), AskWidthClass::reading);
}

} // namespace
} // namespace vesk::agent
