#include "ContextConnector/Router/ConnectorDigestRenderer.h"
#include "ContextConnector/Router/ConnectorToolRouter.h"

#include "Base/Text/Characters.h"
#include "Base/tests/TestSupport.h"

#include <gtest/gtest.h>

namespace vesk::connector {
namespace {

const std::string kMarker = "\n[\u2026trimmed\u2026]";

TEST(ConnectorDigestRenderer, FitTextKeepsOrCutsByTheFourCharacterRule) {
    struct Case {
        std::string text;
        std::int64_t budget;
        std::string expected;
    };
    const std::string a404(404, 'a');
    const Case cases[] = {
        {a404, 100, std::string(388, 'a') + kMarker},        // 400 characters in all
        {std::string(400, 'a'), 100, std::string(400, 'a')}, // estimate equals the budget
        {"ab", 0, "a" + kMarker},                             // allowed length 1, at least one kept
        {"abc", 1, "abc"},                                    // three characters estimate 1
        {std::string(9, 'x'), 2, std::string(9, 'x')},        // estimate 2
        {std::string(20, 'x'), 3, "x" + kMarker},             // allowed 12: at least 1 kept
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectorDigestRenderer::fitText(c.text, c.budget), c.expected)
            << c.text.size() << " characters, budget " << c.budget;
    }
    EXPECT_EQ(text::characterCount(ConnectorDigestRenderer::fitText(a404, 100)), 400u);
}

TEST(ConnectorDigestRenderer, FitTextCountsUserPerceivedCharacters) {
    // 20 family emoji: 20 characters, far more bytes; never split inside one.
    std::string families;
    for (int i = 0; i < 20; ++i) families += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(ConnectorDigestRenderer::fitText(families, 5), families);
    const std::string cut = ConnectorDigestRenderer::fitText(families + families, 4);
    EXPECT_EQ(text::characterCount(cut), 16u);
    EXPECT_TRUE(cut.starts_with("\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468"));
}

TEST(ConnectorDigestRenderer, DaysAreUTCWhateverTheZone) {
    vesk::testing::ScopedEnvironment zone("TZ", "Pacific/Kiritimati");
    EXPECT_EQ(ConnectorDigestRenderer::day(std::int64_t{0}), "1970-01-01");
    EXPECT_EQ(ConnectorDigestRenderer::day(std::int64_t{1'750'032'000'000} - 1), "2025-06-15");
    EXPECT_EQ(ConnectorDigestRenderer::day(std::int64_t{1'750'032'000'000}), "2025-06-16");
    EXPECT_EQ(ConnectorDigestRenderer::day(std::int64_t{-1}), "1969-12-31");
    EXPECT_EQ(ConnectorDigestRenderer::internetDateTime(1'750'000'000'999), "2025-06-15T15:06:40Z");
}

TEST(ConnectorDigestRenderer, RangeReachesBackWholeDaysAndIncludesBothEnds) {
    const auto range = ConnectorToolRouter::range(7, Date::fromUnixMillis(1'750'000'000'000));
    EXPECT_EQ(range.lowerBound, 1'750'000'000'000 - 7 * 86'400'000);
    EXPECT_EQ(range.upperBound, 1'750'000'000'000);
}

} // namespace
} // namespace vesk::connector
