#pragma once

#include <optional>
#include <string_view>

namespace vesk::kit {

/// What a reader intends to do with a read of the screen, and so how long
/// the lease on that read stays valid.
enum class ScreenObservationContract {
    /// Kept as evidence of the moment of capture; usable for half an hour.
    readOnlySnapshot,
    /// Stands for the live state of its target; stale within seconds.
    liveTarget,
};

std::string_view toString(ScreenObservationContract contract);
/// Exact, case-sensitive match of a raw value; no value otherwise.
std::optional<ScreenObservationContract> screenObservationContractFromString(
    std::string_view text);

/// The reason a lease check gives when the lease is too old.
inline constexpr std::string_view kObservationLeaseExpired = "observation_lease_expired";

/// Longest allowed lease age in seconds: 1,800 for a `readOnlySnapshot`
/// lease or any check made for a result, 5 for a `liveTarget` lease checked
/// for any other use.
double observationLeaseMaximumAge(ScreenObservationContract contract, bool forResult);

/// The age rule of a lease check. `ageSeconds` is the time from the lease's
/// creation to the check. Returns no value when the age is finite, not
/// negative and below the longest allowed age, and
/// kObservationLeaseExpired otherwise (a lease created after the moment of
/// the check, or an age that is not a number, is expired).
std::optional<std::string_view> observationLeaseAgeFailure(ScreenObservationContract contract,
                                                           double ageSeconds, bool forResult);

} // namespace vesk::kit
