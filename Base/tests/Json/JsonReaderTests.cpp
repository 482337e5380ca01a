#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vesk::json {
namespace {

using Case = JsonError::Case;

struct FailureCase {
    const char* name;
    const char* text;
    std::function<void(const Value&)> read;
    Case kind;
    std::string path;
};

TEST(JsonReader, StrictReadersFailWithKindAndPath) {
    const FailureCase cases[] = {
        {"missing key", R"({"other":1})", [](const Value& v) { requireString(v, "name"); },
         Case::keyNotFound, ""},
        {"null for a required key", R"({"name":null})", [](const Value& v) { requireString(v, "name"); },
         Case::valueNotFound, "name"},
        {"number as string", R"({"name":5})", [](const Value& v) { requireString(v, "name"); },
         Case::typeMismatch, "name"},
        {"string as number", R"({"n":"5"})", [](const Value& v) { requireInt64(v, "n"); },
         Case::typeMismatch, "n"},
        {"bool as int", R"({"n":true})", [](const Value& v) { requireInt64(v, "n"); }, Case::typeMismatch, "n"},
        {"bool as double", R"({"n":false})", [](const Value& v) { requireDouble(v, "n"); },
         Case::typeMismatch, "n"},
        {"number as bool", R"({"b":1})", [](const Value& v) { requireBool(v, "b"); }, Case::typeMismatch, "b"},
        {"fraction as int", R"({"n":2.5})", [](const Value& v) { requireInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"2^63 as int64", R"({"n":9223372036854775808})", [](const Value& v) { requireInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"2^63 float as int64", R"({"n":9.223372036854775808e18})", [](const Value& v) { requireInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"below int64", R"({"n":-9223372036854775809})", [](const Value& v) { requireInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"below int64 with an exponent", R"({"n":-9.223372036854775809e18})",
         [](const Value& v) { requireInt64(v, "n"); }, Case::dataCorrupted, "n"},
        {"below int64 with a fraction", R"({"n":-9223372036854775808.5})",
         [](const Value& v) { requireInt64(v, "n"); }, Case::dataCorrupted, "n"},
        {"far below int64", R"({"n":-1e30})", [](const Value& v) { requireInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"above uint64 with a fraction", R"({"n":18446744073709551615.5})",
         [](const Value& v) { requireUInt64(v, "n"); }, Case::dataCorrupted, "n"},
        {"below int32 with an exponent", R"({"n":-2.147483649e9})", [](const Value& v) { requireInt32(v, "n"); },
         Case::dataCorrupted, "n"},
        {"2^31 as int32", R"({"n":2147483648})", [](const Value& v) { requireInt32(v, "n"); },
         Case::dataCorrupted, "n"},
        {"below int32", R"({"n":-2147483649})", [](const Value& v) { requireInt32(v, "n"); },
         Case::dataCorrupted, "n"},
        {"negative as uint64", R"({"n":-1})", [](const Value& v) { requireUInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"negative float as uint64", R"({"n":-1.0})", [](const Value& v) { requireUInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"beyond float", R"({"f":1e39})", [](const Value& v) { requireAs<float>(v, "f"); },
         Case::dataCorrupted, "f"},
        {"2^64 as uint64", R"({"n":18446744073709551616})", [](const Value& v) { requireUInt64(v, "n"); },
         Case::dataCorrupted, "n"},
        {"optional of wrong type", R"({"n":"x"})", [](const Value& v) { optionalInt64(v, "n"); },
         Case::typeMismatch, "n"},
        {"top level not an object", R"([1])", [](const Value& v) { optionalString(v, "a"); },
         Case::typeMismatch, ""},
        {"object expected", R"({"o":[]})", [](const Value& v) { requireObject(v, "o"); },
         Case::typeMismatch, "o"},
        {"array expected", R"({"a":{}})", [](const Value& v) { optionalArray(v, "a"); },
         Case::typeMismatch, "a"},
        {"list element", R"({"tags":["a",2]})", [](const Value& v) { requireList<std::string>(v, "tags"); },
         Case::typeMismatch, "tags[1]"},
        {"nested path", R"({"outer":{"items":[{"id":1},{"id":1.5}]}})",
         [](const Value& v) {
             scoped("outer", [&] {
                 requireList(requireObject(v, "outer"), "items",
                             [](const Value& item) { return requireInt64(item, "id"); });
             });
         },
         Case::dataCorrupted, "outer.items[1].id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read(parse(c.text));
            ADD_FAILURE() << "read succeeded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), c.kind) << e.what();
            EXPECT_EQ(e.path(), c.path) << e.what();
        }
    }
}

TEST(JsonReader, MessagesNameTheKey) {
    try {
        requireString(parse(R"({"a":{}})")["a"], "state");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "No value associated with key \"state\".");
    }
    try {
        scoped("status", [] { requireInt64(parse(R"({"n":2.5})"), "n"); });
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.path(), "status.n");
        EXPECT_EQ(e.description(), "Parsed JSON number <2.5> does not fit in Int64.");
        EXPECT_STREQ(e.what(), "Parsed JSON number <2.5> does not fit in Int64. (path: status.n)");
        EXPECT_EQ(e.code(), "data_corrupted");
    }
}

TEST(JsonReader, WholeNumbersReadAsIntegers) {
    const Value v = parse(R"({"one":1.0,"thousand":1e3,"neg":-4.0,"min":-9223372036854775808,)"
                          R"("max":9223372036854775807,"umax":18446744073709551615,"negzero":-0.0,)"
                          R"("i32":-2147483648})");
    EXPECT_EQ(requireInt64(v, "one"), 1);
    EXPECT_EQ(requireInt64(v, "thousand"), 1000);
    EXPECT_EQ(requireInt32(v, "neg"), -4);
    EXPECT_EQ(requireInt64(v, "min"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(requireInt64(v, "max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(requireUInt64(v, "umax"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(requireUInt64(v, "negzero"), 0u);
    EXPECT_EQ(requireInt32(v, "i32"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(requireDouble(v, "max"), 9223372036854775807.0);
    EXPECT_EQ(requireDouble(v, "one"), 1.0);
}

TEST(JsonReader, WholeNumbersInAnyFormReadExactly) {
    // A double cannot hold these; the text can.
    const Value v = parse(R"({"a":9007199254740993.0,"b":9.2233720368547758e18,"c":-9223372036854775808.0,)"
                          R"("d":-92233720368547758.08e2,"e":1844674407370955161.5e1,"f":0.0})");
    EXPECT_EQ(requireInt64(v, "a"), 9'007'199'254'740'993);
    EXPECT_EQ(requireInt64(v, "b"), 9'223'372'036'854'775'800);
    EXPECT_EQ(requireInt64(v, "c"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(requireInt64(v, "d"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(requireUInt64(v, "e"), 18'446'744'073'709'551'615u);
    EXPECT_EQ(requireInt64(v, "f"), 0);
    EXPECT_EQ(requireDouble(v, "a"), 9007199254740992.0);
    // Negative zero stays a double with its sign; a fraction stays a fraction.
    const Value zero = parse("[-0.0, 0.5]");
    EXPECT_TRUE(zero[0].is_number_float());
    EXPECT_TRUE(std::signbit(zero[0].get<double>()));
    EXPECT_EQ(decode<std::int64_t>(zero[0]), 0);
    EXPECT_EQ(zero[1].get<double>(), 0.5);
}

TEST(JsonReader, ContentAfterTheValueFailsNulIncluded) {
    using namespace std::string_literals;
    for (const std::string& text : {R"({"a":1}{"b":2})"s, "{\"a\":1}\0{\"b\":2}"s, "{\"a\":1}\0"s,
                                    "{\"a\":\"x\0y\"}"s, "\0"s, "[1,\0 2]"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        try {
            parse(text);
            ADD_FAILURE() << "parsed";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), Case::malformed);
        }
        EXPECT_THROW(parseOrdered(text), JsonError);
    }
}

TEST(JsonReader, OptionalsReadMissingAndNullAsAbsent) {
    const Value v = parse(R"({"present":"x","null":null,"list":null,"obj":null,"unknown":{"deep":[1]}})");
    EXPECT_EQ(optionalString(v, "present"), "x");
    EXPECT_EQ(optionalString(v, "null"), std::nullopt);
    EXPECT_EQ(optionalString(v, "missing"), std::nullopt);
    EXPECT_EQ(optionalInt64(v, "null"), std::nullopt);
    EXPECT_EQ(optionalList<std::string>(v, "list"), std::nullopt);
    EXPECT_EQ(optionalObject(v, "obj"), nullptr);
    EXPECT_TRUE(contains(v, "null"));
    EXPECT_FALSE(contains(v, "missing"));
    EXPECT_EQ(decode<std::optional<std::int64_t>>(Value(nullptr)), std::nullopt);
}

TEST(JsonReader, SetOptionalLeavesAbsentValuesOut) {
    Value doc = Value::object();
    setOptional(doc, "absent", std::optional<std::int64_t>{});
    setOptional(doc, "present", std::optional<std::string>{"v"});
    const auto twice = [](std::int64_t v) { return v * 2; };
    const std::optional<std::int64_t> present = 21;
    const std::optional<std::int64_t> absent;
    setOptional(doc, "twice", present, twice);
    setOptional(doc, "never", absent, twice);
    EXPECT_EQ(write(doc), R"({"present":"v","twice":42})");
    OrderedValue ordered = OrderedValue::object();
    setOptional(ordered, "absent", std::optional<double>{});
    EXPECT_EQ(write(ordered), "{}");
}

struct Point {
    std::int64_t x = 0;
    std::optional<std::string> label;
};

void from_json(const Value& j, Point& p) {
    p.x = requireInt64(j, "x");
    p.label = optionalString(j, "label");
}

TEST(JsonReader, RecordsDecodeThroughTheirFromJsonWithFullPaths) {
    const Value v = parse(R"({"points":[{"x":1,"label":"a"},{"x":2}],"bad":[{"x":1},{"label":"b"}]})");
    const auto points = requireList<Point>(v, "points");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].label, "a");
    EXPECT_EQ(points[1].x, 2);
    try {
        requireList<Point>(v, "bad");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.errorCase(), Case::keyNotFound);
        EXPECT_EQ(e.path(), "bad[1]");
    }
}

TEST(JsonReader, ParseRefusesMalformedText) {
    const char* bad[] = {"", "{", R"({"a":1,})", "[1] x", "{'a':1}", "\"\xC3\x28\"", "NaN", "01"};
    for (const char* text : bad) {
        try {
            parse(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), Case::malformed) << text;
        }
    }
}

TEST(JsonReader, ParseLimitsNesting) {
    const std::string ok = std::string(kMaxParseDepth, '[') + std::string(kMaxParseDepth, ']');
    EXPECT_NO_THROW(parse(ok));
    const std::string deep = std::string(kMaxParseDepth + 1, '[') + std::string(kMaxParseDepth + 1, ']');
    EXPECT_THROW(parse(deep), JsonError);
    // Brackets inside strings don't count.
    const std::string inString = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
    EXPECT_NO_THROW(parse(inString));
}

TEST(JsonReader, DuplicateKeysKeepTheLastValue) {
    EXPECT_EQ(requireInt64(parse(R"({"a":1,"a":2})"), "a"), 2);
    const OrderedValue ordered = parseOrdered(R"({"b":1,"a":2,"b":3})");
    EXPECT_EQ(write(ordered, WriteOptions::inOrder()), R"({"b":3,"a":2})");
}

} // namespace
} // namespace vesk::json
