#pragma once

#include "Base/Concurrency/TaskLocal.h"

#include <optional>
#include <string>

namespace vesk::kit {

/// The user question that the current task's model calls are metered
/// against. The ask turn binds it around its work; absent outside a
/// question. Model requests built inside the binding take it as their
/// `billingQuestionID` unless they are given one.
struct BillingQuestionContext {
    static const TaskLocal<std::optional<std::string>>& id();
};

} // namespace vesk::kit
