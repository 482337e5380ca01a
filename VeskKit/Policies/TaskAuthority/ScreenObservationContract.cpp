#include "VeskKit/Policies/TaskAuthority/ScreenObservationContract.h"

#include <cmath>
#include <utility>

#include "Base/Json/Enum.h"

namespace vesk::kit {

namespace {

constexpr std::pair<ScreenObservationContract, std::string_view> kContractRaw[] = {
    {ScreenObservationContract::readOnlySnapshot, "readOnlySnapshot"},
    {ScreenObservationContract::liveTarget, "liveTarget"},
};
constexpr json::EnumTable<ScreenObservationContract> kContractTable{"ScreenObservationContract",
                                                                    kContractRaw};

constexpr double kSnapshotLeaseSeconds = 1800;
constexpr double kLiveTargetLeaseSeconds = 5;

} // namespace

std::string_view toString(ScreenObservationContract contract) {
    return kContractTable.toString(contract);
}

std::optional<ScreenObservationContract> screenObservationContractFromString(std::string_view text) {
    return kContractTable.fromString(text);
}

double observationLeaseMaximumAge(ScreenObservationContract contract, bool forResult) {
    if (contract == ScreenObservationContract::readOnlySnapshot || forResult) {
        return kSnapshotLeaseSeconds;
    }
    return kLiveTargetLeaseSeconds;
}

std::optional<std::string_view> observationLeaseAgeFailure(ScreenObservationContract contract,
                                                           double ageSeconds, bool forResult) {
    if (std::isfinite(ageSeconds) && ageSeconds >= 0 &&
        ageSeconds < observationLeaseMaximumAge(contract, forResult)) {
        return std::nullopt;
    }
    return kObservationLeaseExpired;
}

} // namespace vesk::kit
