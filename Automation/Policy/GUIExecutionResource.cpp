#include "Automation/Policy/GUIExecutionResource.h"

namespace vesk::automation {

bool GUIExecutionResource::acquire(const std::string& owner) {
    std::lock_guard guard(lock_);
    if (!owner_) {
        owner_ = owner;
        ++revision_;  // unsigned: wraps to 0
        return true;
    }
    return *owner_ == owner;
}

bool GUIExecutionResource::owns(const std::string& owner) const {
    std::lock_guard guard(lock_);
    return owner_ == owner;
}

bool GUIExecutionResource::owns(const std::string& owner, std::uint64_t permit) const {
    std::lock_guard guard(lock_);
    return owner_ == owner && revision_ == permit;
}

void GUIExecutionResource::release(const std::string& owner) {
    std::lock_guard guard(lock_);
    if (owner_ == owner) owner_.reset();
}

std::optional<std::uint64_t> GUIExecutionResource::permit(const std::string& owner) const {
    std::lock_guard guard(lock_);
    if (owner_ != owner) return std::nullopt;
    return revision_;
}

void GUIExecutionResource::renew(const std::string& owner) {
    std::lock_guard guard(lock_);
    if (owner_ == owner) ++revision_;
}

} // namespace vesk::automation
