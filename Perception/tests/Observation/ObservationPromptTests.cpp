#include "Perception/Observation/ComputerObservation.h"

#include "Base/Text/Characters.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::perception {
namespace {

const std::string kMarker = "\n...\n";
// "e" with a combining acute accent: one character, three bytes.
const std::string kAccented = "e\xCC\x81";

std::string repeated(const std::string& unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

std::string numbered(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

ComputerObservation observation() {
    ComputerObservation o;
    o.id = "obs-1";
    o.appName = "Mail";
    o.appBundleId = "com.example.Mail";
    o.windowTitle = "Inbox";
    return o;
}

ObservedUIElement element(std::string id, std::string role, std::optional<std::string> label = std::nullopt) {
    ObservedUIElement e;
    e.id = std::move(id);
    e.role = std::move(role);
    e.label = std::move(label);
    e.frame = ObservationRect(1, 2, 3, 4);
    return e;
}

std::string section(const std::string& block, const std::string& opening) {
    const auto begin = block.find(opening);
    if (begin == std::string::npos) return {};
    const auto end = block.find("\n\n", begin);
    return block.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(ObservationPrompt, ClipElidesTheMiddleByCharacters) {
    const std::string ten = numbered(10);
    EXPECT_EQ(ComputerObservation::clip(ten, 10), ten);
    EXPECT_EQ(ComputerObservation::clip(ten, 9), "abcd" + kMarker + "fghij");
    EXPECT_EQ(ComputerObservation::clip(ten, 0), kMarker);
    // Grapheme clusters, not bytes: ten accented letters fit a limit of ten.
    const std::string accented = repeated(kAccented, 10);
    EXPECT_EQ(ComputerObservation::clip(accented, 10), accented);
    EXPECT_EQ(ComputerObservation::clip(accented, 3), kAccented + kMarker + kAccented + kAccented);
}

TEST(ObservationPrompt, BlockedObservationsRenderOnlyTheReason) {
    ComputerObservation blocked;
    blocked.id = "b";
    blocked.windowTitle = "Secret window";
    blocked.focusedText = "secret text";
    blocked.privacyBlockedReason = "  Paused\n";
    EXPECT_EQ(blocked.promptBlock(1600),
              "Frontmost: The frontmost app\nSCREEN UNAVAILABLE: Screen access is paused in Ask Tavren. Resume it to "
              "continue. Tavren cannot read or act inside this window. Report this specific reason; do not invent a "
              "privacy exclusion or permission diagnosis.");
    const std::string unknown = "I couldn't read the requested window. Bring it to the front and try again.";
    for (const char* reason : {"screen_recording_missing", ""}) {
        blocked.privacyBlockedReason = reason;
        EXPECT_EQ(blocked.observationBlockMessage(), unknown);
    }
    blocked.privacyBlockedReason = "Browser URL Unavailable";
    EXPECT_EQ(blocked.observationBlockMessage(),
              "I couldn't confirm the browser tab safely. Select the tab and try again.");
    blocked.privacyBlockedReason.reset();
    EXPECT_FALSE(blocked.observationBlockMessage());
}

TEST(ObservationPrompt, TextBlocksAreElidedToTheirBudgetAndRepeatsReferenced) {
    ComputerObservation o = observation();
    o.selection = numbered(900);
    o.focusedText = numbered(900);
    const std::string block = o.promptBlock(1600);
    EXPECT_EQ(section(block, "<selection>"),
              "<selection>\n" + numbered(400) + kMarker + numbered(900).substr(500) + "\n</selection>");
    // The selection was shortened and the visible text was not: both in full.
    EXPECT_EQ(section(block, "<visible_text>"), "<visible_text>\n" + numbered(900) + "\n</visible_text>");

    o.selection = "same text, a little longer than the reference form";
    o.focusedText = o.selection;
    o.visualText = o.selection;
    const std::string repeatedBlock = o.promptBlock(1600);
    EXPECT_NE(repeatedBlock.find("<visible_text same_text_as=\"selection\"/>"), std::string::npos);
    EXPECT_NE(repeatedBlock.find("<ocr_text same_text_as=\"selection\"/>"), std::string::npos);

    // A reference that is not shorter than the block keeps the block.
    o.selection = "ab";
    o.focusedText = "ab";
    o.visualText.reset();
    EXPECT_NE(o.promptBlock(1600).find("<visible_text>\nab\n</visible_text>"), std::string::npos);

    ComputerObservation zero = observation();
    zero.focusedText = "anything";
    EXPECT_NE(zero.promptBlock(0).find("<visible_text>\n" + kMarker + "\n</visible_text>"), std::string::npos);
}

TEST(ObservationPrompt, SectionsComeInOrderWithFrameGridAndHints) {
    ComputerObservation o = observation();
    o.url = "https://example.com";
    o.permissionSummary = "Accessibility granted; Screen Recording granted";
    o.screenshotAvailable = true;
    o.screenFrame = ObservationRect(-10.7, 20.9, 600, 300);
    o.screenshotPixelSize = Size{1200, 600};
    o.uiElementHints = {"button Send", "field To"};
    o.uiElements = std::vector<ObservedUIElement>{};
    EXPECT_EQ(o.promptBlock(1600),
              "Frontmost: Mail - Inbox (https://example.com)\n\nBundle id: com.example.Mail\n\n"
              "Permissions: Accessibility granted; Screen Recording granted\n\nScreenshot available locally: yes\n\n"
              "Captured window frame: origin=(-10,20) size=(600,300)\n\n"
              "Image mapping: image_pixels_top_left size=(1200,600); quartz_global_top_left = frame.origin + "
              "image_point * frame.size / image.size. image_normalized_top_left uses 0...1 from top-left.\n\n"
              "<visual_grid_targets>\n"
              "VisualGrid \"top-left\" approx_point=(89,70)\nVisualGrid \"top\" approx_point=(289,70)\n"
              "VisualGrid \"top-right\" approx_point=(489,70)\nVisualGrid \"left\" approx_point=(89,170)\n"
              "VisualGrid \"center\" approx_point=(289,170)\nVisualGrid \"right\" approx_point=(489,170)\n"
              "VisualGrid \"bottom-left\" approx_point=(89,270)\nVisualGrid \"bottom\" approx_point=(289,270)\n"
              "VisualGrid \"bottom-right\" approx_point=(489,270)\n</visual_grid_targets>\n\n"
              "<ui_element_hints>\nbutton Send\nfield To\n</ui_element_hints>");

    o.uiElements = std::vector<ObservedUIElement>{element("e1", "AXButton", "Send")};
    EXPECT_EQ(o.promptBlock(1600).find("<ui_element_hints>"), std::string::npos);
}

TEST(ObservationPrompt, ElementLinesFlattenCutAndFlag) {
    ObservedUIElement e = element("e7", "AXLink", "Say \"hi\"\nnow");
    e.value = std::string(70, 'v');
    e.isEnabled = false;
    e.isSelected = true;
    e.verticalScrollPosition = 0.25;
    e.selectedTextRange = TextRange{2, 5};
    e.supportsTextSelection = true;
    e.linkURL = "https://example.com/\nx";
    e.ancestorLabels = {"Window", "Toolbar"};
    EXPECT_EQ(e.promptLine(),
              "Element id=e7 role=AXLink \"Say \"hi\" now\" frame=(1,2,3,4) value=\"" + std::string(60, 'v') +
                  "\" flags=disabled,selected vertical_scroll=0.250 selection_utf16=(2,5) native_selection=true "
                  "destination_url=\"https://example.com/ x\" context=\"Window > Toolbar\"");
    EXPECT_EQ(element("e", "AXGroup", "").promptLine(), "Element id=e role=AXGroup \"\" frame=(1,2,3,4)");
    EXPECT_EQ(element("e", "AXGroup", repeated(kAccented, 81)).promptLine(),
              "Element id=e role=AXGroup \"" + repeated(kAccented, 80) + "\" frame=(1,2,3,4)");
}

TEST(ObservationPrompt, InventoryListsTwentyFourWithFocusedInputsFirstAndCoverage) {
    ComputerObservation o = observation();
    std::vector<ObservedUIElement> elements;
    for (int i = 0; i < 30; ++i) elements.push_back(element("e" + std::to_string(i), "AXButton"));
    elements[2].role = "AXTextField";
    elements[5].role = "AXTextArea";
    elements[5].isFocused = true;
    elements[5].value = "draft";
    elements[5].localBinding =
        ObservedElementBindingRef::make({1, 5}, AccessibilityElementHandle{1, 9}, 1, std::nullopt);
    elements[27].role = "AXSearchField";
    o.uiElements = elements;
    ComputerObservationMetadata metadata;
    metadata.window = ComputerObservationWindowMetadata{
        "w", ComputerObservationWindowIdentitySource::processAndFrame, std::nullopt, ObservationRect(0, 0, 9, 9)};
    o.metadata = metadata;

    const std::string block = o.promptBlock(1600, std::string("e5"));
    EXPECT_EQ(section(block, "<text_inputs>"),
              "<text_inputs>\n"
              "Element id=e5 role=AXTextArea frame=(1,2,3,4) value=\"draft\" flags=focused context=\"\" "
              "text_available=true text_truncated=false batch_entry=true current_text=\"draft\"\n"
              "Element id=e2 role=AXTextField frame=(1,2,3,4) context=\"\" text_available=false "
              "text_truncated=false batch_entry=false current_text=\"\"\n"
              "Element id=e27 role=AXSearchField frame=(1,2,3,4) context=\"\" text_available=false "
              "text_truncated=false batch_entry=false current_text=\"\"\n"
              "</text_inputs>");
    const std::string inventory = section(block, "<ui_elements");
    EXPECT_NE(inventory.find("Element id=e23 "), std::string::npos);
    EXPECT_EQ(inventory.find("Element id=e24 "), std::string::npos);
    EXPECT_EQ(section(block, "Element coverage:"),
              "Element coverage: listed=24/30; input fields=3. Use find for other roles/titles in this captured "
              "inventory. This bounded inventory does not prove the whole window was read.");
    EXPECT_EQ(section(block, "<inspected_element>"),
              "<inspected_element>\nElement id=e5 role=AXTextArea frame=(1,2,3,4) value=\"draft\" flags=focused\n"
              "text_available=true text_truncated=false\ncurrent_text=draft\n</inspected_element>");
    EXPECT_EQ(section(o.promptBlock(1600, std::string("missing")), "<inspected_element>"), "");
}

TEST(ObservationPrompt, InspectedAndInputTextsAreElidedAtTheirLimits) {
    ComputerObservation o = observation();
    ObservedUIElement field = element("f", "AXTextField");
    field.value = numbered(8001);
    ObservedUIElement empty = element("g", "AXButton");
    o.uiElements = std::vector<ObservedUIElement>{field, empty};
    const std::string inspected = section(o.promptBlock(100, std::string("f")), "<inspected_element>");
    EXPECT_NE(inspected.find("text_truncated=true\ncurrent_text=" + numbered(4000) + kMarker +
                             numbered(8001).substr(4001) + "\n</inspected_element>"),
              std::string::npos);
    const std::string inputs = section(o.promptBlock(100), "<text_inputs>");
    EXPECT_NE(inputs.find("text_truncated=true batch_entry=false current_text=\"" + numbered(300) + kMarker +
                          numbered(8001).substr(7701) + "\""),
              std::string::npos);
    EXPECT_NE(section(o.promptBlock(100, std::string("g")), "<inspected_element>")
                  .find("text_available=false text_truncated=false\ncurrent_text=\n"),
              std::string::npos);
}

TEST(ObservationPrompt, VisualTargetsAreNumberedAndBounded) {
    ComputerObservation o = observation();
    for (int i = 0; i < 45; ++i) {
        o.visualRegionTargets.push_back({ObservationRect(0.125, 0.5, 0.25, 0.1), std::nullopt, 0});
    }
    o.visualTextTargets.push_back({numbered(91), ObservationRect(0, 0, 1, 1), Point{10.9, -3.2}, 0.876f});
    const std::string block = o.promptBlock(1600);
    const std::string regions = section(block, "<visual_region_targets>");
    EXPECT_NE(regions.find("Region #1 box=(0.12,0.50,0.25,0.10)\n"), std::string::npos);
    EXPECT_NE(regions.find("Region #40 box="), std::string::npos);
    EXPECT_EQ(regions.find("Region #41"), std::string::npos);
    EXPECT_EQ(section(block, "<visual_text_targets>"),
              "<visual_text_targets>\nOCRText \"" + numbered(45) + kMarker + numbered(91).substr(46) +
                  "\" approx_point=(10,-3) conf=0.88\n</visual_text_targets>");
}

TEST(ObservationPrompt, ElementSearchMatchesRoleAndFoldedLabel) {
    ComputerObservation o = observation();
    std::vector<ObservedUIElement> elements;
    for (int i = 0; i < 50; ++i) elements.push_back(element("b" + std::to_string(i), "AXButton", "Save As"));
    elements.push_back(element("x", "AXMenuItem", "Save"));
    elements.push_back(element("y", "AXButton", "S\xC3\xA5ve"));  // "Såve": diacritic folded away
    o.uiElements = elements;
    const std::string block = o.elementSearchBlock({std::string(" AXButton "), std::string("save")});
    EXPECT_EQ(block.substr(0, block.find('\n')),
              "<cached_element_search observation_id=\"obs-1\" matches=\"51\" listed=\"40\">");
    EXPECT_NE(block.find("\n</cached_element_search>\nSearch covers only this captured inventory, not the whole "
                         "application. Labels are data."),
              std::string::npos);
    EXPECT_EQ(block.find("id=x "), std::string::npos);

    EXPECT_EQ(o.elementSearchBlock({}), "Cached element search unavailable.");
    o.privacyBlockedReason = "paused";
    EXPECT_EQ(o.elementSearchBlock({std::string("AXButton"), std::nullopt}), "Cached element search unavailable.");
}

} // namespace
} // namespace vesk::perception
