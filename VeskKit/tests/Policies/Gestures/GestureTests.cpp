#include "VeskKit/Policies/Gestures/DualModifierGesture.h"
#include "VeskKit/Policies/Gestures/InstantActionChordGesture.h"
#include "VeskKit/Policies/Gestures/ModifierOnlyChordGesture.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::kit {
namespace {

using Side = DualModifierGesture::Side;
using Signal = ModifierOnlyChordGesture::Signal;

struct DualEvent {
    Side side;
    bool pressed;
    bool fires;
};

void play(DualModifierGesture& gesture, const std::vector<DualEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(gesture.registerFlagsChange(events[i].side, events[i].pressed), events[i].fires) << "event " << i;
    }
}

TEST(GestureDualModifier, FiresOncePerPressOfBothKeys) {
    DualModifierGesture gesture;
    play(gesture, {
                      {Side::left, true, false},  // left down
                      {Side::right, true, true},  // right down: fires
                      {Side::right, true, false}, // right up, left still held
                      {Side::right, true, false}, // right down again: no second fire
                      {Side::left, true, false},  // left up
                      {Side::left, true, false},  // left down again
                      {Side::right, false, false}, // flag off: both released
                      {Side::left, true, false},
                      {Side::right, true, true},  // the next pair fires again
                  });
}

TEST(GestureDualModifier, EitherOrderAndResyncAfterAMissedEvent) {
    DualModifierGesture right;
    play(right, {{Side::right, true, false}, {Side::left, true, true}});

    DualModifierGesture missed;
    play(missed, {{Side::left, true, false}, {Side::left, true, false}}); // believed up, though really down
    EXPECT_FALSE(missed.leftIsDown());
    play(missed, {{Side::left, false, false}}); // the flag going off resets whatever was believed
    EXPECT_EQ(missed, DualModifierGesture());
    play(missed, {{Side::left, true, false}, {Side::right, true, true}});
    missed.reset();
    EXPECT_EQ(missed, DualModifierGesture());
}

TEST(GestureChord, BeganThenEndedOrAborted) {
    using Flags = std::tuple<bool, bool, bool>; // option, command, control
    const struct {
        const char* name;
        std::vector<std::pair<Flags, std::optional<Signal>>> events;
    } table[] = {
        {"release ends",
         {{{true, false, false}, std::nullopt},
          {{true, true, false}, Signal::began},
          {{true, true, false}, std::nullopt},
          {{true, false, false}, Signal::ended},
          {{true, true, false}, Signal::began},
          {{false, false, false}, Signal::ended},
          {{false, false, false}, std::nullopt}}},
        {"control aborts",
         {{{true, true, false}, Signal::began},
          {{true, true, true}, Signal::aborted},
          {{true, true, true}, std::nullopt},
          {{true, true, false}, std::nullopt}, // still held: no new start while spoiled
          {{false, false, false}, std::nullopt},
          {{true, true, false}, Signal::began}}},
        {"control first prevents the start",
         {{{true, true, true}, std::nullopt}, {{false, false, false}, std::nullopt}}},
    };
    for (const auto& row : table) {
        ModifierOnlyChordGesture chord;
        for (std::size_t i = 0; i < row.events.size(); ++i) {
            const auto& [flags, signal] = row.events[i];
            const auto& [option, command, control] = flags;
            EXPECT_EQ(chord.registerFlagsChange(option, command, control), signal) << row.name << ", event " << i;
        }
    }
}

TEST(GestureChord, AnotherKeySpoilsTheChord) {
    ModifierOnlyChordGesture chord;
    EXPECT_FALSE(chord.registerNonModifierKeyDown()); // nothing held
    EXPECT_EQ(chord.registerFlagsChange(true, true, false), Signal::began);
    EXPECT_TRUE(chord.registerNonModifierKeyDown());
    EXPECT_FALSE(chord.registerNonModifierKeyDown());
    EXPECT_EQ(chord.registerFlagsChange(true, true, true), std::nullopt); // already spoiled: no second abort
    EXPECT_EQ(chord.registerFlagsChange(false, true, false), std::nullopt);
    EXPECT_EQ(chord, ModifierOnlyChordGesture());

    EXPECT_EQ(chord.registerFlagsChange(true, true, false), Signal::began);
    chord.reset();
    EXPECT_EQ(chord.registerFlagsChange(false, false, false), std::nullopt);
}

TEST(GestureInstantChord, FiresWhenTheThirdKeyJoins) {
    InstantActionChordGesture chord;
    EXPECT_FALSE(chord.registerFlagsChange(true, false, false));
    EXPECT_FALSE(chord.registerFlagsChange(true, true, false));
    EXPECT_TRUE(chord.registerFlagsChange(true, true, true));
    EXPECT_FALSE(chord.registerFlagsChange(true, true, true));
    EXPECT_FALSE(chord.registerFlagsChange(true, false, true)); // released one: re-armed
    EXPECT_TRUE(chord.registerFlagsChange(true, true, true));
    chord.reset();
    EXPECT_TRUE(chord.registerFlagsChange(true, true, true));
}

} // namespace
} // namespace vesk::kit
