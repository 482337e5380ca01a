// Periods named in an utterance, resolved in Oslo across the change to
// summer time (2026-03-29), and the prior-fact-state phrasing test.

#include "Retrieval/Query/QueryUnderstanding.h"
#include "Retrieval/Query/TemporalNormalizer.h"

#include <gtest/gtest.h>

namespace vesk::retrieval {
namespace {

// Monday 2026-03-30 10:00 in Oslo (summer time, UTC+2).
constexpr std::int64_t kNow = 1'774'857'600'000;

TEST(TemporalNormalizer, ResolvesWholePeriodsInOslo) {
    const TemporalNormalizer normalizer(Date::fromUnixMillis(kNow), "Europe/Oslo");
    struct Case {
        const char* text;
        const char* phrase;
        std::int64_t from;
        std::int64_t toExclusive;
    };
    for (const auto& c : {
             // Sunday 2026-03-29 lasted 23 hours.
             Case{"What did I save yesterday?", "yesterday", 1'774'738'800'000, 1'774'821'600'000},
             Case{"hva skrev jeg i går", "i går", 1'774'738'800'000, 1'774'821'600'000},
             Case{"notes from TODAY", "today", 1'774'821'600'000, 1'774'821'600'000 + 86'400'000},
             Case{"last week's invoices", "last week", 1'774'220'400'000, 1'774'821'600'000},
             Case{"denne uken", "denne uken", 1'774'821'600'000, 1'775'426'400'000},
             Case{"forrige måned", "forrige måned", 1'769'900'400'000, 1'772'319'600'000},
             Case{"trips i fjor", "i fjor", 1'735'686'000'000, 1'767'222'000'000},
         }) {
        const auto resolved = normalizer.resolve(c.text);
        ASSERT_TRUE(resolved) << c.text;
        EXPECT_EQ(resolved->matchedPhrase, c.phrase) << c.text;
        EXPECT_EQ(resolved->range, (memory::ClosedRange{c.from, c.toExclusive - 1})) << c.text;
    }
    for (const char* text : {"what is my passport number", "todays notes", "idaho trip", ""}) {
        EXPECT_FALSE(normalizer.resolve(text)) << text;
    }
    EXPECT_THROW(TemporalNormalizer(Date::fromUnixMillis(kNow), "Nowhere/Atlantis"), std::invalid_argument);
}

TEST(QueryUnderstanding, PriorFactStateAsksWhatSomethingWas) {
    for (const char* text : {"What was my old address?", "Where did I used to work", "hva var telefonnummeret",
                             "Which plan was I previously on"}) {
        EXPECT_TRUE(QueryUnderstanding::requestsPriorFactState(text)) << text;
    }
    for (const char* text : {"What is my address?", "washing machine manual", "hvaver"}) {
        EXPECT_FALSE(QueryUnderstanding::requestsPriorFactState(text)) << text;
    }
}

} // namespace
} // namespace vesk::retrieval
