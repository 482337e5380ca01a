#include "Perception/Observation/ComputerObservation.h"
#include "Perception/Observation/ComputerUseFailureCode.h"

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::perception {
namespace {

using json::parse;
using json::Value;
using json::write;

ObservedElementBindingRef binding(std::uint64_t token = 1) {
    return ObservedElementBindingRef::make({42, token}, AccessibilityElementHandle{42, 100}, 42,
                                           Date::fromReferenceSeconds(5));
}

ObservedUIElement fullElement() {
    ObservedUIElement element;
    element.id = "e1";
    element.role = "AXTextField";
    element.label = "To";
    element.value = "ada@example.com";
    element.frame = ObservationRect(10, 20, 300, 24);
    element.isEnabled = false;
    element.isFocused = true;
    element.isSelected = true;
    element.ancestorLabels = {"Mail", "Compose"};
    element.verticalScrollPosition = 0.5;
    element.selectedTextRange = TextRange{3, 4};
    element.supportsTextSelection = false;
    element.linkURL = "https://example.com/a";
    return element;
}

ComputerObservation minimalObservation() {
    ComputerObservation observation;
    observation.id = "obs-1";
    observation.capturedAt = Date::fromReferenceSeconds(700000000.5);
    return observation;
}

TEST(ObservedUIElement, CodingWritesDefaultsAndDropsTheBinding) {
    ObservedUIElement element = fullElement();
    EXPECT_EQ(write(Value(element)),
              R"({"ancestorLabels":["Mail","Compose"],"frame":[[10,20],[300,24]],"id":"e1","isEnabled":false,)"
              R"("isFocused":true,"isSelected":true,"label":"To","linkURL":"https:\/\/example.com\/a",)"
              R"("role":"AXTextField","selectedTextRange":[3,4],"supportsTextSelection":false,)"
              R"("value":"ada@example.com","verticalScrollPosition":0.5})");
    EXPECT_EQ(json::decode<ObservedUIElement>(Value(element)), element);

    ObservedUIElement bare;
    bare.id = "e2";
    bare.role = "AXButton";
    EXPECT_EQ(write(Value(bare)),
              R"({"frame":[[0,0],[0,0]],"id":"e2","isEnabled":true,"isFocused":false,"isSelected":false,)"
              R"("role":"AXButton"})");

    const ObservedUIElement read = json::decode<ObservedUIElement>(
        parse(R"({"id":"e3","role":"AXButton","frame":[[1,2],[3,4]],"isEnabled":null,"ancestorLabels":null})"));
    EXPECT_TRUE(read.isEnabled);
    EXPECT_FALSE(read.isFocused || read.isSelected);
    EXPECT_TRUE(read.ancestorLabels.empty());
    EXPECT_FALSE(read.supportsTextSelection.has_value());

    element.localBinding = binding();
    EXPECT_NE(json::decode<ObservedUIElement>(Value(element)), element);
    for (const char* key : {"id", "role", "frame"}) {
        Value missing = Value(fullElement());
        missing.erase(key);
        EXPECT_THROW((void)json::decode<ObservedUIElement>(missing), json::JsonError) << key;
    }
}

TEST(ObservedUIElement, EqualityComparesBindingsByValueAndFramesStandardized) {
    ObservedUIElement a = fullElement();
    ObservedUIElement b = fullElement();
    a.localBinding = binding();
    b.localBinding = binding();  // another object, same element and process instance
    EXPECT_EQ(a, b);
    b.localBinding = ObservedElementBindingRef::make({42, 1}, AccessibilityElementHandle{42, 100}, 42,
                                                     Date::fromReferenceSeconds(6));  // relaunched process
    EXPECT_NE(a, b);
    b = a;
    b.frame = ObservationRect(310, 44, -300, -24);
    EXPECT_EQ(a, b);
}

TEST(VisualTargets, CodeTheirBoxPointAndConfidence) {
    const VisualTextTarget text{"Save", ObservationRect(0.1, 0.2, 0.3, 0.05), Point{120, 340}, 0.9f};
    EXPECT_EQ(write(Value(text)),
              R"({"confidence":0.9,"normalizedBoundingBox":[[0.1,0.2],[0.3,0.05]],"screenPoint":[120,340],)"
              R"("text":"Save"})");
    EXPECT_EQ(json::decode<VisualTextTarget>(Value(text)), text);
    const VisualTextTarget pointless{"x", ObservationRect(0, 0, 1, 1), std::nullopt, 0.5f};
    EXPECT_FALSE(Value(pointless).contains("screenPoint"));
    EXPECT_EQ(json::decode<VisualTextTarget>(Value(pointless)), pointless);
    using json::testing::opt;
    using json::testing::req;
    json::testing::expectKeyRules(text, {req("text"), req("normalizedBoundingBox"), opt("screenPoint"),
                                         req("confidence")});
    json::testing::expectKeyRules(VisualRegionTarget{ObservationRect(0, 0, 1, 1), Point{1, 2}, 0.25f},
                                  {req("normalizedBoundingBox"), opt("screenPoint"), req("confidence")});
}

TEST(ComputerElementQuery, ValidityCountsCharactersOfTheTrimmedFields) {
    const std::string role48(48, 'r');
    const std::string title160(160, 't');
    const std::string emoji = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // family
    std::string title159Emoji(159, 't');
    title159Emoji += emoji;
    struct Row {
        std::optional<std::string> role;
        std::optional<std::string> title;
        bool valid;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, false},
        {" \n", "\t ", false},
        {role48, std::nullopt, true},
        {role48 + "r", std::nullopt, false},
        {std::nullopt, title160, true},
        {std::nullopt, title160 + "t", false},
        {"  " + role48 + "\n", "\n" + title160 + "  ", true},
        {role48 + "r", "save", false},
        {std::nullopt, title159Emoji, true},
        {std::nullopt, title159Emoji + "t", false},
        {"AXButton", std::nullopt, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ((ComputerElementQuery{row.role, row.title}.isValid()), row.valid)
            << row.role.value_or("-") << " / " << row.title.value_or("-");
    }
}

TEST(LocalNavigationLandingEvidence, NeedsEveryIdentifyingFieldAndANonEmptyTab) {
    ComputerObservation observation = minimalObservation();
    observation.url = "https://example.com/b";
    observation.processIdentifier = 42;
    observation.appBundleId = "com.example.Browser";
    ComputerObservationMetadata metadata;
    metadata.generation = 9;
    metadata.window = ComputerObservationWindowMetadata{"scwindow:1",
                                                        ComputerObservationWindowIdentitySource::processAndFrame,
                                                        std::nullopt, ObservationRect(0, 0, 100, 100)};
    metadata.browserTabIdentifier = "tab-1";
    observation.metadata = metadata;

    const auto evidence = LocalNavigationLandingEvidence::make("req", "https://example.com/a", observation);
    ASSERT_TRUE(evidence);
    EXPECT_EQ(*evidence, (LocalNavigationLandingEvidence{"req", "https://example.com/a", "https://example.com/b",
                                                         "obs-1", 9, 42, "com.example.Browser", "scwindow:1",
                                                         "tab-1"}));
    EXPECT_FALSE(LocalNavigationLandingEvidence::make("req", std::nullopt, observation));

    ComputerObservation emptyURL = observation;
    emptyURL.url = "";
    EXPECT_TRUE(LocalNavigationLandingEvidence::make("req", "", emptyURL));

    ComputerObservation emptyTab = observation;
    emptyTab.metadata->browserTabIdentifier = "";
    EXPECT_FALSE(LocalNavigationLandingEvidence::make("req", "https://example.com/a", emptyTab));
    ComputerObservation noWindow = observation;
    noWindow.metadata->window.reset();
    EXPECT_FALSE(LocalNavigationLandingEvidence::make("req", "https://example.com/a", noWindow));
}

TEST(ComputerObservation, CodingKeepsAbsentAndEmptyApartAndDropsLocalFields) {
    ComputerObservation observation = minimalObservation();
    EXPECT_EQ(write(Value(observation)),
              R"({"capturedAt":700000000.5,"id":"obs-1","screenshotAvailable":false,"uiElementHints":[],)"
              R"("visualRegionTargets":[],"visualTextTargets":[]})");
    EXPECT_EQ(json::decode<ComputerObservation>(Value(observation)), observation);

    observation.uiElements = std::vector<ObservedUIElement>{};
    const Value withEmpty = Value(observation);
    EXPECT_EQ(withEmpty.at("uiElements"), Value::array());
    EXPECT_EQ(json::decode<ComputerObservation>(withEmpty), observation);

    observation.screenFrame = ObservationRect(10, 20, 300, 200);
    observation.screenshotSize = Size{300, 200};
    EXPECT_EQ(write(Value(observation).at("screenFrame")), "[[10,20],[300,200]]");
    EXPECT_EQ(write(Value(observation).at("screenshotSize")), "[300,200]");

    ComputerObservation local = observation;
    local.screenshotJPEGBase64 = "AAAA";
    local.screenshotPixelSize = Size{600, 400};
    local.guidanceOffscreenElements = {{"AXButton", "More", ObservationRect(0, 900, 10, 10),
                                        ObservationRect(0, 0, 100, 800)}};
    local.localVerifiedTabURLs = std::map<std::string, std::string>{{"tab", "https://example.com"}};
    const ComputerObservation readBack = json::decode<ComputerObservation>(Value(local));
    EXPECT_NE(readBack, local);
    EXPECT_EQ(readBack, observation);

    using json::testing::opt;
    using json::testing::req;
    ComputerObservation full = observation;
    full.processIdentifier = 1;
    full.appBundleId = "b";
    full.appName = "n";
    full.windowTitle = "w";
    full.url = "u";
    full.selection = "s";
    full.focusedText = "f";
    full.visualText = "v";
    full.permissionSummary = "p";
    full.privacyBlockedReason = "r";
    full.metadata = ComputerObservationMetadata{};
    json::testing::expectKeyRules(
        full, {req("id"), req("capturedAt"), opt("processIdentifier"), opt("appBundleId"), opt("appName"),
               opt("windowTitle"), opt("url"), opt("selection"), opt("focusedText"), req("uiElementHints"),
               opt("uiElements"), req("screenshotAvailable"), opt("screenshotSize"), opt("screenFrame"),
               opt("visualText"), req("visualTextTargets"), req("visualRegionTargets"), opt("permissionSummary"),
               opt("privacyBlockedReason"), opt("metadata")});

    Value badElement = Value(full);
    badElement["uiElements"] = parse(R"([{"id":"e","frame":[[0,0],[1,1]]}])");
    EXPECT_THROW((void)json::decode<ComputerObservation>(badElement), json::JsonError);
}

TEST(ComputerObservation, DerivedFacts) {
    ComputerObservation observation = minimalObservation();
    EXPECT_FALSE(observation.immutableIdentity());
    EXPECT_FALSE(observation.isPrivacyBlocked());
    observation.privacyBlockedReason = "";
    EXPECT_TRUE(observation.isPrivacyBlocked());

    EXPECT_EQ(observation.appLine(), "unknown app");
    observation.appBundleId = "com.example.Browser";
    observation.windowTitle = "";
    observation.url = "";
    EXPECT_EQ(observation.appLine(), "com.example.Browser");
    observation.appName = "";
    observation.windowTitle = "Docs";
    observation.url = "https://example.com";
    EXPECT_EQ(observation.appLine(), " - Docs (https://example.com)");

    observation.metadata = ComputerObservationMetadata{};
    ASSERT_TRUE(observation.immutableIdentity());
    EXPECT_EQ(observation.immutableIdentity()->observationID, "obs-1");
}

TEST(ComputerUseFailureCode, TheGateKeepsExactlyTheAllowedCodes) {
    EXPECT_EQ(ComputerUseFailureCode::allowed().size(), 62u);
    EXPECT_FALSE(ComputerUseFailureCode::retained(std::nullopt));
    EXPECT_EQ(ComputerUseFailureCode::retained("cancelled"), "cancelled");
    EXPECT_EQ(ComputerUseFailureCode::retained("source_url_changed"), "source_url_changed");
    for (const char* rejected : {"Cancelled", "cancelled ", " cancelled", "made_up", ""}) {
        EXPECT_FALSE(ComputerUseFailureCode::retained(std::string(rejected))) << rejected;
    }
    EXPECT_EQ(taskActionEffectFromString("alreadySatisfied"), TaskActionEffect::alreadySatisfied);
    EXPECT_FALSE(taskActionEffectFromString("AlreadySatisfied"));
}

} // namespace
} // namespace vesk::perception
