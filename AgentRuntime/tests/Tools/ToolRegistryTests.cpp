// The registry: definitions, the tier and gesture rules, the audit rows and
// the trace span around each call.

#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolRegistry.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Time/ManualClock.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vesk::agent {
namespace {

using namespace std::chrono_literals;

/// A tool of any tier whose answer or failure the test scripts.
class ScriptedTool final : public AgentTool {
public:
    ScriptedTool(std::string name, RiskTier tier, std::string description = "does things")
        : name_(std::move(name)), description_(std::move(description)), tier_(tier) {}

    const std::string& name() const override { return name_; }
    const std::string& description() const override { return description_; }
    const std::string& inputSchemaJSON() const override { return schema_; }
    RiskTier tier() const override { return tier_; }
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override {
        seenInput = std::string(inputJSON);
        seenGesture = gesture;
        if (failure) throw ToolError::badInput(*failure);
        return "ran " + name_;
    }
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override {
        auto receipt = AgentTool::executeWithReceipt(inputJSON, gesture);
        receipt.committedEffect = effect;
        return receipt;
    }

    std::optional<ToolMutationEffect> effect;
    std::optional<std::string> failure;
    mutable std::string seenInput;
    mutable std::optional<UserGestureToken> seenGesture;

private:
    std::string name_;
    std::string description_;
    std::string schema_ = R"({"type":"object","properties":{}})";
    RiskTier tier_;
};

class ToolRegistryTest : public ::testing::Test {
protected:
    ToolRegistryTest() {
        clock->set(Date::fromUnixMillis(1'700'000'000'000));
        clock->advance(1h);
    }

    std::shared_ptr<ScriptedTool> add(std::string name, RiskTier tier) {
        auto tool = std::make_shared<ScriptedTool>(std::move(name), tier);
        registry.registerTool(tool);
        return tool;
    }
    UserGestureToken gestureAged(std::chrono::milliseconds age) const {
        return {clock->now(), clock->monotonicNow() - age};
    }
    std::vector<kit::AuditLogEntry> entries() {
        std::lock_guard lock(auditMutex);
        return audited;
    }
    ToolError failure(std::string_view name, const std::optional<UserGestureToken>& gesture = std::nullopt) {
        try {
            registry.executeWithReceipt(name, "{}", gesture);
        } catch (const ToolError& error) {
            return error;
        }
        ADD_FAILURE() << "no ToolError";
        return ToolError::badInput("");
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<kit::DeveloperDiagnostics> diagnostics =
        std::make_shared<kit::DeveloperDiagnostics>(50, [] { return true; });
    std::mutex auditMutex;
    std::vector<kit::AuditLogEntry> audited;
    ToolRegistry registry{[this](const kit::AuditLogEntry& entry) {
                              std::lock_guard lock(auditMutex);
                              audited.push_back(entry);
                          },
                          clock,
                          kit::DeveloperTaskTraceEnvironment{.enabled = [] { return true; },
                                                             .diagnostics = diagnostics,
                                                             .clock = clock}};
};

TEST_F(ToolRegistryTest, DefinitionsAreSortedAndTheLastRegistrationWins) {
    EXPECT_TRUE(registry.definitions().empty());
    add("zeta", RiskTier::read);
    add("alpha", RiskTier::read);
    registry.registerTool(std::make_shared<ScriptedTool>("zeta", RiskTier::read, "second zeta"));
    const auto definitions = registry.definitions();
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(definitions[0].name, "alpha");
    EXPECT_EQ(definitions[1].name, "zeta");
    EXPECT_EQ(definitions[1].description, "second zeta");
    EXPECT_EQ(definitions[1].inputSchemaJSON, R"({"type":"object","properties":{}})");
}

TEST_F(ToolRegistryTest, RefusalsAreErrorsWithoutAudit) {
    add("wipe", RiskTier::irreversible);
    add("send", RiskTier::modifyExternal);

    const auto unknown = failure("nope");
    EXPECT_STREQ(unknown.what(), "Unknown tool: nope");
    EXPECT_EQ(failure("wipe", gestureAged(1s)).errorCase(), ToolErrorCase::tierThreeBlocked);
    EXPECT_STREQ(failure("wipe").what(), "'wipe' is tier 3 (irreversible) \u2014 not available in v1.");

    const struct {
        std::optional<UserGestureToken> gesture;
        const char* why;
    } stale[] = {
        {std::nullopt, "no gesture"},
        {gestureAged(30s), "exactly 30 s old"},
        {gestureAged(45s), "older"},
        {gestureAged(-6s), "dated 6 s ahead"},
        {gestureAged(-1h), "dated an hour ahead"},
    };
    for (const auto& c : stale) {
        const auto error = failure("send", c.gesture);
        EXPECT_EQ(error.errorCase(), ToolErrorCase::gestureRequired) << c.why;
        EXPECT_STREQ(error.what(), "'send' is tier \u22652 and requires an explicit user action.");
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(ToolRegistryTest, TierTwoRunsWithAFreshGestureAndIsAudited) {
    auto send = add("send", RiskTier::modifyExternal);
    const auto gesture = gestureAged(29s);
    const auto receipt = registry.executeWithReceipt("send", R"({"to":"x"})", gesture);
    EXPECT_EQ(receipt.output, "ran send");
    EXPECT_EQ(send->seenInput, R"({"to":"x"})");
    EXPECT_EQ(send->seenGesture, gesture);
    EXPECT_NO_THROW(registry.execute("send", "{}", gestureAged(-4s)));  // small clock skew is tolerated

    const auto rows = entries();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].event, "tool_exec");
    EXPECT_EQ(rows[0].detail, R"({"tier":2,"tool":"send"})");
    EXPECT_EQ(rows[0].ts, 1'700'003'600'000);
    EXPECT_FALSE(rows[0].model);
    EXPECT_TRUE(rows[0].dataCategories.empty());
    EXPECT_NE(rows[0].id, rows[1].id);

    send->effect = ToolMutationEffect::appKnowledgeSaved();
    registry.execute("send", "{}", gestureAged(1s));
    EXPECT_EQ(entries().back().event, "tool_commit");
    EXPECT_EQ(entries().back().detail, R"({"effect":"app_knowledge_saved","tier":2,"tool":"send"})");
}

TEST_F(ToolRegistryTest, LowerTiersRunWithoutGestureAndAuditOnlyCommittedEffects) {
    auto read = add("look", RiskTier::read);
    auto save = add("save", RiskTier::createInternal);
    EXPECT_EQ(registry.execute("look", "{}", std::nullopt), "ran look");
    EXPECT_EQ(registry.execute("save", "{}", gestureAged(2h)), "ran save");
    EXPECT_TRUE(save->seenGesture.has_value());  // passed on even when not needed
    EXPECT_TRUE(entries().empty());

    save->effect = ToolMutationEffect::memorySaved();
    const auto receipt = registry.executeWithReceipt("save", "{}", std::nullopt);
    EXPECT_EQ(receipt.committedEffect, ToolMutationEffect::memorySaved());
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].event, "tool_commit");
    EXPECT_EQ(rows[0].detail, R"({"effect":"memory_saved","tier":1,"tool":"save"})");

    read->failure = "query must be text";
    try {
        registry.execute("look", "{}", std::nullopt);
        FAIL();
    } catch (const ToolError& error) {
        EXPECT_STREQ(error.what(), "Bad tool input: query must be text");
    }
    save->failure = "no";
    EXPECT_THROW(registry.execute("save", "{}", std::nullopt), ToolError);
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(ToolRegistryTest, EveryCallIsOneSpanEndingWithItsOutcome) {
    add("look", RiskTier::read);
    registry.execute("look", "{}", std::nullopt);  // no task bound: no span
    EXPECT_TRUE(diagnostics->snapshot(std::nullopt, 50).empty());

    kit::DeveloperTaskTrace::id().withValue(std::string("task-9"), [&] {
        registry.execute("look", "{}", std::nullopt);
        EXPECT_THROW(registry.execute("missing", "{}", std::nullopt), ToolError);
        CancellationSource source;
        source.cancel();
        CancellationBinding cancelled(source.token());
        EXPECT_THROW(registry.execute("missing", "{}", std::nullopt), ToolError);
    });
    std::vector<std::string> ends;
    for (const auto& event : diagnostics->snapshot(std::nullopt, 50)) {
        const auto detail = event.detail().value_or("");
        EXPECT_NE(detail.find("operation=tool"), std::string::npos) << detail;
        if (detail.find("phase=end") == std::string::npos) continue;
        const auto outcome = detail.substr(detail.find("outcome="));
        ends.push_back(outcome.substr(0, outcome.find(' ')));
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"outcome=returned", "outcome=failed", "outcome=cancelled"}));
}

} // namespace
} // namespace vesk::agent
