#include "Platform/Defaults/FakeDefaults.h"

namespace vesk::platform {

void FakeDefaults::set(std::string_view key, const nlohmann::json& value) {
    if (value.is_null()) {
        remove(key);
        return;
    }
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = value;
    changes_.push_back(Change{std::string(key), value});
    if (failWrites_) {
        throw DefaultsError(DefaultsError::Case::writeFailed, "Writing the defaults failed (scripted).");
    }
}

void FakeDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto found = values_.find(key); found != values_.end()) {
        values_.erase(found);
    }
    changes_.push_back(Change{std::string(key), std::nullopt});
    if (failWrites_) {
        throw DefaultsError(DefaultsError::Case::writeFailed, "Writing the defaults failed (scripted).");
    }
}

std::vector<FakeDefaults::Change> FakeDefaults::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

std::map<std::string, nlohmann::json, std::less<>> FakeDefaults::stored() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void FakeDefaults::setFailWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
}

std::optional<nlohmann::json> FakeDefaults::storedObject(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto found = values_.find(key); found != values_.end()) {
        return found->second;
    }
    return std::nullopt;
}

} // namespace vesk::platform
