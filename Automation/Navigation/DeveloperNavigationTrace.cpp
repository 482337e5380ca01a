#include "Automation/Navigation/DeveloperNavigationTrace.h"

#include "Automation/Navigation/ObservedNavigationPostcondition.h"
#include "Base/Json/Writer.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"

#include <nlohmann/json.hpp>

namespace vesk::automation {

namespace {

using Relation = DeveloperNavigationTrace::URLRelation;
using Outcome = kit::DeveloperTaskSpanOutcome;

} // namespace

perception::ComputerObservation DeveloperNavigationTrace::observeNavigation(
    const Observe& observe, const ActionRequest& request, bool explicitUserTask,
    const kit::DeveloperTaskTraceEnvironment& environment) {
    const auto span = kit::DeveloperTaskTrace::beginSpan(kit::DeveloperTaskSpanOperation::observation, std::nullopt,
                                                         std::nullopt, environment);
    auto observation = observe(request, explicitUserTask);
    if (span) span->finish(isTaskCancelled() ? Outcome::cancelled : Outcome::returned);
    return observation;
}

Relation DeveloperNavigationTrace::urlRelation(const std::optional<std::string>& expected,
                                               const perception::ComputerObservation& observed) {
    if (observed.privacyBlockedReason || !observed.metadata) return Relation::unavailable;
    const auto& privacy = observed.metadata->privacy;
    if (privacy.decision != perception::ComputerObservationPrivacyDecision::allowed || privacy.isIncognito ||
        !privacy.urlWasAvailable) {
        return Relation::unavailable;
    }
    if (!ObservedNavigationPostcondition::isWebDocumentURL(expected) ||
        !ObservedNavigationPostcondition::isWebDocumentURL(observed.url)) {
        return Relation::unavailable;
    }
    if (*expected == *observed.url) return Relation::exact;
    if (ObservedNavigationPostcondition::equivalentURL(observed.url, expected)) return Relation::equivalent;
    if (ObservedNavigationPostcondition::sameOriginURL(observed.url, expected)) return Relation::sameOriginChanged;
    return Relation::crossOrigin;
}

DeveloperNavigationTrace::Fields DeveloperNavigationTrace::navigationBoundary(
    const std::optional<std::string>& taskID, std::string_view phase, std::string_view reason,
    const std::optional<std::string>& expectedURL, const perception::ComputerObservation& observation,
    const Fields& binding, const kit::DeveloperTaskTraceEnvironment& environment) {
    Fields fields = binding;
    fields["phase"] = std::string(phase);
    fields["reason"] = std::string(reason);
    if (!binding.count("rule")) fields["rule"] = std::string(reason);
    fields["actual_app"] = observation.appBundleId.value_or("unavailable");
    fields["url_relation"] = std::string(toString(urlRelation(expectedURL, observation)));
    if (!taskID || !environment.timeline) return fields;

    std::optional<std::string> detail;
    try {
        detail = json::write(nlohmann::json(fields), json::WriteOptions::canonicalUnescapedSlashes());
    } catch (...) {
    }
    const std::optional<std::string> errorCode =
        reason == kAllowed || reason == kObservedTarget ? std::nullopt : std::optional<std::string>(reason);
    if (!environment.enabled || !environment.enabled()) return fields;
    environment.timeline->record(*taskID, kit::DeveloperTaskStage::action, "Computer-use navigation boundary",
                                 detail, errorCode);
    return fields;
}

} // namespace vesk::automation
