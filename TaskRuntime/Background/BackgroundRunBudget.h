#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// What a background job's current runs may spend, carved out of the
/// allowance of the run that started it: a deadline, a number of model
/// dispatches, and optional web and app-knowledge limits. Kept in the job's
/// `parentRunBudget`; the rules that fill and spend it are in
/// BackgroundBudgetRules.h. The record enforces nothing.
///
/// JSON: the first four keys required, the rest left out when absent;
/// `deadline` as seconds since 2001.
struct BackgroundRunBudget {
    /// The run whose allowance the budget was carved from.
    UUID parentRunID;
    /// The usage-metering question model calls and web use are billed to.
    std::string billingQuestionID;
    /// No model dispatch is charged at or after it.
    Date deadline;
    /// The most model dispatches charged to the budget.
    std::int64_t maximumModelHops = 0;
    std::optional<std::int64_t> searches;
    std::optional<std::int64_t> pages;
    /// Page characters, summed over all page reads.
    std::optional<std::int64_t> pageCharacters;
    std::optional<std::int64_t> knowledgeLookups;
    std::optional<std::int64_t> knowledgeBytes;
    /// The deadline is set afresh when the job is scheduled to run.
    std::optional<bool> activatesOnExecution;
    /// The span such a fresh deadline grants, at most 300 seconds.
    std::optional<double> activeSeconds;

    /// A budget with the four given values and every limit absent.
    static BackgroundRunBudget make(const UUID& parentRunID, std::string billingQuestionID, Date deadline,
                                    std::int64_t maximumModelHops);

    bool operator==(const BackgroundRunBudget&) const = default;
    static constexpr auto fields();
};

/// A budget the job held before its current one, with what was spent
/// under it. Fixed once made.
struct BackgroundBudgetUsage {
    BackgroundRunBudget budget;
    /// The job's `parentModelDispatchCount` when the budget was closed.
    std::optional<std::int64_t> modelDispatches;
    /// The job's `parentReadBudgetReserved` when the budget was closed.
    std::optional<bool> readSliceReserved;

    bool operator==(const BackgroundBudgetUsage&) const = default;
    static constexpr auto fields();
};

constexpr auto BackgroundRunBudget::fields() {
    using R = BackgroundRunBudget;
    return json::fieldList(
        json::field("parentRunID", &R::parentRunID), json::field("billingQuestionID", &R::billingQuestionID),
        json::field("deadline", &R::deadline, json::ReferenceSecondsCoder{}),
        json::field("maximumModelHops", &R::maximumModelHops), json::field("searches", &R::searches),
        json::field("pages", &R::pages), json::field("pageCharacters", &R::pageCharacters),
        json::field("knowledgeLookups", &R::knowledgeLookups), json::field("knowledgeBytes", &R::knowledgeBytes),
        json::field("activatesOnExecution", &R::activatesOnExecution),
        json::field("activeSeconds", &R::activeSeconds));
}

constexpr auto BackgroundBudgetUsage::fields() {
    using R = BackgroundBudgetUsage;
    return json::fieldList(json::field("budget", &R::budget), json::field("modelDispatches", &R::modelDispatches),
                           json::field("readSliceReserved", &R::readSliceReserved));
}

void to_json(nlohmann::json& j, const BackgroundRunBudget& value);
void from_json(const nlohmann::json& j, BackgroundRunBudget& value);
void to_json(nlohmann::json& j, const BackgroundBudgetUsage& value);
void from_json(const nlohmann::json& j, BackgroundBudgetUsage& value);

} // namespace vesk::tasks
