#include "AgentRuntime/Ask/TurnSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk::agent {
namespace {

std::vector<models::ToolDefinition> definitions(const std::vector<std::string>& names) {
    std::vector<models::ToolDefinition> out;
    for (const auto& name : names) out.push_back({name, "", "{}"});
    return out;
}

const kit::NowSnapshot kSnapshot(Date(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt);

std::vector<std::string> names(const std::vector<models::ToolDefinition>& tools) {
    std::vector<std::string> out;
    for (const auto& tool : tools) out.push_back(tool.name);
    return out;
}

TEST(TurnSupport, PlanningToolsOfferGoalManagementFirstAndOnlyReadTools) {
    std::vector<std::string> registered{"search_web", "manage_task_goals", "click", "search_memory", "get_timeline"};
    for (int i = 0; i < 30; ++i) registered.push_back("inspect_files");
    std::optional<ToolSelectionArguments> seen;
    const ToolSelector selectAll = [&](const std::vector<models::ToolDefinition>& all,
                                       const ToolSelectionArguments& arguments) {
        seen.emplace(arguments);
        std::vector<models::ToolDefinition> reversed(all.rbegin(), all.rend());
        return reversed;
    };
    const kit::NowSnapshot& snapshot = kSnapshot;
    const auto planned = TurnSupport::planningTools(definitions(registered), "plan it", snapshot, selectAll);
    ASSERT_EQ(planned.size(), 24u);
    EXPECT_EQ(planned.front().name, "manage_task_goals");
    const auto plannedNames = names(planned);
    EXPECT_EQ(std::count(plannedNames.begin(), plannedNames.end(), "click"), 0);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->preparesComputerUse || seen->hasFoundFiles || seen->contextual);
    EXPECT_EQ(seen->personalFactEvidenceKind, std::nullopt);

    const auto withoutGoals =
        TurnSupport::planningTools(definitions({"search_web", "click", "get_timeline"}), "x", snapshot, selectAll);
    EXPECT_EQ(names(withoutGoals), (std::vector<std::string>{"get_timeline", "search_web"}));
}

TEST(TurnSupport, CompoundToolsUseEvidenceOnlyOfTheRequestedKind) {
    std::optional<ToolSelectionArguments> seen;
    const ToolSelector selectAll = [&](const std::vector<models::ToolDefinition>& all,
                                       const ToolSelectionArguments& arguments) {
        seen.emplace(arguments);
        return all;
    };
    const kit::NowSnapshot& snapshot = kSnapshot;
    const auto tools = TurnSupport::compoundTools(definitions({"click", "manage_task_goals", "search_web"}), "u",
                                                  snapshot, std::string("role"), std::string("project"), {"open_app"},
                                                  true, false, true, selectAll);
    EXPECT_EQ(names(tools), (std::vector<std::string>{"manage_task_goals", "click", "search_web"}));
    EXPECT_EQ(seen->personalFactEvidenceKind, std::nullopt);
    EXPECT_EQ(seen->discoveredToolNames, std::set<std::string>{"open_app"});
    EXPECT_TRUE(seen->preparesComputerUse && seen->contextual);

    TurnSupport::compoundTools({}, "u", snapshot, std::string("role"), std::string("role"), {}, false, false, false,
                               selectAll);
    EXPECT_EQ(seen->personalFactEvidenceKind, "role");
}

TEST(TurnSupport, MemorySearchIdentityRecognisesTheSameSearch) {
    const auto padded = TurnSupport::memorySearchIdentity(R"({"query":"  Trip-Planning to OSLO? ","limit":5})");
    const auto normal = TurnSupport::memorySearchIdentity(R"({"limit":5,"query":"trip planning to oslo","source":"memory"})");
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded, normal);
    EXPECT_EQ(*padded, R"({"limit":5,"query":"trip planning to oslo","source":"memory"})");
    EXPECT_NE(TurnSupport::memorySearchIdentity(R"({"query":"trip planning to oslo","source":"cards"})"), normal);
    EXPECT_EQ(TurnSupport::memorySearchIdentity(R"({"query":"?!"})"), std::nullopt);
    EXPECT_EQ(TurnSupport::normalizedMemorySearchQuery(R"({"query":7})"), std::nullopt);
    EXPECT_EQ(TurnSupport::normalizedMemorySearchQuery("not json"), std::nullopt);
    EXPECT_EQ(TurnSupport::normalizedMemorySearchQuery(R"({"query":"Møte i Ålesund"})"), "møte i ålesund");
}

TEST(TurnSupport, VisualPromise) {
    EXPECT_TRUE(TurnSupport::isOnlyVisualPromise("I'LL CREATE a chart for you."));
    EXPECT_TRUE(TurnSupport::isOnlyVisualPromise("Jeg   lager\nen tidslinje."));
    EXPECT_FALSE(TurnSupport::isOnlyVisualPromise("let me create " + std::string(290, 'x')));
    EXPECT_FALSE(TurnSupport::isOnlyVisualPromise("Here is the answer."));
    EXPECT_FALSE(TurnSupport::isOnlyVisualPromise("   "));
}

TEST(TurnSupport, WorkLimitPartialAnswer) {
    constexpr std::string_view kNote =
        "\n\nI reached Tavren’s work limit, so this is the useful result so far. Ask me to continue with the next part.";
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("Short one. And then", 0, GuidanceLanguage::english),
              "Short one. And then…" + std::string(kNote));
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("This first sentence is long enough. And then", 0,
                                                  GuidanceLanguage::english),
              "This first sentence is long enough." + std::string(kNote));
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("  Complete.  ", 2, GuidanceLanguage::english),
              "Complete." + std::string(kNote));
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("", 3, GuidanceLanguage::english),
              "I completed 3 work steps, but reached Tavren’s work limit before I could write the final answer. Ask me "
              "to continue with the next part.");
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("", 2, GuidanceLanguage::norwegian),
              "Jeg fullførte 2 arbeidssteg, men nådde Tavrens arbeidsgrense før jeg rakk å skrive ferdig svaret. Be "
              "meg fortsette med neste del.");
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer(" \n", 0, GuidanceLanguage::english), std::nullopt);
}

} // namespace
} // namespace vesk::agent

namespace vesk::agent {
namespace {

TEST(TurnSupport, ReceiptDiagnosticNamesEachFlagInOrderWithoutContent) {
    ToolExecutionReceipt empty("secret output text");
    EXPECT_EQ(TurnSupport::taskReceiptDiagnostic(empty),
              "goal_state=unavailable mutation_committed=false playback_verified=false screen_read=false "
              "controller_started=false approval_pending=false");

    ToolExecutionReceipt full("secret output text");
    full.taskGoalState = CompoundTaskRunState::notStarted;
    full.committedEffect = ToolMutationEffect::memorySaved();
    full.playbackVerified = true;
    full.didInspectCurrentScreen = true;
    full.computerUseSessionID = "session";
    full.pendingActionID = "action";
    EXPECT_EQ(TurnSupport::taskReceiptDiagnostic(full),
              "goal_state=notStarted mutation_committed=true playback_verified=true screen_read=true "
              "controller_started=true approval_pending=true");

    full.taskGoalState = CompoundTaskRunState::uncertain;
    full.playbackVerified = false;
    EXPECT_EQ(TurnSupport::taskReceiptDiagnostic(full),
              "goal_state=uncertain mutation_committed=true playback_verified=false screen_read=true "
              "controller_started=true approval_pending=true");
}

} // namespace
} // namespace vesk::agent
