#include <cmath>

#include <gtest/gtest.h>

#include "VeskKit/Policies/TaskAuthority/ScreenObservationContract.h"

namespace vesk::kit {
namespace {

using Contract = ScreenObservationContract;

TEST(TaskAuthorityScreenObservation, RawValuesMatchExactly) {
    EXPECT_EQ(screenObservationContractFromString("liveTarget"), Contract::liveTarget);
    EXPECT_EQ(screenObservationContractFromString("readOnlySnapshot"), Contract::readOnlySnapshot);
    for (const char* text : {"LiveTarget", "livetarget", "liveTarget ", ""}) {
        EXPECT_EQ(screenObservationContractFromString(text), std::nullopt) << text;
    }
    EXPECT_EQ(toString(Contract::liveTarget), "liveTarget");
}

TEST(TaskAuthorityScreenObservation, LeaseAgeRule) {
    struct Case {
        Contract contract;
        double age;
        bool forResult;
        bool valid;
    };
    const Case cases[] = {
        {Contract::liveTarget, 4.9, false, true},
        {Contract::liveTarget, 5.0, false, false},
        {Contract::liveTarget, 1000, true, true},
        {Contract::liveTarget, 1800, true, false},
        {Contract::readOnlySnapshot, 1799, false, true},
        {Contract::readOnlySnapshot, 1800, false, false},
        {Contract::readOnlySnapshot, 0, false, true},
        // Created after the moment of the check.
        {Contract::readOnlySnapshot, -0.001, false, false},
        {Contract::liveTarget, -1, true, false},
        {Contract::readOnlySnapshot, NAN, true, false},
        {Contract::readOnlySnapshot, -INFINITY, true, false},
    };
    for (const auto& c : cases) {
        const auto failure = observationLeaseAgeFailure(c.contract, c.age, c.forResult);
        if (c.valid) {
            EXPECT_EQ(failure, std::nullopt) << toString(c.contract) << " age " << c.age;
        } else {
            EXPECT_EQ(failure, "observation_lease_expired") << toString(c.contract) << " age " << c.age;
        }
    }
}

} // namespace
} // namespace vesk::kit
