#include "Base/Time/ManualClock.h"
#include "ModelClients/Routing/ModelRouter.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::models {
namespace {

using kit::AskWorkBudget;
using kit::ModelTask;
using kit::RequestInteractionIntent;
using Workload = ModelRouter::Workload;

ModelRouter routerClassifyingAs(RequestInteractionIntent intent) {
    ModelRouter::Classifiers classifiers;
    classifiers.requestInteraction = [intent](std::string_view) { return intent; };
    return ModelRouter(classifiers);
}

ModelRouter::Route askRoute(const ModelRouter& router, std::string_view utterance,
                            std::optional<AskWorkBudget::Profile> profile = std::nullopt) {
    return router.route(utterance, ModelTask::ask, profile, Workload::economical);
}

struct PhraseCase {
    std::string utterance;
    RequestInteractionIntent interaction;
    Workload expected;
};

class RouterPhrases : public testing::TestWithParam<PhraseCase> {};

TEST_P(RouterPhrases, WorkloadOfTheUtterance) {
    const auto& c = GetParam();
    EXPECT_EQ(askRoute(routerClassifyingAs(c.interaction), c.utterance).workload, c.expected) << c.utterance;
}

INSTANTIATE_TEST_SUITE_P(
    EnglishAndNorwegian, RouterPhrases,
    testing::Values(
        PhraseCase{"Can you do a deep analysis of this architecture?", RequestInteractionIntent::explanation,
                   Workload::intensive},
        PhraseCase{"Gjør en dyp analyse av arkitekturen", RequestInteractionIntent::delegated, Workload::intensive},
        PhraseCase{"Think\u2014deeply, please!", RequestInteractionIntent::explanation, Workload::balanced},
        PhraseCase{"Run a security audit of the login code", RequestInteractionIntent::delegated,
                   Workload::intensive},
        PhraseCase{"Explain what a security audit is", RequestInteractionIntent::explanation, Workload::economical},
        PhraseCase{"Lag en trusselmodell", RequestInteractionIntent::unspecified, Workload::intensive},
        PhraseCase{"How do cryptographic signatures work?", RequestInteractionIntent::explanation,
                   Workload::economical},
        PhraseCase{"Tenk grundig om dette", RequestInteractionIntent::explanation, Workload::balanced},
        PhraseCase{"Please analyze the codebase", RequestInteractionIntent::delegated, Workload::balanced},
        PhraseCase{"Is Claude available in Norway?", RequestInteractionIntent::explanation, Workload::balanced},
        PhraseCase{"Summarize this page", RequestInteractionIntent::explanation, Workload::balanced},
        PhraseCase{"What's the capital of France?", RequestInteractionIntent::explanation, Workload::economical}));

TEST(ModelRouter, RoutesByWorkload) {
    const ModelRouter router = routerClassifyingAs(RequestInteractionIntent::explanation);
    const auto intensive = askRoute(router, "Can you do a deep analysis of this architecture?");
    EXPECT_EQ(intensive, (ModelRouter::Route{"gpt-6.1-sol", ModelReasoningEffort::high, Workload::intensive,
                                             "classified_intensive"}));
    EXPECT_EQ(askRoute(router, "think deeply"),
              (ModelRouter::Route{"gpt-6.1-sol", ModelReasoningEffort::medium, Workload::balanced,
                                  "classified_balanced"}));
    EXPECT_EQ(askRoute(router, "hello"), (ModelRouter::Route{"claude-haiku-5-5", ModelReasoningEffort::low,
                                                             Workload::economical, "classified_economical"}));
}

TEST(ModelRouter, TasksProfilesAndMinimumWorkload) {
    const ModelRouter router;
    const auto distillation = router.route("think hard", ModelTask::distillation, std::nullopt, Workload::economical);
    EXPECT_EQ(distillation.workload, Workload::economical);
    EXPECT_EQ(distillation.model, "claude-haiku-5-5");
    EXPECT_EQ(distillation.reasoningEffort, ModelReasoningEffort::low);
    EXPECT_EQ(router.route("", ModelTask::computerUse, std::nullopt, Workload::economical).workload,
              Workload::balanced);
    const auto raised = router.route("", ModelTask::computerUse, std::nullopt, Workload::intensive);
    EXPECT_EQ(raised.workload, Workload::intensive);
    EXPECT_EQ(raised.reason, "classified_intensive");
    EXPECT_EQ(askRoute(router, "hello there", AskWorkBudget::Profile::extended).workload, Workload::balanced);
    // A given profile replaces the one the wording would choose.
    EXPECT_EQ(askRoute(router, "Please analyze the codebase", AskWorkBudget::Profile::ordinary).workload,
              Workload::economical);
}

TEST(ModelRouter, ReasoningJobTestIsConsulted) {
    ModelRouter::Classifiers classifiers;
    classifiers.reasoningJob = [](std::string_view) { return true; };
    EXPECT_EQ(askRoute(ModelRouter(classifiers), "hello").workload, Workload::balanced);
}

TEST(ModelRouter, RecoveryEscalationAndModels) {
    ModelRouter router;
    const auto cheap = askRoute(router, "hello");
    EXPECT_EQ(router.recoveryRoute(cheap), (ModelRouter::Route{"gpt-6.1-sol", ModelReasoningEffort::medium,
                                                               Workload::balanced, "bounded_task_recovery"}));
    EXPECT_EQ(router.recoveryRoute(askRoute(router, "think hard")), std::nullopt);
    EXPECT_FALSE(router.shouldEscalateComputerUse(1));
    EXPECT_TRUE(router.shouldEscalateComputerUse(2));
    EXPECT_EQ(ModelRouter::computerUseEscalationModel(), "gpt-6.1-sol");
    EXPECT_EQ(router.model(ModelLane::local), "on-device");
    EXPECT_EQ(router.model(ModelLane::fast), "claude-haiku-5-5");
    router.deepModel = "claude-sonnet-5";
    EXPECT_EQ(router.model(ModelLane::deep), "claude-sonnet-5");
    // Routes use the shared constants, not the instance's lane models.
    EXPECT_EQ(router.route("", ModelTask::computerUse, std::nullopt, Workload::intensive).model, "gpt-6.1-sol");
    EXPECT_EQ(router.model(ModelTask::distillation), "claude-haiku-5-5");
    EXPECT_EQ(router.lane("hello"), ModelLane::fast);
    EXPECT_EQ(router.lane("think hard"), ModelLane::main);
    EXPECT_EQ(ModelRouter::haiku45(), "claude-haiku-4-5-20251001");
    EXPECT_EQ(ModelRouter::sonnet5(), "claude-sonnet-5");
}

TEST(ModelRouter, EachRouteRecordsOneRoutingSpan) {
    auto diagnostics = std::make_shared<kit::DeveloperDiagnostics>(20, [] { return true; });
    const kit::DeveloperTaskTraceEnvironment trace{
        .enabled = [] { return true; },
        .diagnostics = diagnostics,
        .clock = std::make_shared<ManualClock>(),
    };
    const ModelRouter router(ModelRouter::Classifiers{}, trace);
    askRoute(router, "hello"); // no task bound: no span
    EXPECT_TRUE(diagnostics->snapshot(std::nullopt, 20).empty());
    kit::DeveloperTaskTrace::id().withValue(std::string("task-7"), [&] { askRoute(router, "hello"); });
    const auto events = diagnostics->snapshot(std::nullopt, 20);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].detail()->find("phase=start"), std::string::npos);
    EXPECT_NE(events[1].detail()->find("outcome=returned"), std::string::npos);
    EXPECT_NE(events[1].detail()->find("operation=routing"), std::string::npos);
}

} // namespace
} // namespace vesk::models
