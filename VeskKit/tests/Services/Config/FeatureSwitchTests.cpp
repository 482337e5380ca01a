#include "VeskKit/Services/Config/ProductFeatures.h"

#include "Platform/Defaults/FakeDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vesk::kit {
namespace {

using platform::FakeDefaults;
namespace F = ProductFeatures;

TEST(FeatureSwitch, EmptyStore) {
    const FakeDefaults defaults;
    EXPECT_TRUE(F::screenGuidanceHonestSteps(defaults));
    EXPECT_TRUE(F::screenGuidanceRegionTargets(defaults));
    EXPECT_TRUE(F::screenGuidanceVisionGrounding(defaults));
    EXPECT_TRUE(F::realtimeVoiceLane(defaults));
    EXPECT_TRUE(F::voiceFirstReplies(defaults));
    EXPECT_EQ(F::showMeTargetingMode(defaults), F::ShowMeTargetingMode::visionPicksAXRefines);
    EXPECT_FALSE(F::showMeVisionOnly(defaults));
    EXPECT_FALSE(F::realtimeVoiceDisclosureAcknowledged(defaults));
}

TEST(FeatureSwitch, HonestStepsIsTheMasterSwitch) {
    FakeDefaults defaults;
    defaults.set(F::kHonestStepsDefaultsKey, false);
    defaults.set(F::kRegionTargetsDefaultsKey, true);
    defaults.set(F::kVisionGroundingDefaultsKey, true);
    EXPECT_FALSE(F::screenGuidanceRegionTargets(defaults));
    EXPECT_FALSE(F::screenGuidanceVisionGrounding(defaults));

    defaults.set(F::kHonestStepsDefaultsKey, "YES"); // the store's own Boolean reading
    defaults.remove(F::kRegionTargetsDefaultsKey);
    defaults.set(F::kVisionGroundingDefaultsKey, 0);
    EXPECT_TRUE(F::screenGuidanceHonestSteps(defaults));
    EXPECT_TRUE(F::screenGuidanceRegionTargets(defaults));
    EXPECT_FALSE(F::screenGuidanceVisionGrounding(defaults));
}

TEST(FeatureSwitch, TargetingMode) {
    FakeDefaults defaults;
    for (F::ShowMeTargetingMode mode : F::kAllShowMeTargetingModes) {
        F::setShowMeTargetingMode(mode, defaults);
        EXPECT_EQ(F::showMeTargetingMode(defaults), mode);
        EXPECT_EQ(F::showMeVisionOnly(defaults), mode == F::ShowMeTargetingMode::visionOnly);
    }
    EXPECT_EQ(defaults.string(F::kShowMeTargetingDefaultsKey), "vision_only");
    defaults.set(F::kShowMeTargetingDefaultsKey, "vision-only");
    EXPECT_EQ(F::showMeTargetingMode(defaults), F::ShowMeTargetingMode::visionPicksAXRefines);
    EXPECT_FALSE(F::showMeVisionOnly(defaults));

    using M = F::ShowMeTargetingMode;
    EXPECT_FALSE(F::usesVisionFirst(M::deterministicFirst));
    EXPECT_TRUE(F::usesVisionFirst(M::visionOnly));
    EXPECT_TRUE(F::sendsAccessibilityElements(M::visionPicksAXRefines));
    EXPECT_FALSE(F::sendsAccessibilityElements(M::visionOnly));
    EXPECT_FALSE(F::allowsAccessibilityRefinement(M::visionOnly));
}

TEST(FeatureSwitch, RealtimeLaneNeedsTheDisclosure) {
    FakeDefaults defaults;
    F::setRealtimeVoiceLane(false, defaults);
    F::enableRealtimeVoiceLane(false, defaults);
    EXPECT_FALSE(F::realtimeVoiceLane(defaults));
    EXPECT_FALSE(F::realtimeVoiceDisclosureAcknowledged(defaults));

    F::enableRealtimeVoiceLane(true, defaults);
    EXPECT_TRUE(F::realtimeVoiceLane(defaults));
    EXPECT_TRUE(F::realtimeVoiceDisclosureAcknowledged(defaults));
    const auto changes = defaults.changes();
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[changes.size() - 2].key, F::kRealtimeVoiceDisclosureAcknowledgedKey);
    EXPECT_EQ(changes.back().key, F::kRealtimeVoiceLaneDefaultsKey);

    F::disableRealtimeVoiceLane(defaults);
    EXPECT_FALSE(F::realtimeVoiceLane(defaults));
    EXPECT_TRUE(F::realtimeVoiceDisclosureAcknowledged(defaults));

    F::setVoiceFirstReplies(false, defaults);
    EXPECT_FALSE(F::voiceFirstReplies(defaults));
}

TEST(FeatureSwitch, WritesThatCannotPersistDoNotThrow) {
    FakeDefaults defaults;
    defaults.setFailWrites(true);
    EXPECT_NO_THROW(F::setVoiceFirstReplies(false, defaults));
    EXPECT_FALSE(F::voiceFirstReplies(defaults));
}

} // namespace
} // namespace vesk::kit
