#pragma once

#include "Platform/Defaults/Defaults.h"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

namespace vesk::platform {

/// In-memory defaults for tests. Records every change in order; `failWrites`
/// makes `set` and `remove` throw DefaultsError "write_failed" after keeping
/// the change in memory, as the Linux store does when its disk write fails.
class FakeDefaults final : public Defaults {
public:
    struct Change {
        std::string key;
        std::optional<nlohmann::json> value; // nothing for a removal
        bool operator==(const Change&) const = default;
    };

    void set(std::string_view key, const nlohmann::json& value) override;
    void remove(std::string_view key) override;

    /// Every change so far, oldest first.
    std::vector<Change> changes() const;
    /// The stored values (registered defaults excluded).
    std::map<std::string, nlohmann::json, std::less<>> stored() const;
    void setFailWrites(bool fail);

protected:
    std::optional<nlohmann::json> storedObject(std::string_view key) const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json, std::less<>> values_;
    std::vector<Change> changes_;
    bool failWrites_ = false;
};

} // namespace vesk::platform
