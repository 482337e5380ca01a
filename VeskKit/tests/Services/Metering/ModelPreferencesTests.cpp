#include "VeskKit/Services/Metering/ModelPreferences.h"

#include "Platform/Defaults/FakeDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using P = ModelPreferences;
using Provider = CloudModelProvider;

TEST(ModelPreferences, ModelForEachTask) {
    struct Case {
        ModelTask task;
        std::string noProvider;
        std::string openAI;
        std::string anthropic;
    };
    const Case cases[] = {
        {ModelTask::ask, "claude-haiku-5-5", "gpt-6.1-sol", "claude-haiku-5-5"},
        {ModelTask::computerUse, "gpt-6.1-sol", "gpt-6.1-sol", "claude-haiku-5-5"},
        {ModelTask::visionGuidance, "gpt-6.1-sol", "gpt-6.1-sol", "claude-haiku-5-5"},
        {ModelTask::deepVoice, "gpt-6.1-sol", "gpt-6.1-sol", "claude-haiku-5-5"},
        {ModelTask::distillation, "claude-haiku-5-5", "claude-haiku-5-5", "claude-haiku-5-5"},
        {ModelTask::proposal, "claude-haiku-5-5", "claude-haiku-5-5", "claude-haiku-5-5"},
        {ModelTask::dailySummary, "claude-haiku-5-5", "claude-haiku-5-5", "claude-haiku-5-5"},
        {ModelTask::profileImport, "claude-haiku-5-5", "claude-haiku-5-5", "claude-haiku-5-5"},
        {ModelTask::knowledgeImport, "claude-haiku-5-5", "claude-haiku-5-5", "claude-haiku-5-5"},
    };
    platform::FakeDefaults defaults;
    for (const auto& c : cases) {
        const auto name = std::string(toString(c.task));
        EXPECT_EQ(P::model(c.task), c.noProvider) << name;
        EXPECT_EQ(P::model(c.task, Provider::openAI), c.openAI) << name;
        EXPECT_EQ(P::model(c.task, Provider::anthropic), c.anthropic) << name;
        EXPECT_EQ(P::defaultModel(c.task, Provider::openAI), c.openAI) << name;
        EXPECT_EQ(P::defaultModel(c.task, Provider::anthropic), c.anthropic) << name;
        // Whatever is chosen is in the catalogue.
        EXPECT_TRUE(P::provider(c.noProvider).has_value()) << name;
        EXPECT_EQ(P::models(c.task, Provider::openAI).front().id,
                  usesCheapCloudDefault(c.task) ? "claude-haiku-5-5" : "gpt-6.1-sol")
            << name;
    }

    // Storing a choice changes nothing, and no store is written.
    P::setSelectedProvider(Provider::anthropic, defaults);
    P::setModel("claude-sonnet-5", ModelTask::computerUse, Provider::openAI, defaults);
    EXPECT_EQ(P::selectedProvider(defaults), Provider::openAI);
    for (const auto& c : cases) {
        EXPECT_EQ(P::model(c.task, std::nullopt, defaults), c.noProvider);
    }
    EXPECT_TRUE(defaults.changes().empty());
    EXPECT_EQ(P::escalationModel(Provider::anthropic), "gpt-6.1-sol");
}

TEST(ModelPreferences, RetiredIdentifiersAndProviders) {
    EXPECT_EQ(P::activeModelID("gpt-6-luna"), "claude-haiku-5-5");
    EXPECT_EQ(P::provider(P::activeModelID("gpt-6-luna")), Provider::anthropic);
    EXPECT_EQ(P::activeModelID("gpt-6-sol"), "gpt-6.1-sol");
    EXPECT_EQ(P::activeModelID("gpt-5.6-luna"), "gpt-5.6-luna");
    EXPECT_EQ(P::provider("gpt-5.6-luna"), Provider::openAI);
    EXPECT_EQ(P::provider("claude-sonnet-5"), Provider::anthropic);
    EXPECT_EQ(P::provider("gpt-6-sol"), Provider::openAI);
    EXPECT_EQ(P::provider("GPT-6.1-SOL"), std::nullopt);
    EXPECT_EQ(P::provider("llama"), std::nullopt);
}

TEST(ModelPreferences, TemperatureSupport) {
    const std::pair<const char*, bool> cases[] = {
        {"claude-haiku-4-5-20251001", true}, {"gpt-5.6-luna", true},     {"gpt-5.6-terra", true},
        {"gpt-5.6-sol", true},               {"claude-sonnet-5", false}, {"gpt-6-luna", false},
        {"gpt-6-sol", false},                {"claude-haiku-5-5", false}, {"gpt-6.1-sol", false},
        {"some-new-model", true},
    };
    for (const auto& [id, supported] : cases) {
        EXPECT_EQ(P::supportsTemperature(id), supported) << id;
    }
}

TEST(ModelCatalog, OptionsAndPrices) {
    const auto retired = P::option("gpt-6-sol");
    ASSERT_TRUE(retired);
    EXPECT_EQ(retired->title, "GPT-6 Sol");
    EXPECT_EQ(retired->detail, "Historical model");
    EXPECT_EQ(P::option("gpt-6-sol", Provider::openAI), retired);
    EXPECT_EQ(P::option("gpt-6-sol", Provider::anthropic), std::nullopt);
    EXPECT_EQ(P::option("nothing"), std::nullopt);

    const auto sonnet = P::option("claude-sonnet-5", Provider::anthropic);
    ASSERT_TRUE(sonnet);
    EXPECT_EQ(*sonnet, (CloudModelOption{"claude-sonnet-5", "Claude Sonnet 5", "Higher quality for difficult work",
                                         3.0, 15.0, false}));

    std::vector<std::string> openAI;
    for (const auto& option : P::allOpenAIModels()) openAI.push_back(option.id);
    EXPECT_EQ(openAI, (std::vector<std::string>{"gpt-6.1-sol", "gpt-6-luna", "gpt-6-sol", "gpt-5.6-luna",
                                                "gpt-5.6-terra", "gpt-5.6-sol"}));
    std::vector<std::string> anthropic;
    for (const auto& option : P::allAnthropicModels()) anthropic.push_back(option.id);
    EXPECT_EQ(anthropic,
              (std::vector<std::string>{"claude-haiku-5-5", "claude-haiku-4-5-20251001", "claude-sonnet-5"}));
    EXPECT_EQ(P::models(Provider::anthropic).size(), 1u);
    EXPECT_EQ(P::defaultModel(Provider::anthropic), "claude-haiku-5-5");
}

TEST(ModelTask, IdentifiersTitlesAndLanes) {
    EXPECT_EQ(modelTaskFromString("daily-summary"), ModelTask::dailySummary);
    EXPECT_EQ(modelTaskFromString("dailySummary"), std::nullopt);
    EXPECT_EQ(title(ModelTask::ask), "Questions and chat");
    EXPECT_EQ(detail(ModelTask::knowledgeImport), "Understands imported files");
    EXPECT_EQ(title(Provider::anthropic), "Claude");
    EXPECT_EQ(toString(Provider::openAI), "openai");

    std::vector<ModelTask> cheap;
    for (ModelTask task : kAllModelTasks) {
        if (usesCheapCloudDefault(task)) cheap.push_back(task);
    }
    EXPECT_EQ(cheap, (std::vector<ModelTask>{ModelTask::distillation, ModelTask::proposal, ModelTask::dailySummary,
                                             ModelTask::profileImport, ModelTask::knowledgeImport}));

    const std::pair<UsageLane, ModelTask> lanes[] = {
        {UsageLane::ask, ModelTask::ask},
        {UsageLane::turnRouting, ModelTask::ask},
        {UsageLane::evidenceSelection, ModelTask::ask},
        {UsageLane::sourceReview, ModelTask::ask},
        {UsageLane::benchmark, ModelTask::ask},
        {UsageLane::unknown, ModelTask::ask},
        {UsageLane::computerUse, ModelTask::computerUse},
        {UsageLane::visionGuidance, ModelTask::visionGuidance},
        {UsageLane::deepVoice, ModelTask::deepVoice},
        {UsageLane::realtimeVoice, ModelTask::deepVoice},
        {UsageLane::distillation, ModelTask::distillation},
        {UsageLane::proposal, ModelTask::proposal},
        {UsageLane::dailySummary, ModelTask::dailySummary},
        {UsageLane::profileImport, ModelTask::profileImport},
        {UsageLane::knowledgeImport, ModelTask::knowledgeImport},
    };
    for (const auto& [lane, task] : lanes) {
        EXPECT_EQ(modelTask(lane), task) << toString(lane);
    }
}

} // namespace
} // namespace vesk::kit
