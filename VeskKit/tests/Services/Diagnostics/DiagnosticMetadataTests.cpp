#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Meta = DeveloperDiagnosticMetadata;

TEST(DiagnosticMetadataToken, KeepsPlainTokensAndRefusesEverythingElse) {
    struct Case {
        std::optional<std::string> value;
        bool kept;
    };
    const Case cases[] = {
        {"gpt-6.1-sol", true},
        {"search_memory", true},
        {"a,b:c", true},            // comma and colon are token characters
        {"blåbærsyltetøy", true},   // letters of any script
        {"ÆØÅ", true},
        {"e\u0301", true},          // a combining mark
        {"١٢٣", true},              // digits of another script
        {std::nullopt, false},
        {"", false},
        {"two words", false},
        {"a/b", false},
        {"k=v", false},
        {"quote\"", false},
        {"line\nbreak", false},
        {"sk-abc123", false},       // the providers' secret-key prefix
        {"Sk-abc123", true},        // the prefix is compared case-sensitively
        {"bearer", false},
        {"Bearer", false},
        {"BEARER:xyz", false},
        {"bearerish", false},
        {"abearer", true},
        {"\xff\xfe", false},        // ill-formed UTF-8
    };
    for (const auto& c : cases) {
        const auto result = Meta::token(c.value, 128);
        EXPECT_EQ(result.has_value(), c.kept) << c.value.value_or("<absent>");
        if (c.kept) {
            EXPECT_EQ(result, c.value);
        }
    }
}

TEST(DiagnosticMetadataToken, LimitCountsUTF8Bytes) {
    EXPECT_TRUE(Meta::token(std::string(128, 'a'), 128));
    EXPECT_FALSE(Meta::token(std::string(129, 'a'), 128));
    std::string twoByteLetters;
    for (int i = 0; i < 64; ++i) twoByteLetters += "ø";
    EXPECT_TRUE(Meta::token(twoByteLetters, 128));
    EXPECT_FALSE(Meta::token(twoByteLetters + "ø", 128));
    EXPECT_FALSE(Meta::token("abc", 2));
}

TEST(DiagnosticMetadataTitle, VocabularyTargetsAndFallback) {
    const std::string fallback = "tool event";
    struct Case {
        std::string title;
        std::string expected;
    };
    const Case cases[] = {
        {"Tool started", "Tool started"},
        {"Display facts unavailable — synthetic geometry used", "Display facts unavailable — synthetic geometry used"},
        {"tool started", fallback},  // letter case matters
        {"Tool started ", fallback},
        {"", fallback},
        {"Summarise my secret letter", fallback},
        {"Accepted voice request target=com.example.app", "Accepted voice request target=com.example.app"},
        {"Accepted typed request target=notes.md", "Accepted typed request target=notes.md"},
        {"Accepted voice request target=", fallback},
        {"Accepted voice request target=noDot", fallback},
        {"Accepted voice request target=a.b,c", fallback},
        {"Accepted voice request target=a.b:c", fallback},
        {"Accepted voice request target=a.b c", fallback},
        {"Accepted voice request target=sk-live.key", fallback},
        {"Accepted voice request target=Bearer.token", fallback},
        {"Accepted voice request target=" + std::string(158, 'a') + ".b",
         "Accepted voice request target=" + std::string(158, 'a') + ".b"},
        {"Accepted voice request target=" + std::string(159, 'a') + ".b", fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Meta::title(c.title, fallback), c.expected) << c.title;
    }
}

TEST(DiagnosticMetadataDetail, KeyValueText) {
    struct Case {
        std::optional<std::string> detail;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"lane=fast model=x foo=1", "lane=fast model=x"},
        {"  model=x\n\tlane=fast  ", "lane=fast model=x"},
        {"model=x\u2028lane=fast", "lane=fast model=x"},  // a Unicode line separator splits too
        {"model=x model=y", "model=y"},                    // a later pair replaces an earlier one
        {"model=y model=bad/value", "model=y"},            // ...but only a pair that is kept
        {"model=a=b", std::nullopt},                        // split at the first "="
        {"model", std::nullopt},
        {"model= lane=", std::nullopt},
        {"error=Bearer.abc", std::nullopt},
        {"error=sk-123", std::nullopt},
        {"query=what is my password", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"url_relation=exact", "url_relation=exact"},
        {"url_relation=cross_origin lane=x", "lane=x url_relation=cross_origin"},
        {"url_relation=elsewhere lane=x", "lane=x"},
        {"url_relation=elsewhere", std::nullopt},
        {"\"lane=fast\"", std::nullopt},  // a JSON string is not an object: read as text
        {"model=" + std::string(128, 'm'), "model=" + std::string(128, 'm')},
        {"model=" + std::string(129, 'm'), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Meta::detail(c.detail), c.expected) << c.detail.value_or("<absent>");
    }
}

TEST(DiagnosticMetadataDetail, JSONObject) {
    struct Case {
        std::string detail;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"({"hop":2,"tool":"search_memory","prompt":"tell me"})", "hop=2 tool=search_memory"},
        {R"({"hop":2.5,"final":true,"hard":false})", "final=1 hard=0 hop=2.5"},
        {R"({"hop":2.0,"elapsed_ms":-3,"bytes":18446744073709551615})",
         "bytes=18446744073709551615 elapsed_ms=-3 hop=2"},
        {R"({"hop":1e21})", "hop=1000000000000000000000"},
        {R"({"hop":null,"tool":["a"],"model":{"x":1},"lane":"two words"})", std::nullopt},
        {R"({"prompt":"lane=fast"})", std::nullopt},  // no allowed key: not read again as pairs
        {R"({"tool":""})", std::nullopt},
        {R"({"url_relation":"same_origin_changed"})", "url_relation=same_origin_changed"},
        {R"({"url_relation":"nearby","tool":"t"})", "tool=t"},
        {R"([1,2] lane=fast)", "lane=fast"},  // not JSON at all: read as pairs
        {R"({"lane":"fast" model=x)", "model=x"},  // malformed JSON is read as pairs
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Meta::detail(c.detail), c.expected) << c.detail;
    }
}

TEST(DiagnosticMetadataDetail, KeepsTheThirtyTwoKeysThatSortFirst) {
    // 40 allowed keys, given in reverse order.
    std::vector<std::string> keys(Meta::fields().begin(), Meta::fields().end());
    std::sort(keys.begin(), keys.end());
    keys.resize(40);
    std::string detail;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) detail += *it + "=v ";
    std::string expected;
    for (std::size_t i = 0; i < 32; ++i) expected += (i ? " " : "") + keys[i] + "=v";
    EXPECT_EQ(Meta::detail(detail), expected);
}

TEST(DiagnosticMetadataDetail, RefusesOversizedTextBeforeReadingIt) {
    std::string detail = "lane=fast ";
    detail += std::string(Meta::kMaximumDetailBytes - detail.size(), ' ');
    EXPECT_EQ(Meta::detail(detail), "lane=fast");
    detail += ' ';
    EXPECT_EQ(Meta::detail(detail), std::nullopt);
}

TEST(DiagnosticMetadataMetrics, KeepsFiniteAllowedEntriesThatSortFirst) {
    const double inf = std::numeric_limits<double>::infinity();
    const Meta::Metrics in{
        {"latency_ms", 12.5},
        {"input_tokens", 100},
        {"nan_key", 1},
        {"output_tokens", std::nan("")},
        {"hits", inf},
        {"hop", -inf},
        {"transcript", 3},
    };
    EXPECT_EQ(Meta::metrics(in), (Meta::Metrics{{"input_tokens", 100}, {"latency_ms", 12.5}}));

    std::vector<std::string> keys(Meta::metricFields().begin(), Meta::metricFields().end());
    std::sort(keys.begin(), keys.end());
    Meta::Metrics many;
    // The first key sorts first but holds NaN: the 32 kept are the next ones.
    many[keys[0]] = std::nan("");
    for (std::size_t i = 1; i <= 40; ++i) many[keys[i]] = static_cast<double>(i);
    const auto kept = Meta::metrics(many);
    ASSERT_EQ(kept.size(), 32u);
    EXPECT_EQ(kept.begin()->first, keys[1]);
    EXPECT_EQ(kept.rbegin()->first, keys[32]);
}

TEST(DiagnosticMetadataAuditEvent, KnownNamesOnly) {
    EXPECT_EQ(Meta::auditEventName("web_search"), "web_search");
    EXPECT_EQ(Meta::auditEventName("weather_lookup"), "weather_lookup");
    EXPECT_EQ(Meta::auditEventName("Web_Search"), "audit_event");
    EXPECT_EQ(Meta::auditEventName("user typed: hello"), "audit_event");
    EXPECT_EQ(Meta::auditEventName(""), "audit_event");
}

TEST(DiagnosticMetadataURLRelation, RawValues) {
    using R = Meta::URLRelation;
    EXPECT_EQ(toString(R::sameOriginChanged), "same_origin_changed");
    EXPECT_EQ(urlRelationFromString("cross_origin"), R::crossOrigin);
    EXPECT_EQ(urlRelationFromString("crossOrigin"), std::nullopt);
}

} // namespace
} // namespace vesk::kit
