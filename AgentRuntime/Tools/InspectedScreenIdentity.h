#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::agent {

/// The window that a screen-inspecting call looked at.
struct InspectedScreenIdentity {
    std::int32_t processIdentifier = 0;
    std::string bundleIdentifier;
    std::optional<std::string> windowTitle;
    std::optional<std::string> url;
    std::optional<std::string> windowIdentifier;

    bool operator==(const InspectedScreenIdentity&) const = default;
};

} // namespace vesk::agent
