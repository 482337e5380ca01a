#include "VeskKit/Policies/TaskAuthority/TaskSupervisorLease.h"

#include <utility>

namespace vesk::kit {

TaskSupervisorPresentation& TaskSupervisorPresentation::shared() {
    // Never destroyed, so a turn ending during process exit still finds it.
    static auto* instance = new TaskSupervisorPresentation();
    return *instance;
}

UUID TaskSupervisorPresentation::acquire(std::string_view requestID) {
    // The token is made under the lock, so acquisitions of one request are
    // ordered and the later one wins.
    return owners_.withLock([&](auto& owners) {
        const UUID token = UUID::random();
        owners.insert_or_assign(std::string(requestID), token);
        return token;
    });
}

void TaskSupervisorPresentation::release(std::string_view requestID, const UUID& token) {
    owners_.withLock([&](auto& owners) {
        const auto found = owners.find(std::string(requestID));
        if (found != owners.end() && found->second == token) owners.erase(found);
    });
}

bool TaskSupervisorPresentation::owns(const std::optional<std::string_view>& requestID) const {
    if (!requestID) return false;
    return owners_.read([&](const auto& owners) { return owners.contains(std::string(*requestID)); });
}

TaskSupervisorLease::TaskSupervisorLease(std::string requestID, TaskSupervisorPresentation& presentation)
    : presentation_(presentation), requestID_(std::move(requestID)), token_(presentation_.acquire(requestID_)) {}

TaskSupervisorLease::~TaskSupervisorLease() { presentation_.release(requestID_, token_); }

} // namespace vesk::kit
