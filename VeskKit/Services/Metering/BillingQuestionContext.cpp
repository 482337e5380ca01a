#include "VeskKit/Services/Metering/BillingQuestionContext.h"

namespace vesk::kit {

const TaskLocal<std::optional<std::string>>& BillingQuestionContext::id() {
    static const TaskLocal<std::optional<std::string>> local;
    return local;
}

} // namespace vesk::kit
