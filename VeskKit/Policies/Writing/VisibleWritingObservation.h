#pragma once

#include "Base/Time/Date.h"
#include "VeskKit/Policies/Writing/WritingSurface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {

/// One message the user sent that is visible in the window. The constructor
/// stores `recipients` sorted ascending and keeps duplicates.
struct VisibleOutgoingWriting {
    /// The message identifier.
    std::string id;
    std::string body;
    std::optional<std::string> account;
    /// Normalised, ascending.
    std::vector<std::string> recipients;
    std::optional<std::string> subject;
    bool directionVerified = false;
    std::optional<Date> sentAt;

    VisibleOutgoingWriting() = default;
    VisibleOutgoingWriting(std::string id, std::string body, std::optional<std::string> account,
                           std::vector<std::string> recipients, std::optional<std::string> subject,
                           bool directionVerified, std::optional<Date> sentAt);

    /// Memberwise; texts compare as the same Unicode text.
    bool operator==(const VisibleOutgoingWriting& other) const;
};

/// What one read of a writing window found: the surface, the sent messages in
/// the order the parser found them, the window server's count of hardware
/// key-down events at the read, and whether the observation may feed
/// learning of the user's writing.
struct VisibleWritingObservation {
    WritingSurface surface;
    std::vector<VisibleOutgoingWriting> outgoing;
    std::uint32_t hardwareKeyCount = 0;
    bool learningSupported = false;

    bool operator==(const VisibleWritingObservation&) const = default;
};

} // namespace vesk::kit
