#pragma once

#include "ModelClients/Vocabulary/ModelReasoningEffort.h"
#include "VeskKit/Policies/Ask/AskWorkIntent.h"
#include "VeskKit/Policies/Classifiers/RequestInteractionIntent.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"
#include "VeskKit/Services/Metering/ModelTask.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::models {

/// Decides which model answers a request and how hard it thinks. From the
/// utterance, the kind of task, the work profile and a minimum workload it
/// derives a workload and turns it into a route; it also gives the recovery
/// route after a failed cheap attempt, the computer-use escalation rule and
/// the models of lanes and tasks.
///
/// A value with no shared state, usable from any thread. Its only side
/// effect is one developer-trace span ("routing") per route.
class ModelRouter {
public:
    /// Ordered by demand: the larger of two is the more demanding.
    enum class Workload { economical = 0, balanced = 1, intensive = 2 };

    struct Route {
        std::string model;
        ModelReasoningEffort reasoningEffort = ModelReasoningEffort::low;
        Workload workload = Workload::economical;
        /// "classified_<workload>" or "bounded_task_recovery".
        std::string reason;

        bool operator==(const Route&) const = default;
    };

    /// The utterance classifiers the workload rules consult. They belong to
    /// the layers that own them; the composition root hands in the turn
    /// policies' interaction classifier and the background-request
    /// classifier's reasoning-job test. Missing ones take the defaults of
    /// `defaultClassifiers()`.
    struct Classifiers {
        kit::RequestInteractionClassifier requestInteraction;
        std::function<bool(std::string_view)> requestsScreenInspection;
        std::function<bool(std::string_view)> publicProductLookup;
        kit::AskWorkIntent::ReasoningJobTest reasoningJob;
    };

    /// Screen inspection and public product lookup from the kit's
    /// classifiers; no reasoning-job test; and, until the turn policies hand
    /// in theirs, an interaction classifier that establishes nothing
    /// (`unspecified`), so security phrases always count: a request is never
    /// routed to a weaker model than its wording may need.
    static Classifiers defaultClassifiers();

    /// The model identifiers of the model preferences that the router uses.
    static const std::string& haiku();   ///< "claude-haiku-5-5"
    static const std::string& haiku45(); ///< "claude-haiku-4-5-20251001"
    static const std::string& luna();    ///< "gpt-6-luna"
    static const std::string& terra();   ///< "gpt-5.6-terra"
    static const std::string& sol();     ///< "gpt-6.1-sol"
    static const std::string& sonnet5(); ///< "claude-sonnet-5"

    std::string fastModel;
    std::string mainModel;
    std::string deepModel;

    /// `fastModel` haiku, `mainModel` and `deepModel` sol, default
    /// classifiers, the shared developer trace.
    ModelRouter();
    explicit ModelRouter(Classifiers classifiers,
                         kit::DeveloperTaskTraceEnvironment trace = kit::DeveloperTaskTraceEnvironment::shared());

    /// The route for the utterance: the classified workload raised to
    /// `minimumWorkload`; economical -> haiku/low, balanced -> sol/medium,
    /// intensive -> sol/high (the shared constants, not this router's lane
    /// models), reason "classified_<workload>".
    Route route(std::string_view utterance, kit::ModelTask task,
                std::optional<kit::AskWorkBudget::Profile> workProfile, Workload minimumWorkload) const;

    /// After a failed haiku route: sol, medium, balanced,
    /// "bounded_task_recovery". Nothing for any other model.
    std::optional<Route> recoveryRoute(const Route& failed) const;

    /// From the second consecutive failed step on (the intensive computer-use
    /// route asks for high effort). Records one routing span when it routes.
    bool shouldEscalateComputerUse(int consecutiveFailures) const;

    /// The model of an escalated computer-use planner: "gpt-6.1-sol".
    static std::string computerUseEscalationModel();

    /// `fast`, `main` and `deep` give this router's models; `local` gives
    /// "on-device".
    std::string model(ModelLane lane) const;
    /// The model the preferences name for the task with no provider given.
    std::string model(kit::ModelTask task) const;
    /// The lane of an `ask` utterance without a work profile.
    ModelLane lane(std::string_view utterance) const;

    /// The workload rules alone (no span).
    Workload workload(std::string_view utterance, kit::ModelTask task,
                      std::optional<kit::AskWorkBudget::Profile> workProfile) const;

private:
    Classifiers classifiers_;
    kit::DeveloperTaskTraceEnvironment trace_;
};

std::string_view toString(ModelRouter::Workload workload);

} // namespace vesk::models
