#include "Base/Identifiers/UUIDv7.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

const Date kNewYear2026 = Date::fromUnixSeconds(1767225600.0); // 2026-01-01T00:00:00Z

void expectWellFormed(const std::string& id) {
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-') << id;
        } else {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) &&
                        !std::isupper(static_cast<unsigned char>(id[i])))
                << id;
        }
    }
    EXPECT_EQ(id[14], '7') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
}

TEST(UUIDv7, KnownPrefixAndLayout) {
    const std::string id = UUIDv7::generate(kNewYear2026);
    EXPECT_EQ(id.substr(0, 15), "019b76da-a800-7");
    expectWellFormed(id);
    expectWellFormed(UUIDv7::generate());
}

TEST(UUIDv7, MillisecondRoundingHalfAwayFromZero) {
    const std::pair<double, const char*> table[] = {
        {0.0, "00000000-0000-7"},
        {0.0004, "00000000-0000-7"},
        {0.0006, "00000000-0001-7"},
        {1.0, "00000000-03e8-7"},
    };
    for (const auto& [seconds, prefix] : table) {
        EXPECT_EQ(UUIDv7::generate(Date::fromUnixSeconds(seconds)).substr(0, 15), prefix) << seconds;
    }
}

TEST(UUIDv7, OnlyTheLow48BitsOfTheMillisecondsAreKept) {
    // 2^48 ms is one past the largest field value: it wraps to 0.
    const double wrap = 281474976710656.0 / 1000.0;
    EXPECT_EQ(UUIDv7::generate(Date::fromUnixSeconds(wrap)).substr(0, 15), "00000000-0000-7");
    EXPECT_EQ(UUIDv7::generate(Date::fromUnixSeconds(wrap - 0.001)).substr(0, 15), "ffffffff-ffff-7");
}

TEST(UUIDv7, TimesBefore1970AndNonFiniteSortFirst) {
    EXPECT_EQ(UUIDv7::generate(Date::fromUnixSeconds(-1.0)).substr(0, 15), "00000000-0000-7");
    EXPECT_EQ(UUIDv7::generate(Date::fromReferenceSeconds(std::nan(""))).substr(0, 15), "00000000-0000-7");
}

TEST(UUIDv7, SameInstantSharesPrefixAndDiffersInRandomPart) {
    const std::string a = UUIDv7::generate(kNewYear2026);
    const std::string b = UUIDv7::generate(kNewYear2026);
    EXPECT_EQ(a.substr(0, 15), b.substr(0, 15));
    EXPECT_NE(a, b);
}

TEST(UUIDv7, StringOrderFollowsCreationOrder) {
    std::vector<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        // Steps of one millisecond, crossing hex digit boundaries (0x...f -> 0x...0).
        ids.push_back(UUIDv7::generate(kNewYear2026.addingTimeInterval(i * 0.001)));
    }
    ids.push_back(UUIDv7::generate(Date::fromUnixSeconds(4102444800.0))); // 2100
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(UUIDv7, TimestampReadsBackTheRoundedTime) {
    const Date made = kNewYear2026.addingTimeInterval(0.1236);
    const auto read = UUIDv7::timestamp(UUIDv7::generate(made));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->unixMillis(), 1767225600124);

    const auto now = UUIDv7::timestamp(UUIDv7::generate());
    ASSERT_TRUE(now.has_value());
    const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(now->timeIntervalSince1970(), wall, 60.0);
}

TEST(UUIDv7, TimestampAcceptedForms) {
    const std::pair<const char*, std::int64_t> table[] = {
        {"019b76da-a800-7abc-8def-0123456789ab", 1767225600000},
        {"019B76DA-A800-7ABC-8DEF-0123456789AB", 1767225600000}, // upper case
        {"019b76daa8007abc8def0123456789ab", 1767225600000},     // no hyphens
        {"0-1-9-b-76daa8007abc8def0123456789ab", 1767225600000}, // hyphens anywhere
        {"ffffffffffff7fffcfffffffffffffff", 281474976710655},  // variant bits not checked
        {"0000000000007zzzzzzzzzzzzzzzzzzz", 0},                // nor the rest
    };
    for (const auto& [text, millis] : table) {
        const auto read = UUIDv7::timestamp(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(read->unixMillis(), millis) << text;
    }
}

TEST(UUIDv7, TimestampRejects) {
    const std::string rejected[] = {
        "",
        "f47ac10b-58cc-4372-a567-0e02b2c3d479",  // version 4
        "019b76da-a800-6abc-8def-0123456789ab",  // wrong version digit, 36 characters
        "019b76da-a800-7abc-8def-0123456789a",   // 31 digits
        "019b76da-a800-7abc-8def-0123456789abc", // 33 digits
        "019b76dx-a800-7abc-8def-0123456789ab",  // not hexadecimal in the time
        "+19b76da-a800-7abc-8def-0123456789ab",  // no sign
        " 19b76da-a800-7abc-8def-0123456789ab",
        // 7 followed by a combining accent is not the character "7".
        "019b76daa8007\xcc\x81" "abc8def0123456789ab",
    };
    for (const auto& text : rejected) {
        EXPECT_EQ(UUIDv7::timestamp(text), std::nullopt) << text;
    }
}

TEST(UUIDv7, TimestampCountsCharactersNotBytes) {
    // 32 characters, some of them beyond ASCII: accepted, the tail is unchecked.
    EXPECT_EQ(UUIDv7::timestamp("019b76daa8007\xc3\xa9\xc3\xa9" "c8def0123456789ab")->unixMillis(), 1767225600000);
    // 32 bytes but only 31 characters.
    EXPECT_EQ(UUIDv7::timestamp("019b76daa8007\xc3\xa9" "bc8def0123456789a"), std::nullopt);
}

} // namespace
} // namespace vesk::kit
