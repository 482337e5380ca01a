#include "TaskRuntime/Background/BackgroundRunBudget.h"

#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::tasks {

BackgroundRunBudget BackgroundRunBudget::make(const UUID& parentRunID, std::string billingQuestionID, Date deadline,
                                              std::int64_t maximumModelHops) {
    BackgroundRunBudget budget;
    budget.parentRunID = parentRunID;
    budget.billingQuestionID = std::move(billingQuestionID);
    budget.deadline = deadline;
    budget.maximumModelHops = maximumModelHops;
    return budget;
}

void to_json(nlohmann::json& j, const BackgroundRunBudget& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundRunBudget& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const BackgroundBudgetUsage& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundBudgetUsage& value) { json::decodeFields(j, value); }

} // namespace vesk::tasks
