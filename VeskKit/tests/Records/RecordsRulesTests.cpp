#include "Base/Identifiers/UUIDv7.h"
#include "Base/Text/Characters.h"
#include "VeskKit/Records/ActionStepRecord.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/KnowledgeImportRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::kit {
namespace {

TEST(EdgeRules, HoldsFromItsStartUpToButExcludingItsEnd) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> validFrom;
        std::optional<std::int64_t> validTo;
        std::int64_t at;
        bool holds;
    };
    const Case cases[] = {
        {"starts at t", 100, std::nullopt, 100, true},
        {"starts after t", 101, std::nullopt, 100, false},
        {"ends at t", std::nullopt, 100, 100, false},
        {"ends after t", std::nullopt, 101, 100, true},
        {"unbounded, far past", std::nullopt, std::nullopt, INT64_MIN, true},
        {"unbounded, far future", std::nullopt, std::nullopt, INT64_MAX, true},
        {"empty span", 100, 100, 100, false},
    };
    for (const auto& c : cases) {
        const Edge e{"g", "a", "knows", "b", c.validFrom, c.validTo, 0, 1, std::nullopt};
        EXPECT_EQ(e.holds(c.at), c.holds) << c.name;
    }
}

TEST(CardRules, LiveWhileNeitherSupersededNorDeleted) {
    Card c;
    EXPECT_TRUE(c.isLive());
    c.supersededBy = "newer";
    EXPECT_FALSE(c.isLive());
    c.supersededBy.reset();
    c.deletedAt = 5;
    EXPECT_FALSE(c.isLive());
}

TEST(AuditLogEntryRules, EntriesMadeWithoutAnIdentifierGetFreshTimeOrderedOnes) {
    const AuditLogEntry first(1, "cloud_call");
    const AuditLogEntry second(1, "cloud_call");
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(UUIDv7::timestamp(first.id).has_value()) << first.id;
    EXPECT_TRUE(UUIDv7::timestamp(second.id).has_value()) << second.id;
    EXPECT_NE(first, second);

    EXPECT_NE(AuditLogEntry().id, AuditLogEntry().id);
    const AuditLogEntry given("fixed", 1, "tool_exec", std::nullopt, {}, std::nullopt);
    EXPECT_EQ(given.id, "fixed");
}

TEST(KnowledgeImportRules, ANewImportStartsProcessingWithZeroCounts) {
    // 1.5 ms past a whole second: the start time rounds half away from zero.
    const Date now = Date::fromUnixMillis(1'700'000'000'001).addingTimeInterval(0.0005);
    const auto r = KnowledgeImportRecord::started("sha", "notes.md", "markdown", 99, now);
    EXPECT_EQ(r.startedAt, now.unixMillis());
    EXPECT_EQ(r.startedAt, 1'700'000'000'002);
    EXPECT_EQ(UUIDv7::timestamp(r.id).value().unixMillis(), r.startedAt);
    const KnowledgeImportRecord expected{r.id, "sha", "notes.md", "markdown", 99, r.startedAt, std::nullopt,
                                         KnowledgeImportStatus::processing, 0, 0, 0, 0, 0, 0, std::nullopt};
    EXPECT_EQ(r, expected);
    EXPECT_NE(KnowledgeImportRecord::started("sha", "notes.md", "markdown", 99, now).id, r.id);
}

TEST(ActionStepRules, TextPreviewFlattensLinesAndCutsAtTwoHundredCharacters) {
    EXPECT_EQ(ActionStepRecord::makeTextPreview("Dear Anna,\nSee you\n"), "Dear Anna, See you ");
    EXPECT_EQ(ActionStepRecord::makeTextPreview(""), "");

    const std::string exact(200, 'a');
    EXPECT_EQ(ActionStepRecord::makeTextPreview(exact), exact);
    EXPECT_EQ(ActionStepRecord::makeTextPreview(exact + "b"), exact + "\u2026");

    // Characters are user-perceived: an "e" with a combining accent and a
    // family emoji each count once and are never split.
    std::string accented;
    for (int i = 0; i < 201; ++i) accented += "e\u0301";
    const std::string preview = ActionStepRecord::makeTextPreview(accented);
    EXPECT_EQ(preview, accented.substr(0, 200 * 3) + "\u2026");

    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string families;
    for (int i = 0; i < 200; ++i) families += family;
    EXPECT_EQ(ActionStepRecord::makeTextPreview(families), families);
    EXPECT_EQ(text::characterCount(ActionStepRecord::makeTextPreview(families + "x\ny")), 201u);
}

} // namespace
} // namespace vesk::kit
