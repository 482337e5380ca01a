#include "Perception/Observation/ComputerObservation.h"

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingChecks.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vesk::perception {
namespace {

using json::parse;
using json::Value;
using json::write;
using Decision = ComputerObservationPrivacyDecision;

ComputerObservationMetadata minimalMetadata() {
    ComputerObservationMetadata metadata;
    metadata.generation = 3;
    metadata.freshUntil = Date::fromReferenceSeconds(100);
    metadata.privacy.decisionIdentifier = "screen_observation_policy_v1:generation_3:allowed:allowed";
    return metadata;
}

ComputerObservationMetadata fullMetadata() {
    ComputerObservationMetadata metadata = minimalMetadata();
    metadata.processIdentifier = 42;
    metadata.appBundleId = "com.example.Browser";
    metadata.appName = "Browser";
    metadata.window = ComputerObservationWindowMetadata{
        "scwindow:7", ComputerObservationWindowIdentitySource::screenCaptureKitWindowID, 7u,
        ObservationRect(0, 25, 800, 600)};
    metadata.display = ComputerObservationDisplayMetadata{1, ObservationRect(10, 20, 300, 200), 2};
    metadata.spaceIdentifier = "space-1";
    metadata.browserTabIdentifier = "tab-9";
    metadata.browserIsLoading = false;
    metadata.privacy.reason = "paused";
    metadata.provenance = {true, false, true};
    return metadata;
}

TEST(ComputerObservationMetadata, WritesOnlyThePresentOptionalKeys) {
    const Value minimal = Value(minimalMetadata());
    std::set<std::string> keys;
    for (const auto& item : minimal.items()) keys.insert(item.key());
    EXPECT_EQ(keys, (std::set<std::string>{"contractVersion", "coordinateSpace", "freshUntil", "generation",
                                           "privacy", "provenance"}));
    EXPECT_EQ(minimal.at("privacy").size(), 4u);
    EXPECT_EQ(Value(fullMetadata()).at("privacy").size(), 5u);

    EXPECT_EQ(write(Value(*fullMetadata().display)),
              R"({"backingScaleFactor":2,"displayID":1,"frame":[[10,20],[300,200]]})");
    json::testing::expectGoldenTexts(
        fullMetadata(),
        R"({"appBundleId":"com.example.Browser","appName":"Browser","browserIsLoading":false,)"
        R"("browserTabIdentifier":"tab-9","contractVersion":1,"coordinateSpace":"global_quartz_top_left_points",)"
        R"("display":{"backingScaleFactor":2,"displayID":1,"frame":[[10,20],[300,200]]},"freshUntil":100,)"
        R"("generation":3,"privacy":{"decision":"allowed","decisionIdentifier":)"
        R"("screen_observation_policy_v1:generation_3:allowed:allowed","isIncognito":false,"reason":"paused",)"
        R"("urlWasAvailable":false},"processIdentifier":42,"provenance":{"accessibility":true,"ocr":false,)"
        R"("pixels":true},"spaceIdentifier":"space-1","window":{"frame":[[0,25],[800,600]],"identifier":)"
        R"("scwindow:7","publicWindowID":7,"source":"screen_capture_kit_window_id"}})",
        minimalMetadata(),
        R"({"contractVersion":1,"coordinateSpace":"global_quartz_top_left_points","freshUntil":100,)"
        R"("generation":3,"privacy":{"decision":"allowed","decisionIdentifier":)"
        R"("screen_observation_policy_v1:generation_3:allowed:allowed","isIncognito":false,)"
        R"("urlWasAvailable":false},"provenance":{"accessibility":false,"ocr":false,"pixels":false}})");
}

TEST(ComputerObservationMetadata, KeyRules) {
    using json::testing::opt;
    using json::testing::req;
    json::testing::expectKeyRules(fullMetadata(),
                                  {req("contractVersion"), req("generation"), req("freshUntil"),
                                   req("coordinateSpace"), opt("processIdentifier"), opt("appBundleId"),
                                   opt("appName"), opt("window"), opt("display"), opt("spaceIdentifier"),
                                   opt("browserTabIdentifier"), opt("browserIsLoading"), req("privacy"),
                                   req("provenance")});
    json::testing::expectKeyRules(fullMetadata().privacy, {req("decision"), opt("reason"), req("decisionIdentifier"),
                                                           req("urlWasAvailable"), req("isIncognito")});
    json::testing::expectKeyRules(*fullMetadata().window,
                                  {req("identifier"), req("source"), opt("publicWindowID"), req("frame")});
}

TEST(ComputerObservationMetadata, RejectsUnknownRawValuesOutOfRangeNumbersAndBadRectangles) {
    using Case = json::JsonError::Case;
    json::testing::expectRejectedValues(
        fullMetadata(), {
                            {"coordinateSpace", "global", Case::dataCorrupted, "coordinateSpace",
                             "Cannot initialize ComputerObservationCoordinateSpace from invalid String value global"},
                            {"processIdentifier", 2147483648.0, Case::dataCorrupted, "processIdentifier",
                             "Parsed JSON number <2147483648.0> does not fit in Int32."},
                        });
    for (const char* decision : {"Not_Evaluated", "notEvaluated"}) {
        Value privacy = Value(fullMetadata().privacy);
        privacy["decision"] = decision;
        EXPECT_THROW((void)json::decode<ComputerObservationPrivacyMetadata>(privacy), json::JsonError);
    }
    Value display = Value(*fullMetadata().display);
    for (const Value& bad : {parse("-1"), parse("4294967296")}) {
        display["displayID"] = bad;
        EXPECT_THROW((void)json::decode<ComputerObservationDisplayMetadata>(display), json::JsonError);
    }
    for (const char* frame : {"[[1,2],[3]]", "[1,2,3,4]", "[[1,2],[3,\"4\"]]", "[[1,2]]"}) {
        display = Value(*fullMetadata().display);
        display["frame"] = parse(frame);
        EXPECT_THROW((void)json::decode<ComputerObservationDisplayMetadata>(display), json::JsonError) << frame;
    }
    EXPECT_EQ(json::decode<ComputerObservationPrivacyMetadata>(
                  parse(R"({"decision":"not_evaluated","decisionIdentifier":"d","urlWasAvailable":true,)"
                        R"("isIncognito":false,"reason":null})")),
              (ComputerObservationPrivacyMetadata{Decision::notEvaluated, std::nullopt, "d", true, false}));
}

TEST(ComputerObservationMetadata, ReadsAFutureContractVersionUnchanged) {
    Value metadata = Value(minimalMetadata());
    metadata["contractVersion"] = 2;
    EXPECT_EQ(json::decode<ComputerObservationMetadata>(metadata).contractVersion, 2);
}

TEST(ComputerObservationIdentity, IsDerivedFromTheMetadataAndIgnoresWhatItDoesNotCarry) {
    const ComputerObservationMetadata metadata = fullMetadata();
    const ComputerObservationIdentity identity("obs-1", metadata);
    EXPECT_EQ(identity.windowIdentifier, "scwindow:7");
    EXPECT_EQ(identity.displayID, 1u);
    EXPECT_EQ(identity.displayFrame, ObservationRect(10, 20, 300, 200));
    EXPECT_EQ(identity.displayBackingScaleFactor, 2.0);

    const ComputerObservationIdentity bare("obs-1", minimalMetadata());
    EXPECT_FALSE(bare.windowIdentifier);
    EXPECT_FALSE(bare.displayID || bare.displayFrame || bare.displayBackingScaleFactor);

    std::vector<ComputerObservationMetadata> variants(8, metadata);
    variants[0].browserTabIdentifier = "tab-10";
    variants[1].browserIsLoading = true;
    variants[2].provenance.ocr = true;
    variants[3].window->source = ComputerObservationWindowIdentitySource::processAndFrame;
    variants[4].window->publicWindowID.reset();
    variants[5].window->frame = ObservationRect(1, 1, 2, 2);
    variants[6].privacy.reason.reset();
    variants[7].privacy.isIncognito = true;
    const std::hash<ComputerObservationIdentity> hash;
    for (const auto& variant : variants) {
        EXPECT_NE(variant, metadata);
        const ComputerObservationIdentity other("obs-1", variant);
        EXPECT_EQ(other, identity);
        EXPECT_EQ(hash(other), hash(identity));
    }
    EXPECT_NE(ComputerObservationIdentity("obs-2", metadata), identity);

    // A display frame given with a negative size is the same rectangle.
    ComputerObservationMetadata flipped = metadata;
    flipped.display->frame = ObservationRect(310, 220, -300, -200);
    EXPECT_EQ(ComputerObservationIdentity("obs-1", flipped), identity);
    EXPECT_EQ(hash(ComputerObservationIdentity("obs-1", flipped)), hash(identity));
    std::unordered_set<ComputerObservationIdentity> set{identity, ComputerObservationIdentity("obs-1", flipped)};
    EXPECT_EQ(set.size(), 1u);
}

TEST(ComputerObservationIdentity, FreshnessAndGroundingEndAtFreshUntil) {
    ComputerObservationMetadata metadata = minimalMetadata();
    const Date end = metadata.freshUntil;
    const Date later = end.addingTimeInterval(0.001);
    const ComputerObservationIdentity allowed("o", metadata);
    EXPECT_TRUE(allowed.isFresh(end));
    EXPECT_TRUE(allowed.canGroundSpatialTarget(end));
    EXPECT_FALSE(allowed.isFresh(later));
    EXPECT_FALSE(allowed.canGroundSpatialTarget(later));
    for (Decision decision : {Decision::blocked, Decision::unavailable, Decision::notEvaluated}) {
        metadata.privacy.decision = decision;
        const ComputerObservationIdentity withheld("o", metadata);
        EXPECT_TRUE(withheld.isFresh(end));
        EXPECT_FALSE(withheld.canGroundSpatialTarget(end.addingTimeInterval(-10)));
    }
}

TEST(ComputerObservationIdentity, CodesItsFifteenFields) {
    const ComputerObservationIdentity identity("obs-1", fullMetadata());
    using json::testing::opt;
    using json::testing::req;
    json::testing::expectKeyRules(
        identity, {req("contractVersion"), req("observationID"), req("generation"), req("freshUntil"),
                   req("coordinateSpace"), opt("processIdentifier"), opt("appBundleId"), opt("appName"),
                   opt("windowIdentifier"), opt("displayID"), opt("displayFrame"), opt("displayBackingScaleFactor"),
                   opt("spaceIdentifier"), req("privacyDecision"), req("privacyDecisionIdentifier")});
    EXPECT_EQ(json::decode<ComputerObservationIdentity>(Value(identity)), identity);
}

TEST(ComputerObservationTarget, TakesTheObservationsOwnApplicationFields) {
    ComputerObservation observation;
    observation.processIdentifier = 7;
    observation.appBundleId.emplace("com.example.Notes");
    observation.appName.emplace("Notes");
    observation.metadata = fullMetadata();  // names process 42
    const ComputerObservationTarget target = ComputerObservationTarget::of(observation);
    EXPECT_EQ(target, (ComputerObservationTarget{7, "com.example.Notes", "Notes", false}));
    ComputerObservationTarget frontmost = target;
    frontmost.acceptsFrontmostAfterExplicitTransition = true;
    EXPECT_NE(frontmost, target);
}

TEST(ObservationEnumerations, ConvertExactlyTheirRawValues) {
    EXPECT_EQ(screenObservationDepthFromString("full"), ScreenObservationDepth::full);
    EXPECT_FALSE(screenObservationDepthFromString("Full"));
    EXPECT_EQ(toString(Decision::notEvaluated), "not_evaluated");
    EXPECT_EQ(windowIdentitySourceFromString("process_and_frame"),
              ComputerObservationWindowIdentitySource::processAndFrame);
    EXPECT_FALSE(coordinateSpaceFromString("globalQuartzTopLeftPoints"));
}

} // namespace
} // namespace vesk::perception
