#include "ModelClients/Routing/ModelRouter.h"

#include "VeskKit/Policies/Classifiers/PublicProductLookupIntent.h"
#include "VeskKit/Policies/Classifiers/ScreenTextTaskIntent.h"
#include "VeskKit/Policies/Folding/LetterDigitFolding.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::models {

using kit::AskWorkBudget;
using kit::ModelTask;
using kit::RequestInteractionIntent;

namespace {

// Phrases of the folded utterance, English and Norwegian side by side.
constexpr std::array<std::string_view, 7> kSecurityPhrases{
    "security audit", "threat model", "formal proof", "prove correctness",
    "sikkerhetsrevisjon", "trusselmodell", "formelt bevis",
};
constexpr std::array<std::string_view, 8> kDeepAnalysisPhrases{
    "deep analysis", "think deeply", "think hard", "exhaustive",
    "dyp analyse", "tenk grundig", "tenk hardt", "grundig analyse",
};
constexpr std::array<std::string_view, 11> kHardDomainPhrases{
    "architecture", "distributed system", "concurrency", "race condition", "cryptograph", "mathematical proof",
    "arkitektur", "distribuert", "samtidighet", "kryptografi", "matematisk bevis",
};

template <std::size_t N>
bool occursIn(const std::string& text, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return text.find(phrase) != std::string::npos; });
}

ModelRouter::Classifiers withDefaults(ModelRouter::Classifiers classifiers) {
    auto defaults = ModelRouter::defaultClassifiers();
    if (!classifiers.requestInteraction) classifiers.requestInteraction = std::move(defaults.requestInteraction);
    if (!classifiers.requestsScreenInspection) {
        classifiers.requestsScreenInspection = std::move(defaults.requestsScreenInspection);
    }
    if (!classifiers.publicProductLookup) classifiers.publicProductLookup = std::move(defaults.publicProductLookup);
    return classifiers;
}

ModelRouter::Route routeFor(ModelRouter::Workload workload) {
    std::string reason = "classified_" + std::string(toString(workload));
    switch (workload) {
    case ModelRouter::Workload::economical:
        return {ModelRouter::haiku(), ModelReasoningEffort::low, workload, std::move(reason)};
    case ModelRouter::Workload::balanced:
        return {ModelRouter::sol(), ModelReasoningEffort::medium, workload, std::move(reason)};
    case ModelRouter::Workload::intensive:
        return {ModelRouter::sol(), ModelReasoningEffort::high, workload, std::move(reason)};
    }
    return {ModelRouter::haiku(), ModelReasoningEffort::low, workload, std::move(reason)};
}

} // namespace

std::string_view toString(ModelRouter::Workload workload) {
    switch (workload) {
    case ModelRouter::Workload::economical: return "economical";
    case ModelRouter::Workload::balanced: return "balanced";
    case ModelRouter::Workload::intensive: return "intensive";
    }
    return "economical";
}

ModelRouter::Classifiers ModelRouter::defaultClassifiers() {
    return Classifiers{
        .requestInteraction = [](std::string_view) { return RequestInteractionIntent::unspecified; },
        .requestsScreenInspection = [](std::string_view text) { return kit::ScreenTextTaskIntent::requestsInspection(text); },
        .publicProductLookup = [](std::string_view text) { return kit::PublicProductLookupIntent::matches(text); },
        .reasoningJob = {},
    };
}

const std::string& ModelRouter::haiku() {
    static const std::string value(kit::ModelPreferences::kAnthropicHaiku55);
    return value;
}
const std::string& ModelRouter::haiku45() {
    static const std::string value(kit::ModelPreferences::kAnthropicHaiku45);
    return value;
}
const std::string& ModelRouter::luna() {
    static const std::string value(kit::ModelPreferences::kOpenAILuna);
    return value;
}
const std::string& ModelRouter::terra() {
    static const std::string value(kit::ModelPreferences::kOpenAITerra);
    return value;
}
const std::string& ModelRouter::sol() {
    static const std::string value(kit::ModelPreferences::kOpenAISol);
    return value;
}
const std::string& ModelRouter::sonnet5() {
    static const std::string value(kit::ModelPreferences::kAnthropicSonnet5);
    return value;
}

ModelRouter::ModelRouter() : ModelRouter(Classifiers{}) {}

ModelRouter::ModelRouter(Classifiers classifiers, kit::DeveloperTaskTraceEnvironment trace)
    : fastModel(haiku()),
      mainModel(sol()),
      deepModel(sol()),
      classifiers_(withDefaults(std::move(classifiers))),
      trace_(std::move(trace)) {}

ModelRouter::Workload ModelRouter::workload(std::string_view utterance, ModelTask task,
                                            std::optional<AskWorkBudget::Profile> workProfile) const {
    switch (task) {
    case ModelTask::distillation:
    case ModelTask::proposal:
    case ModelTask::dailySummary:
    case ModelTask::profileImport:
    case ModelTask::knowledgeImport: return Workload::economical;
    case ModelTask::computerUse:
    case ModelTask::visionGuidance:
    case ModelTask::deepVoice: return Workload::balanced;
    case ModelTask::ask: break;
    }
    if (classifiers_.requestsScreenInspection(utterance) || classifiers_.publicProductLookup(utterance)) {
        return Workload::balanced;
    }
    const std::string text = kit::folding::foldedLetterDigitText(utterance);
    const RequestInteractionIntent interaction = classifiers_.requestInteraction(utterance);
    const bool readsSecurityPhrases =
        interaction == RequestInteractionIntent::delegated || interaction == RequestInteractionIntent::unspecified;
    if (readsSecurityPhrases && occursIn(text, kSecurityPhrases)) return Workload::intensive;
    const bool deepAnalysis = occursIn(text, kDeepAnalysisPhrases);
    if (deepAnalysis && occursIn(text, kHardDomainPhrases)) return Workload::intensive;
    const auto profile = workProfile ? *workProfile : kit::AskWorkIntent::profile(utterance, classifiers_.reasoningJob);
    if (profile == AskWorkBudget::Profile::extended) return Workload::balanced;
    return deepAnalysis ? Workload::balanced : Workload::economical;
}

ModelRouter::Route ModelRouter::route(std::string_view utterance, ModelTask task,
                                      std::optional<AskWorkBudget::Profile> workProfile,
                                      Workload minimumWorkload) const {
    const auto span = kit::DeveloperTaskTrace::beginSpan(kit::DeveloperTaskSpanOperation::routing, std::nullopt,
                                                         std::nullopt, trace_);
    const Workload classified = std::max(workload(utterance, task, workProfile), minimumWorkload);
    Route result = routeFor(classified);
    if (span) span->finish(kit::DeveloperTaskSpanOutcome::returned);
    return result;
}

std::optional<ModelRouter::Route> ModelRouter::recoveryRoute(const Route& failed) const {
    if (failed.model != haiku()) return std::nullopt;
    return Route{sol(), ModelReasoningEffort::medium, Workload::balanced, "bounded_task_recovery"};
}

bool ModelRouter::shouldEscalateComputerUse(int consecutiveFailures) const {
    if (consecutiveFailures < 2) return false;
    return route("", ModelTask::computerUse, std::nullopt, Workload::intensive).reasoningEffort ==
           ModelReasoningEffort::high;
}

std::string ModelRouter::computerUseEscalationModel() {
    return kit::ModelPreferences::escalationModel(kit::CloudModelProvider::openAI);
}

std::string ModelRouter::model(ModelLane lane) const {
    switch (lane) {
    case ModelLane::fast: return fastModel;
    case ModelLane::main: return mainModel;
    case ModelLane::deep: return deepModel;
    case ModelLane::local: return "on-device";
    }
    return fastModel;
}

std::string ModelRouter::model(ModelTask task) const { return kit::ModelPreferences::model(task); }

ModelLane ModelRouter::lane(std::string_view utterance) const {
    switch (workload(utterance, ModelTask::ask, std::nullopt)) {
    case Workload::economical: return ModelLane::fast;
    case Workload::balanced: return ModelLane::main;
    case Workload::intensive: return ModelLane::deep;
    }
    return ModelLane::fast;
}

} // namespace vesk::models
