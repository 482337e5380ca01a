#pragma once

#include "Base/Json/Value.h"

#include <array>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// The fate of an accepted user request, or of one owner's share of it. Its
/// identity, hash and JSON form are the raw string.
enum class AcceptedAskRequestOutcome {
    pending,   ///< "pending": accepted, not yet settled
    done,      ///< "done": finished successfully
    failed,    ///< "failed": ended without success
    cancelled, ///< "cancelled": stopped by the user or by the system
};

inline constexpr std::array kAllAcceptedAskRequestOutcomes{
    AcceptedAskRequestOutcome::pending, AcceptedAskRequestOutcome::done, AcceptedAskRequestOutcome::failed,
    AcceptedAskRequestOutcome::cancelled};

std::string_view toString(AcceptedAskRequestOutcome outcome);
/// The outcome whose raw value is exactly `raw`; nothing otherwise.
std::optional<AcceptedAskRequestOutcome> acceptedAskRequestOutcomeFromString(std::string_view raw);

void to_json(nlohmann::json& j, AcceptedAskRequestOutcome outcome);
void from_json(const nlohmann::json& j, AcceptedAskRequestOutcome& outcome);

} // namespace vesk::kit
