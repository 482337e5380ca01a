#include "Base/Json/DateCoding.h"
#include "Base/Json/Enum.h"
#include "Base/Json/Writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vesk::json {
namespace {

using Case = JsonError::Case;

enum class Light { red, amber, green };

inline constexpr std::pair<Light, std::string_view> kLightRaw[] = {
    {Light::red, "red"},
    {Light::amber, "yellow"},
    {Light::green, "green"},
};
inline constexpr EnumTable<Light> kLightTable{"Light", kLightRaw};

TEST(JsonEnum, RawValuesBothWays) {
    EXPECT_EQ(kLightTable.toString(Light::amber), "yellow");
    EXPECT_EQ(kLightTable.fromString("yellow"), Light::amber);
    EXPECT_EQ(kLightTable.fromString("amber"), std::nullopt);
    EXPECT_EQ(kLightTable.fromString("Red"), std::nullopt);
    EXPECT_EQ(write(encodeEnum(Light::amber, kLightTable)), "\"yellow\"");
    EXPECT_THROW(kLightTable.toString(static_cast<Light>(7)), JsonError);

    const Value v = parse(R"({"light":"green","lights":["red","yellow"],"none":null})");
    EXPECT_EQ(requireEnum(v, "light", kLightTable), Light::green);
    EXPECT_EQ(requireEnumList(v, "lights", kLightTable), (std::vector{Light::red, Light::amber}));
    EXPECT_EQ(optionalEnum(v, "none", kLightTable), std::nullopt);
    EXPECT_EQ(optionalEnum(v, "missing", kLightTable), std::nullopt);
}

TEST(JsonEnum, UnknownRawValueFailsNamingIt) {
    const Value v = parse(R"({"light":"amber","lights":["red","blue"],"n":1})");
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { requireEnum(v, "light", kLightTable); }, "light"},
        {[&] { optionalEnum(v, "light", kLightTable); }, "light"},
        {[&] { requireEnumList(v, "lights", kLightTable); }, "lights[1]"},
    };
    for (const auto& [read, path] : cases) {
        try {
            read();
            ADD_FAILURE() << path;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), Case::dataCorrupted);
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(e.description().find("Light"), std::string::npos) << e.description();
        }
    }
    EXPECT_EQ(std::string(JsonError(Case::dataCorrupted, "x").code()), "data_corrupted");
    try {
        requireEnum(v, "light", kLightTable);
    } catch (const JsonError& e) {
        EXPECT_EQ(e.description(), "Cannot initialize Light from invalid String value amber");
    }
    EXPECT_THROW(requireEnum(v, "n", kLightTable), JsonError);
}

// A payload enumeration coded with the helpers, as records do it.
struct Stop {
    std::optional<std::int64_t> minutes;
    bool operator==(const Stop&) const = default;
};
struct Until {
    double seconds = 0;
    bool operator==(const Until&) const = default;
};
struct Go {
    bool operator==(const Go&) const = default;
};
using Command = std::variant<Stop, Until, Go>;

constexpr std::string_view kCommandCases[] = {"stop", "until", "go"};

Value encodeCommand(const Command& c) {
    if (const auto* s = std::get_if<Stop>(&c)) {
        Value payload = Value::object();
        setOptional(payload, "minutes", s->minutes);
        return encodeCase("stop", std::move(payload));
    }
    if (const auto* u = std::get_if<Until>(&c)) return encodeCase("until", {{kUnlabelledKey, u->seconds}});
    return encodeCase("go");
}

Command decodeCommand(const Value& v) {
    const DecodedCase c = decodeCase(v, kCommandCases);
    return scoped(c.name, [&]() -> Command {
        if (c.name == "stop") return Stop{optionalInt64(c.payload, "minutes")};
        if (c.name == "until") return Until{requireDouble(c.payload, kUnlabelledKey)};
        return Go{};
    });
}

TEST(JsonEnum, PayloadCasesRoundTrip) {
    const std::pair<Command, std::string> cases[] = {
        {Stop{15}, R"({"stop":{"minutes":15}})"},
        {Stop{}, R"({"stop":{}})"},
        {Until{3600}, R"({"until":{"_0":3600}})"},
        {Go{}, R"({"go":{}})"},
    };
    for (const auto& [command, text] : cases) {
        EXPECT_EQ(write(encodeCommand(command)), text);
        EXPECT_EQ(decodeCommand(parse(text)), command) << text;
    }
    // Unknown keys beside the one case are ignored.
    EXPECT_EQ(decodeCommand(parse(R"({"go":{},"later":{"x":1}})")), Command{Go{}});
}

TEST(JsonEnum, PayloadCaseCountMustBeOne) {
    for (const char* text : {R"({"stop":{},"go":{}})", R"({})", R"({"other":{}})", R"({"go":null,"stop":{}})"}) {
        try {
            decodeCommand(parse(text));
            ADD_FAILURE() << text;
        } catch (const JsonError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
            EXPECT_EQ(e.errorCase(), Case::typeMismatch);
        }
    }
}

TEST(JsonEnum, PayloadErrorsNameTheCase) {
    const std::pair<const char*, std::string> cases[] = {
        {R"({"until":{}})", "until"},          // "_0" missing
        {R"({"until":{"_0":true}})", "until._0"},
        {R"({"go":[]})", "go"},                // payload not an object
        {R"({"go":null})", "go"},
        {R"({"stop":{"minutes":1.5}})", "stop.minutes"},
    };
    for (const auto& [text, path] : cases) {
        try {
            decodeCommand(parse(text));
            ADD_FAILURE() << text;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.path(), path) << text << ": " << e.what();
        }
    }
    EXPECT_THROW(decodeCommand(parse("[]")), JsonError);
}

TEST(JsonDate, ReferenceSecondsAndUnixMillis) {
    EXPECT_EQ(write(encodeReferenceSeconds(Date::fromReferenceSeconds(0))), "0");
    EXPECT_EQ(write(encodeReferenceSeconds(Date::fromReferenceSeconds(3600))), "3600");
    EXPECT_EQ(write(encodeReferenceSeconds(Date::fromReferenceSeconds(-0.25))), "-0.25");
    const Date precise = Date::fromReferenceSeconds(739871234.123456789);
    EXPECT_EQ(decodeReferenceSeconds(parse(write(encodeReferenceSeconds(precise)))), precise);

    // 2001-01-01T00:00:00.0005Z rounds half away from zero to the next millisecond.
    EXPECT_EQ(write(encodeUnixMillis(Date::fromReferenceSeconds(0.0005))), "978307200001");
    EXPECT_EQ(write(encodeUnixMillis(Date::fromUnixMillis(-1500))), "-1500");
    const Value v = parse(R"({"at":978307200000,"ref":3600,"frac":1.5,"none":null})");
    EXPECT_EQ(requireUnixMillisDate(v, "at"), Date::fromReferenceSeconds(0));
    EXPECT_EQ(requireReferenceDate(v, "ref"), Date::fromReferenceSeconds(3600));
    EXPECT_EQ(requireReferenceDate(v, "frac"), Date::fromReferenceSeconds(1.5));
    EXPECT_EQ(optionalUnixMillisDate(v, "none"), std::nullopt);
    EXPECT_EQ(optionalReferenceDate(v, "missing"), std::nullopt);
    EXPECT_THROW(requireUnixMillisDate(v, "frac"), JsonError);
    EXPECT_THROW(requireReferenceDate(v, "missing"), JsonError);
}

} // namespace
} // namespace vesk::json
