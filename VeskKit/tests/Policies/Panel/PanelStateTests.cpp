#include "VeskKit/Policies/Panel/AskPanelPresentationState.h"
#include "VeskKit/Policies/Panel/SurfaceCopy.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

using Event = AskPanelPresentationState::Event;

TEST(PanelState, DismissalHoldsUntilTheUserOpensThePanel) {
    AskPanelPresentationState state;
    EXPECT_TRUE(state.handle(Event::automaticPresentation));
    EXPECT_TRUE(state.acceptsPanelShortcut(true, true));

    for (const Event dismissal : {Event::escape, Event::closeButton}) {
        EXPECT_FALSE(state.handle(dismissal));
        EXPECT_FALSE(state.handle(dismissal)); // twice in a row: still dismissed
        EXPECT_TRUE(state.isDismissedByUser());
        EXPECT_FALSE(state.handle(Event::automaticPresentation));
        EXPECT_FALSE(state.handle(Event::automaticPresentation));
        EXPECT_FALSE(state.acceptsPanelShortcut(true, true));
        EXPECT_TRUE(state.handle(Event::open));
        EXPECT_FALSE(state.isDismissedByUser());
        EXPECT_TRUE(state.handle(Event::automaticPresentation));
    }
}

TEST(PanelState, ShortcutsAndKeys) {
    const AskPanelPresentationState state;
    EXPECT_FALSE(state.acceptsPanelShortcut(true, false));
    EXPECT_FALSE(state.acceptsPanelShortcut(false, true));
    EXPECT_TRUE(state.acceptsPanelShortcut(true, true));
    EXPECT_TRUE(AskPanelPresentationState::isEscape(53));
    EXPECT_FALSE(AskPanelPresentationState::isEscape(36));
    EXPECT_FALSE(AskPanelPresentationState::isEscape(0));
}

TEST(PanelState, SurfaceCopy) {
    EXPECT_EQ(HomeHeroTitle::text(CaptureState::capturing), "Ready when you are");
    EXPECT_EQ(HomeHeroTitle::text(CaptureState::degraded), "Ready when you are");
    EXPECT_EQ(HomeHeroTitle::text(CaptureState::paused), "Tavren is off right now.");
    EXPECT_EQ(HomeHeroTitle::text(CaptureState::privateMode), "Tavren is off right now.");
    EXPECT_EQ(ScreenAccessCardCopy::title, "Turn on screen access");
    EXPECT_EQ(ScreenAccessCardCopy::body,
              "Let Tavren see your work to remember it and help you. You can pause this anytime in Settings.");
}

} // namespace
} // namespace vesk::kit
