// The tool contract: input decoding, gesture freshness, tiers, effects,
// receipts, the pixel rule and the visual progress channel.

#include "AgentRuntime/Tools/InspectCurrentScreenTool.h"
#include "AgentRuntime/Tools/MemoryToolInput.h"
#include "AgentRuntime/Tools/RiskTier.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolExecutionReceipt.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "AgentRuntime/Tools/ToolVisualProgressTurn.h"
#include "AgentRuntime/Tools/UserGestureToken.h"
#include "Base/Json/Reader.h"
#include "Base/Time/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vesk::agent {
namespace {

using namespace std::chrono_literals;

std::string badInputReason(const std::function<void()>& call) {
    try {
        call();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.errorCase(), ToolErrorCase::badInput);
        return error.text();
    }
    ADD_FAILURE() << "no ToolError";
    return {};
}

TEST(ToolInput, DecodesObjectsOnly) {
    EXPECT_TRUE(ToolInput::decode("{}").empty());
    const auto input = ToolInput::decode(R"({"a":true,"b":[1],"c":null})");
    EXPECT_TRUE(input.at("a").is_boolean());
    EXPECT_TRUE(input.at("c").is_null());

    for (const std::string text : {"[]", "null", "42", "", "\"x\"", "true", "{", "{} {}"}) {
        EXPECT_EQ(badInputReason([&] { ToolInput::decode(text); }), "expected a JSON object, got: " + text) << text;
    }
    try {
        ToolInput::decode("[1]");
    } catch (const ToolError& error) {
        EXPECT_STREQ(error.what(), "Bad tool input: expected a JSON object, got: [1]");
    }
}

TEST(ToolInput, QuotesTheFirst120CharactersOfLongInput) {
    std::string text = "[";
    while (text.size() < 500) text += "\u00E6";  // two bytes, one character each
    const auto reason = badInputReason([&] { ToolInput::decode(text); });
    EXPECT_EQ(reason, "expected a JSON object, got: " + text.substr(0, 1 + 119 * 2));
}

TEST(UserGestureToken, IsFreshForThirtySecondsAndAtMostFiveSecondsAhead) {
    ManualClock clock;
    clock.advance(3600s);
    const auto now = clock.monotonicNow();
    const struct {
        std::chrono::milliseconds age;
        bool fresh;
    } cases[] = {
        {0ms, true},       {29'900ms, true}, {30'000ms, false}, {31'000ms, false},
        {-5'000ms, true},  {-5'001ms, false}, {-3'600'000ms, false},
    };
    for (const auto& c : cases) {
        const UserGestureToken token{clock.now(), now - c.age};
        EXPECT_EQ(token.isFresh(clock), c.fresh) << c.age.count();
    }
    // Issued now, fresh; stale once 30 seconds have passed on the monotonic clock.
    const auto token = UserGestureToken::issue(clock);
    EXPECT_TRUE(token.isFresh(clock));
    clock.advance(30s);
    EXPECT_FALSE(token.isFresh(clock));
}

TEST(RiskTier, RawValuesAndOrder) {
    EXPECT_EQ(riskTierFromRaw(0), RiskTier::read);
    EXPECT_EQ(riskTierFromRaw(3), RiskTier::irreversible);
    EXPECT_EQ(riskTierFromRaw(4), std::nullopt);
    EXPECT_EQ(riskTierFromRaw(-1), std::nullopt);
    EXPECT_LT(RiskTier::read, RiskTier::createInternal);
    EXPECT_LT(RiskTier::modifyExternal, RiskTier::irreversible);
}

TEST(ToolMutationEffect, KindsAndStandardEffects) {
    EXPECT_EQ(toolMutationEffectKindFromString("memory_saved"), ToolMutationEffectKind::memorySaved);
    EXPECT_EQ(toolMutationEffectKindFromString("Memory_saved"), std::nullopt);
    EXPECT_EQ(toolMutationEffectKindFromString("memory_Saved"), std::nullopt);
    const struct {
        const ToolMutationEffect& effect;
        std::string_view raw;
        std::string_view status;
    } cases[] = {
        {ToolMutationEffect::memorySaved(), "memory_saved", "Added to memory"},
        {ToolMutationEffect::profileUpdated(), "profile_updated", "Updated your profile"},
        {ToolMutationEffect::personalSkillUpdated(), "personal_skill_updated", "Learned your writing preference"},
        {ToolMutationEffect::personalSkillQueued(), "personal_skill_queued", "Saved your writing preference for review"},
        {ToolMutationEffect::appKnowledgeSaved(), "app_knowledge_saved", "Saved your app routine"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.effect.kind), c.raw);
        EXPECT_EQ(c.effect.statusText, c.status);
        EXPECT_EQ(toolMutationEffectKindFromString(c.raw), c.effect.kind);
    }
}

TEST(ToolExecutionReceipt, EqualityComparesEveryFieldInOrder) {
    EXPECT_EQ(ToolExecutionReceipt("out"), ToolExecutionReceipt("out"));
    ToolExecutionReceipt a("out");
    a.sourceCardIds = {"a", "b"};
    ToolExecutionReceipt b("out");
    b.sourceCardIds = {"b", "a"};
    EXPECT_NE(a, b);

    ToolExecutionReceipt c("out");
    c.committedEffect = ToolMutationEffect::memorySaved();
    EXPECT_NE(c, ToolExecutionReceipt("out"));
    ToolExecutionReceipt d("out");
    d.computerUseTerminalOutcome = kit::AcceptedAskRequestOutcome::done;
    EXPECT_NE(d, ToolExecutionReceipt("out"));
    ToolExecutionReceipt e("out");
    e.inspectedScreenIdentity = InspectedScreenIdentity{42, "org.example.app", std::nullopt, std::nullopt, std::nullopt};
    ToolExecutionReceipt f = e;
    EXPECT_EQ(e, f);
    f.inspectedScreenIdentity->windowTitle = "Inbox";
    EXPECT_NE(e, f);
}

TEST(InspectCurrentScreenTool, RequestsPixelsOnlyForFlags) {
    const struct {
        const char* input;
        bool pixels;
    } cases[] = {
        {R"({"visual":true})", true},
        {R"({"visual":false,"detail":true})", true},
        {R"({"visual":"yes","detail":false})", false},
        {R"({"detail":"true"})", false},
        {R"({"detail":1})", false},
        {R"({"visual":1})", false},
        {R"({"detail":false})", false},
        {R"({})", false},
        {"[true]", false},
        {"not json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InspectCurrentScreenTool::requestsPixels(c.input), c.pixels) << c.input;
}

TEST(ToolVisualProgressTurn, PublishesToTheBoundHandlerOnly) {
    ToolVisualProgressTurn::publish(R"({"kind":"chart"})");  // unbound: returns quietly

    std::vector<std::string> received;
    auto handler = std::make_shared<const ToolVisualProgressTurn::Handler>(
        [&](const std::string& spec) { received.push_back(spec); });
    ToolVisualProgressTurn::handler().withValue(handler, [] { ToolVisualProgressTurn::publish("one"); });
    ToolVisualProgressTurn::publish("two");
    EXPECT_EQ(received, std::vector<std::string>{"one"});

    auto throwing = std::make_shared<const ToolVisualProgressTurn::Handler>(
        [](const std::string&) { throw std::runtime_error("listener gone"); });
    ToolVisualProgressTurn::handler().withValue(throwing, [] { EXPECT_NO_THROW(ToolVisualProgressTurn::publish("x")); });
}

TEST(MemoryToolInput, IntegersAreWholeNumbersInRange) {
    const auto input = json::parse(
        R"({"ok":7,"whole":3.0,"exp":1e3,"half":2.5,"flag":true,"text":"7","low":0,"high":3651,"null":null})");
    EXPECT_EQ(MemoryToolInput::integer(input, "ok", 1, 3650), 7);
    EXPECT_EQ(MemoryToolInput::integer(input, "whole", 1, 3650), 3);
    EXPECT_EQ(MemoryToolInput::integer(input, "exp", 1, 3650), 1000);
    EXPECT_EQ(MemoryToolInput::integer(input, "absent", 1, 3650), std::nullopt);
    for (const std::string key : {"half", "flag", "text", "low", "high", "null"}) {
        EXPECT_EQ(badInputReason([&] { MemoryToolInput::integer(input, key, 1, 3650); }),
                  key + " must be an integer in 1\u20133650")
            << key;
    }
}

TEST(MemoryToolInput, DatesAreStrictAscendingOsloDays) {
    const ToolCalendar calendar;
    const auto now = Date::fromUnixMillis(1'773'140'400'000);
    const auto dates = [&](const char* text, std::optional<std::int64_t> maximum = std::nullopt) {
        return MemoryToolInput::dates(json::parse(text), now, maximum, calendar);
    };
    EXPECT_EQ(dates(R"({"days_back":3})"), std::nullopt);

    // 2026-03-29 is 23 hours long in Oslo (the clocks go forward).
    const auto single = dates(R"({"from_date":"2026-03-29","to_date":"2026-03-29"})");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->label, "2026-03-29");
    EXPECT_EQ(single->range.lowerBound, 1'774'738'800'000);  // 2026-03-28T23:00Z
    EXPECT_EQ(single->range.upperBound - single->range.lowerBound + 1, 23 * 3'600'000);
    const auto span = dates(R"({"from_date":"2026-03-01","to_date":"2026-03-31"})", 31);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->label, "2026-03-01 \u2013 2026-03-31");

    const std::string invalid =
        "Supply valid from_date and to_date (YYYY-MM-DD, ascending), without a rolling lookback";
    for (const char* text : {
             R"({"from_date":"2026-03-01"})",
             R"({"to_date":"2026-03-01"})",
             R"({"from_date":"2026-03-02","to_date":"2026-03-01"})",
             R"({"from_date":"2026-04-31","to_date":"2026-05-01"})",
             R"({"from_date":"2026-3-1","to_date":"2026-03-02"})",
             R"({"from_date":"2026-03-01T00","to_date":"2026-03-02"})",
             R"({"from_date":20260301,"to_date":"2026-03-02"})",
             R"({"from_date":"2026-03-01","to_date":"2026-03-02","days_back":1})",
             R"({"from_date":"2026-03-01","to_date":"2026-03-02","hours_back":1})",
         }) {
        EXPECT_EQ(badInputReason([&] { dates(text, 31); }), invalid) << text;
    }
    EXPECT_EQ(badInputReason([&] { dates(R"({"from_date":"2026-03-01","to_date":"2026-04-15"})", 31); }),
              "Use an activity date range of at most 31 calendar days");
}

} // namespace
} // namespace vesk::agent
