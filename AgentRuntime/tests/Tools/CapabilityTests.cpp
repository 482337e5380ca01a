// Capability manifests, their resolution against a round's context, the
// default manifest of a tool, and the registry's definitions for a context.

#include "AgentRuntime/Tools/Capability.h"
#include "AgentRuntime/Tools/ToolRegistry.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk::agent {
namespace {

using Kind = CapabilityManifest::OutputKind;
using Reason = CapabilityManifest::RejectionReason;
constexpr auto kUnlimited = std::numeric_limits<std::int64_t>::max();

CapabilityManifest manifest(std::string id, std::set<Kind> kinds = {Kind::text}, RiskTier tier = RiskTier::read,
                            bool screen = false, bool cloud = false, std::int64_t cost = 0, std::int64_t priority = 0,
                            std::int64_t latency = 80) {
    return {id, {id}, std::move(kinds), screen, cloud, latency, cost, tier, priority};
}

CapabilityContext context(TaskExecutionIntent intent = TaskExecutionIntent::answer, bool screen = true,
                          bool privacy = true, bool cloud = true, RiskTier maximum = RiskTier::modifyExternal,
                          std::int64_t cost = kUnlimited) {
    return {"what is on my calendar", screen, privacy, cloud, maximum, cost, intent};
}

/// A tool with a given name, tier and declared effect.
class NamedTool final : public AgentTool {
public:
    NamedTool(std::string name, RiskTier tier, std::optional<ToolMutationEffect> effect = std::nullopt)
        : name_(std::move(name)), tier_(tier), effect_(std::move(effect)) {}
    const std::string& name() const override { return name_; }
    const std::string& description() const override { return name_; }
    const std::string& inputSchemaJSON() const override { return schema_; }
    RiskTier tier() const override { return tier_; }
    std::optional<ToolMutationEffect> declaredMutationEffect() const override { return effect_; }
    std::string execute(std::string_view, const std::optional<UserGestureToken>&) const override { return ""; }

private:
    std::string name_;
    std::string schema_ = "{}";
    RiskTier tier_;
    std::optional<ToolMutationEffect> effect_;
};

TEST(Capability, ChecksRunInOrderAndTheFirstFailureDecides) {
    using I = TaskExecutionIntent;
    struct Case {
        const char* label;
        CapabilityManifest manifest;
        CapabilityContext context;
        std::optional<Reason> expected;
    };
    const std::vector<Case> cases{
        {"screen and cloud missing", manifest("m", {Kind::text}, RiskTier::read, true, true),
         context(I::action, false, false, false), Reason::screenRequired},
        {"privacy before cloud", manifest("m", {Kind::text}, RiskTier::read, true, true),
         context(I::action, true, false, false), Reason::privacyBlocked},
        {"cloud", manifest("m", {Kind::text}, RiskTier::read, false, true), context(I::action, true, true, false),
         Reason::cloudRequired},
        {"risk above the round", manifest("m", {Kind::text}, RiskTier::modifyExternal),
         context(I::answer, true, true, true, RiskTier::createInternal), Reason::riskNotAllowed},
        {"equal tier passes", manifest("m", {Kind::text}, RiskTier::createInternal),
         context(I::action, true, true, true, RiskTier::createInternal), std::nullopt},
        {"cost", manifest("m", {Kind::text}, RiskTier::read, false, false, 3),
         context(I::answer, true, true, true, RiskTier::read, 2), Reason::costLimited},
        {"equal cost passes", manifest("m", {Kind::text}, RiskTier::read, false, false, 2),
         context(I::answer, true, true, true, RiskTier::read, 2), std::nullopt},
        {"negative budget is 0", manifest("m", {Kind::text}, RiskTier::read, false, false, 1),
         context(I::answer, true, true, true, RiskTier::read, -3), Reason::costLimited},
        {"answer: read text and visual", manifest("m", {Kind::text, Kind::visual}), context(I::answer), std::nullopt},
        {"answer: read with action", manifest("m", {Kind::text, Kind::action}), context(I::answer),
         Reason::effectNotRequested},
        {"answer: createInternal text", manifest("m", {Kind::text}, RiskTier::createInternal), context(I::answer),
         Reason::effectNotRequested},
        {"background: createInternal text", manifest("m", {Kind::text}, RiskTier::createInternal),
         context(I::background), std::nullopt},
        {"discovery: read with action", manifest("m", {Kind::action}), context(I::discovery), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.manifest.rejectionReason(c.context), c.expected) << c.label;

    const auto clamped = manifest("m", {}, RiskTier::read, false, false, -1, 0, -5);
    EXPECT_EQ(clamped.estimatedCostUnits, 0);
    EXPECT_EQ(clamped.estimatedLatencyMilliseconds, 0);
}

TEST(Capability, ResolutionOrdersEligibleAndKeepsTheLastReasonPerId) {
    EXPECT_EQ(CapabilityResolver::resolve({}, context()), CapabilitySelection{});

    const auto selection = CapabilityResolver::resolve(
        {manifest("b", {Kind::text}, RiskTier::read, false, false, 0, 0, 80),
         manifest("a", {Kind::text}, RiskTier::read, false, false, 0, 10, 180),
         manifest("z", {Kind::text}, RiskTier::read, false, false, 0, 10, 80),
         manifest("a2", {Kind::text}, RiskTier::read, false, false, 0, 0, 80),
         manifest("dup", {Kind::text}, RiskTier::read, false, false, 5),
         manifest("dup", {Kind::text}, RiskTier::read, false, true),
         manifest("twice", {Kind::text}, RiskTier::read, false, false, 5),
         manifest("twice")},
        context(TaskExecutionIntent::answer, true, true, false, RiskTier::read, 1));
    std::vector<std::string> order;
    for (const auto& m : selection.eligible) order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "a2", "b", "twice"}));
    EXPECT_EQ(selection.rejected,
              (std::map<std::string, Reason>{{"dup", Reason::cloudRequired}, {"twice", Reason::costLimited}}));
}

TEST(Capability, DefaultManifestsFollowNameTierAndEffect) {
    struct Case {
        NamedTool tool;
        CapabilityManifest expected;
    };
    const std::vector<Case> cases{
        {NamedTool("find_files", RiskTier::createInternal),
         {"find_files", {"find_files"}, {Kind::text}, false, false, 2000, 0, RiskTier::read, 0}},
        {NamedTool("open_found_file", RiskTier::read),
         {"open_found_file", {"open_found_file"}, {Kind::action}, false, false, 100, 0, RiskTier::read, 0}},
        {NamedTool("start_screen_guidance", RiskTier::read),
         {"start_screen_guidance", {"start_screen_guidance"}, {Kind::guidance}, true, false, 80, 2, RiskTier::read, 0}},
        {NamedTool("render_visual", RiskTier::read),
         {"render_visual", {"render_visual"}, {Kind::visual}, false, true, 180, 0, RiskTier::read, 10}},
        {NamedTool("get_weather", RiskTier::read),
         {"get_weather", {"get_weather"}, {Kind::visual}, false, false, 180, 0, RiskTier::read, 10}},
        {NamedTool("save_memory", RiskTier::createInternal),
         {"save_memory", {"save_memory"}, {Kind::action}, false, false, 80, 0, RiskTier::createInternal, 0}},
        {NamedTool("request_mac_action", RiskTier::read),
         {"request_mac_action", {"request_mac_action"}, {Kind::action}, false, false, 80, 0, RiskTier::read, 0}},
        {NamedTool("reader", RiskTier::read, ToolMutationEffect::memorySaved()),
         {"reader", {"reader"}, {Kind::action}, false, false, 80, 0, RiskTier::read, 0}},
        {NamedTool("inspect_current_screen", RiskTier::read),
         {"inspect_current_screen", {"inspect_current_screen"}, {Kind::text}, false, false, 80, 0, RiskTier::read, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(CapabilityManifest::of(c.tool), c.expected) << c.tool.name();
}

TEST(Capability, RegistryOffersOnlyTheEligibleToolsByName) {
    ToolRegistry registry([](const kit::AuditLogEntry&) {});
    for (auto tool : {std::make_shared<NamedTool>("search_memory", RiskTier::read),
                      std::make_shared<NamedTool>("save_memory", RiskTier::createInternal),
                      std::make_shared<NamedTool>("render_visual", RiskTier::read),
                      std::make_shared<NamedTool>("get_weather", RiskTier::read)}) {
        registry.registerTool(tool);
    }
    const auto names = [](const std::vector<models::ToolDefinition>& definitions) {
        std::vector<std::string> out;
        for (const auto& d : definitions) out.push_back(d.name);
        return out;
    };
    const auto offline = context(TaskExecutionIntent::answer, true, true, false);
    EXPECT_EQ(names(registry.definitions(offline)), (std::vector<std::string>{"get_weather", "search_memory"}));
    const auto selection = registry.capabilitySelection(offline);
    EXPECT_EQ(selection.eligible.front().id, "get_weather");
    EXPECT_EQ(selection.rejected, (std::map<std::string, Reason>{{"render_visual", Reason::cloudRequired},
                                                                 {"save_memory", Reason::effectNotRequested}}));
    EXPECT_EQ(names(registry.definitions(context(TaskExecutionIntent::action))),
              (std::vector<std::string>{"get_weather", "render_visual", "save_memory", "search_memory"}));
    EXPECT_EQ(names(registry.definitions(context(TaskExecutionIntent::answer, true, true, true, RiskTier::read, 0))),
              (std::vector<std::string>{"get_weather", "render_visual", "search_memory"}));
    EXPECT_TRUE(ToolRegistry([](const kit::AuditLogEntry&) {}).definitions(context()).empty());
}

} // namespace
} // namespace vesk::agent
