#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vesk::json {
namespace {

TEST(JsonWriter, CanonicalBytesOfSortedCompactDocument) {
    Value doc = {
        {"zeta", "a/b"},
        {"alpha", {{"nested", Value::array({1, 2.5, true, nullptr})}, {"empty", Value::object()}}},
        {"Beta", Value::array()},
        {"text", "tab\there \"quoted\" back\\slash ø 日本"},
    };
    EXPECT_EQ(write(doc, WriteOptions::canonical()),
              R"({"Beta":[],"alpha":{"empty":{},"nested":[1,2.5,true,null]},)"
              R"("text":"tab\there \"quoted\" back\\slash ø 日本","zeta":"a\/b"})");
}

TEST(JsonWriter, SlashEscapingFollowsTheOption) {
    Value doc = {{"url", "https://example.test/a/b"}, {"k/ey", 1}};
    EXPECT_EQ(write(doc, {.sortedKeys = true, .pretty = false, .escapeSlashes = true}),
              R"({"k\/ey":1,"url":"https:\/\/example.test\/a\/b"})");
    EXPECT_EQ(write(doc, {.sortedKeys = true, .pretty = false, .escapeSlashes = false}),
              R"({"k/ey":1,"url":"https://example.test/a/b"})");
}

TEST(JsonWriter, ControlCharactersAndNonAscii) {
    const std::string raw = std::string("\b\f\n\r\t") + '\x01' + '\x1f' + '\0' + "\x7f" + "é€😀";
    EXPECT_EQ(write(Value(raw)), "\"\\b\\f\\n\\r\\t\\u0001\\u001f\\u0000\x7f" "é€😀\"");
}

TEST(JsonWriter, InvalidUtf8IsReplacedNotPassedThrough) {
    // A lone continuation byte, a truncated 3-byte sequence, an encoded
    // surrogate and an overlong "/" each become one U+FFFD per bad span.
    const std::string raw = std::string("a\x80") + "b\xE2\x82" + "c\xED\xA0\x80" + "d\xC0\xAF";
    const std::string written = write(Value(raw));
    EXPECT_EQ(written, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                       "d\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_NO_THROW(parse(written));
}

struct NumberCase {
    Value value;
    std::string expected;
};

TEST(JsonWriter, NumberForms) {
    const NumberCase cases[] = {
        {900.0, "900"},
        {700000000.0, "700000000"},
        {1.7e12, "1700000000000"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {-0.0, "-0"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {1.0 / 3.0, "0.3333333333333333"},
        {9007199254740992.0, "9007199254740992"},
        {std::int64_t{9007199254740993}, "9007199254740993"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {1.5e300, "15" + std::string(299, '0')},
        {5e-324, "0." + std::string(323, '0') + "5"},
        {1e21, "1" + std::string(21, '0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.value), c.expected) << c.value.dump();
    }
}

TEST(JsonWriter, DoublesReadBackExactly) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 5000; ++i) {
        double d;
        std::uint64_t bits = random();
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        const std::string text = formatDouble(d);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        const double back = parse(text).get<double>();
        ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;
    }
}

TEST(JsonWriter, NonFiniteNumbersAreRefusedWithTheirPath) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Value doc = {{"outer", {{"list", Value::array({1, bad})}}}};
        try {
            write(doc);
            FAIL() << "written: " << bad;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), JsonError::Case::invalidValue);
            EXPECT_EQ(e.path(), "outer.list[1]");
        }
        EXPECT_THROW(write(Value(bad)), JsonError);
    }
}

TEST(JsonWriter, PrettyForm) {
    Value doc = {
        {"b", Value::array({1, Value::object(), Value::array(), Value::array({"x"})})},
        {"a", {{"inner", "v"}, {"n", nullptr}}},
        {"c", Value::object()},
    };
    EXPECT_EQ(write(doc, WriteOptions::prettySorted()),
              "{\n"
              "  \"a\" : {\n"
              "    \"inner\" : \"v\",\n"
              "    \"n\" : null\n"
              "  },\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    {},\n"
              "    [],\n"
              "    [\n"
              "      \"x\"\n"
              "    ]\n"
              "  ],\n"
              "  \"c\" : {}\n"
              "}");
    EXPECT_EQ(write(Value::array(), WriteOptions::prettySorted()), "[]");
    EXPECT_EQ(write(Value("s"), WriteOptions::prettySorted()), "\"s\"");
}

TEST(JsonWriter, OrderedDocumentsKeepTheirOrderUnlessSorted) {
    OrderedValue doc;
    doc["zeta"] = 1;
    doc["alpha"] = {{"y", 1}, {"x", 2}};
    EXPECT_EQ(write(doc, WriteOptions::inOrder()), R"({"zeta":1,"alpha":{"y":1,"x":2}})");
    EXPECT_EQ(write(doc, WriteOptions::canonical()), R"({"alpha":{"x":2,"y":1},"zeta":1})");
}

TEST(JsonWriter, SortedKeysUseUtf16Order) {
    // U+1F600 is a surrogate pair in UTF-16 (0xD83D...) and so sorts before
    // U+E000 and U+FFFD, although its code point is larger. ASCII sorts by
    // byte: upper case before lower case.
    const std::string privateUse = "\xEE\x80\x80";  // U+E000
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    const std::string emoji = "😀";
    const std::string expected = R"({"B":1,"a":2,"é":3,")" + emoji + R"(":4,")" + privateUse + R"(":5,")" +
                                 replacement + R"(":6})";
    Value sorted = {{"a", 2}, {"B", 1}, {privateUse, 5}, {emoji, 4}, {"é", 3}, {replacement, 6}};
    EXPECT_EQ(write(sorted), expected);
    OrderedValue ordered = {{replacement, 6}, {privateUse, 5}, {"a", 2}, {emoji, 4}, {"é", 3}, {"B", 1}};
    EXPECT_EQ(write(ordered), expected);
}

} // namespace
} // namespace vesk::json
