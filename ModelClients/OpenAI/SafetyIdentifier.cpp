#include "ModelClients/OpenAI/SafetyIdentifier.h"

#include "Base/Identifiers/UUID.h"
#include "Platform/Defaults/Defaults.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vesk::models {

SafetyIdentifier::SafetyIdentifier(std::shared_ptr<platform::Defaults> defaults) : defaults_(std::move(defaults)) {}

std::string SafetyIdentifier::value() {
    std::lock_guard lock(mutex_);
    if (cached_) return *cached_;
    std::optional<std::string> identifier = defaults_ ? defaults_->string(kDefaultsKey) : std::nullopt;
    if (!identifier) {
        std::string hex = UUID::random().uuidString();
        hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
        std::transform(hex.begin(), hex.end(), hex.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        identifier = "vesk_" + hex;
    }
    if (defaults_) {
        try {
            defaults_->set(kDefaultsKey, *identifier);
        } catch (const platform::DefaultsError&) {
            // Kept for this process; the next one makes its own.
        }
    }
    cached_ = identifier;
    return *identifier;
}

} // namespace vesk::models
