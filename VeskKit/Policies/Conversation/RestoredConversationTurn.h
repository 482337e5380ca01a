#pragma once

#include "Base/Identifiers/UUID.h"
#include "VeskKit/Records/AcceptedAskRequestOutcome.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {

/// One conversation turn restored from a thread's stored messages: what the
/// developer support report reads of the turn pipeline's history, which
/// restores it (and extends this record) when it lands.
struct RestoredConversationTurn {
    std::string question;
    std::string answer;
    std::optional<std::string> error = std::nullopt;
    std::optional<AcceptedAskRequestOutcome> outcome = std::nullopt;
    std::optional<std::string> requestID = std::nullopt;
    std::optional<std::string> failureCode = std::nullopt;
    bool presentsQuestion = true;
    std::optional<std::string> persistedUserMessageID = std::nullopt;
    std::optional<std::string> persistedMessageID = std::nullopt;
    std::optional<UUID> backgroundTaskID = std::nullopt;
    std::vector<std::string> visualSpecs = {};

    bool operator==(const RestoredConversationTurn&) const = default;
};

} // namespace vesk::kit
