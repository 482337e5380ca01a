// The JSON coding made from a field list: key order, presence rules, enum
// and custom coders, and reads that leave the record alone when they fail.
// Every stored record is checked through its own list in the kit's tests.

#include "Base/Crypto/Bytes.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Json/Writer.h"
#include "Base/Time/Date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::json {
namespace {

enum class Shade { light, dark };

std::string_view toString(Shade shade) { return shade == Shade::light ? "light" : "dark_mode"; }
std::optional<Shade> shadeFromString(std::string_view raw) {
    if (raw == "light") return Shade::light;
    if (raw == "dark_mode") return Shade::dark;
    return std::nullopt;
}
constexpr EnumCoder<Shade> kShadeCoder{"Shade", toString, shadeFromString};

/// A field's own rule: a count written as a decimal string.
struct DecimalText {
    Value toJson(std::int64_t value) const { return std::to_string(value); }
    std::int64_t fromJson(const Value& value) const {
        const std::string text = decodeString(value);
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
            throw JsonError(JsonError::Case::dataCorrupted, "not a decimal: " + text);
        }
        return std::stoll(text);
    }
};

struct Sample {
    std::string id;
    std::optional<std::int64_t> at;
    Shade shade = Shade::light;
    std::optional<Shade> previous;
    std::int64_t count = 0;
    std::int64_t total = 0;
    std::vector<std::string> tags;

    static constexpr auto fields() {
        return fieldList(field("id", &Sample::id), field("at", &Sample::at), field("shade", &Sample::shade, kShadeCoder),
                         field("previous", &Sample::previous, kShadeCoder), defaulted("count", &Sample::count),
                         field("total", &Sample::total, DecimalText{}), field("tags", &Sample::tags));
    }

    bool operator==(const Sample&) const = default;
};

void to_json(Value& j, const Sample& s) { encodeFields(j, s); }
void to_json(OrderedValue& j, const Sample& s) { encodeFields(j, s); }
void from_json(const Value& j, Sample& s) { decodeFields(j, s); }

const Sample kFull{"s/1", 5, Shade::dark, Shade::light, 3, 12, {"a", "b"}};

JsonError failure(const Value& input) {
    try {
        (void)decode<Sample>(input);
    } catch (const JsonError& e) {
        return e;
    }
    ADD_FAILURE() << "decoded: " << input.dump();
    return JsonError(JsonError::Case::malformed, "none");
}

TEST(JsonFields, WritesInFieldOrderAndLeavesOutAbsentOptionals) {
    EXPECT_EQ(write(OrderedValue(kFull), WriteOptions::inOrder()),
              R"({"id":"s\/1","at":5,"shade":"dark_mode","previous":"light","count":3,"total":"12","tags":["a","b"]})");
    const Sample bare{"x", std::nullopt, Shade::light, std::nullopt, 0, 0, {}};
    EXPECT_EQ(write(Value(bare)), R"({"count":0,"id":"x","shade":"light","tags":[],"total":"0"})");
    EXPECT_EQ(decode<Sample>(Value(kFull)), kFull);
    EXPECT_EQ(decode<Sample>(Value(bare)), bare);
}

TEST(JsonFields, PresenceRules) {
    Value input = Value(kFull);
    input["at"] = nullptr;
    input.erase("previous");
    input.erase("count");
    const Sample read = decode<Sample>(input);
    EXPECT_FALSE(read.at);
    EXPECT_FALSE(read.previous);
    EXPECT_EQ(read.count, 0);

    input = Value(kFull);
    input["count"] = nullptr;
    EXPECT_EQ(decode<Sample>(input).count, 0);

    struct Case {
        const char* key;
        Value value;  // null: the key is removed
        JsonError::Case kind;
        std::string path;
    };
    const Case cases[] = {
        {"id", nullptr, JsonError::Case::keyNotFound, ""},
        {"total", Value(), JsonError::Case::keyNotFound, ""},
        {"at", "5", JsonError::Case::typeMismatch, "at"},
        {"at", 2.5, JsonError::Case::dataCorrupted, "at"},
        {"count", true, JsonError::Case::typeMismatch, "count"},
        {"shade", "dark", JsonError::Case::dataCorrupted, "shade"},
        {"previous", "Light", JsonError::Case::dataCorrupted, "previous"},
        {"total", "1x", JsonError::Case::dataCorrupted, "total"},
        {"tags", Value::array({"a", 1}), JsonError::Case::typeMismatch, "tags[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Value bad = Value(kFull);
        if (c.value.is_null()) {
            bad.erase(c.key);
        } else {
            bad[c.key] = c.value;
        }
        const JsonError e = failure(bad);
        EXPECT_EQ(e.errorCase(), c.kind);
        EXPECT_EQ(e.path(), c.path);
    }
    Value nullRequired = Value(kFull);
    nullRequired["shade"] = nullptr;
    EXPECT_EQ(failure(nullRequired).errorCase(), JsonError::Case::valueNotFound);
    EXPECT_EQ(failure(Value::array()).errorCase(), JsonError::Case::typeMismatch);
}

TEST(JsonFields, UnknownRawValueNamesTheType) {
    Value bad = Value(kFull);
    bad["shade"] = "dim";
    EXPECT_EQ(failure(bad).description(), "Cannot initialize Shade from invalid String value dim");
}

TEST(JsonFields, AFailedReadLeavesTheRecordAsItWas) {
    Sample target = kFull;
    Value bad = Value(Sample{"y", 1, Shade::light, std::nullopt, 1, 1, {}});
    bad["tags"] = 1;
    EXPECT_THROW(from_json(bad, target), JsonError);
    EXPECT_EQ(target, kFull);
}

/// Dates as seconds since 2001 and bytes as Base64, required and optional.
struct Stamp {
    Date at;
    std::optional<Date> seen;
    crypto::Bytes data;
    std::optional<crypto::Bytes> mark;

    static constexpr auto fields() {
        return fieldList(field("at", &Stamp::at, ReferenceSecondsCoder{}), field("seen", &Stamp::seen, ReferenceSecondsCoder{}),
                         field("data", &Stamp::data, Base64Coder{}), field("mark", &Stamp::mark, Base64Coder{}));
    }

    bool operator==(const Stamp&) const = default;
};

void to_json(Value& j, const Stamp& s) { encodeFields(j, s); }
void to_json(OrderedValue& j, const Stamp& s) { encodeFields(j, s); }
void from_json(const Value& j, Stamp& s) { decodeFields(j, s); }

TEST(JsonFields, DatesAsReferenceSecondsAndBytesAsBase64) {
    const Stamp full{Date::fromReferenceSeconds(757382400.5), Date::fromReferenceSeconds(-1), {0xFB, 0xFF}, crypto::Bytes{}};
    EXPECT_EQ(write(OrderedValue(full), WriteOptions::inOrder()),
              R"({"at":757382400.5,"seen":-1,"data":"+\/8=","mark":""})");
    EXPECT_EQ(decode<Stamp>(Value(full)), full);
    const Stamp bare{Date::fromReferenceSeconds(0), std::nullopt, {}, std::nullopt};
    EXPECT_EQ(write(Value(bare)), R"({"at":0,"data":""})");
    EXPECT_EQ(decode<Stamp>(parse(R"({"at":12,"seen":null,"data":""})")), (Stamp{Date::fromReferenceSeconds(12), std::nullopt, {}, std::nullopt}));

    struct Case {
        const char* text;
        JsonError::Case kind;
        std::string path;
    };
    const Case cases[] = {
        {R"({"at":"12","data":""})", JsonError::Case::typeMismatch, "at"},
        {R"({"at":true,"data":""})", JsonError::Case::typeMismatch, "at"},
        {R"({"at":1,"data":3})", JsonError::Case::typeMismatch, "data"},
        {R"({"at":1,"data":"+/8"})", JsonError::Case::dataCorrupted, "data"},
        {R"({"at":1,"data":"","mark":"+/8=\n"})", JsonError::Case::dataCorrupted, "mark"},
        {R"({"data":""})", JsonError::Case::keyNotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)decode<Stamp>(parse(c.text));
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), c.kind);
            EXPECT_EQ(e.path(), c.path);
            if (c.kind == JsonError::Case::dataCorrupted) {
                EXPECT_EQ(e.description(), kInvalidBase64Description);
            }
        }
    }
}

} // namespace
} // namespace vesk::json
