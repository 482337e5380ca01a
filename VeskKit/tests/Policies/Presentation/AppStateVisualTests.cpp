#include "Base/Json/Coding.h"
#include "VeskKit/Policies/Presentation/AppStateVisual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vesk::kit {
namespace {

using Visual = AppStateVisual;

Visual card() {
    return Visual{.view = Visual::View::capture,
                  .title = "Screen capture",
                  .headline = "Capturing",
                  .headlineDetail = "Since 09:00",
                  .attention = std::nullopt,
                  .rows = {{"Moments", "1 204", "today"}, {"Apps", "12", std::nullopt}},
                  .meters = {{"Storage", "2.1 GB", 0.35, false, "of 6 GB"}},
                  .footer = "Local only",
                  .actions = {{AppStateAction::pauseCapture, "Pause", true},
                              {AppStateAction::openPrivacy, "Privacy", false}}};
}

std::string envelopeWithSpec(const std::string& spec) { return R"({"kind":"app_state","spec":)" + spec + "}"; }

TEST(AppStateVisual, ActionsHaveTheirRawValuesAndSymbols) {
    const std::pair<const char*, const char*> expected[] = {{"browseMemory", "brain.head.profile"},
                                                            {"openSettings", "gearshape"},
                                                            {"openPrivacy", "lock.shield"},
                                                            {"pauseCapture", "pause.circle"},
                                                            {"resumeCapture", "play.circle"}};
    for (std::size_t i = 0; i < kAllAppStateActions.size(); ++i) {
        EXPECT_EQ(toString(kAllAppStateActions[i]), expected[i].first);
        EXPECT_EQ(symbol(kAllAppStateActions[i]), expected[i].second);
        EXPECT_EQ(appStateActionFromString(expected[i].first), kAllAppStateActions[i]);
    }
    EXPECT_EQ(AppStateButton({AppStateAction::openSettings, "S", false}).id(), "openSettings");
}

TEST(AppStateVisual, EncodesCompactSortedSnakeCaseEnvelope) {
    EXPECT_EQ(card().encodedVisualEnvelope(),
              R"({"kind":"app_state","spec":{"actions":[{"action":"pauseCapture","is_prominent":true,"title":"Pause"},)"
              R"({"action":"openPrivacy","is_prominent":false,"title":"Privacy"}],"footer":"Local only",)"
              R"("headline":"Capturing","headline_detail":"Since 09:00","meters":[{"detail":"of 6 GB",)"
              R"("fraction":0.35,"is_at_ceiling":false,"label":"Storage","value":"2.1 GB"}],"rows":[{"detail":"today",)"
              R"("label":"Moments","value":"1 204"},{"label":"Apps","value":"12"}],"title":"Screen capture","view":"capture"}})");
}

TEST(AppStateVisual, EmptyListsAreStillWrittenAndReadBackEmptyWhenMissing) {
    Visual bare;
    bare.view = Visual::View::memory;
    bare.title = "Memory";
    bare.headline = "Remembering";
    EXPECT_EQ(bare.encodedVisualEnvelope(),
              R"({"kind":"app_state","spec":{"actions":[],"headline":"Remembering","meters":[],"rows":[],)"
              R"("title":"Memory","view":"memory"}})");
    EXPECT_EQ(Visual::decodeVisualEnvelope(envelopeWithSpec(R"({"view":"memory","title":"Memory","headline":"Remembering","extra":1})")),
              bare);
}

TEST(AppStateVisual, RoundTripsACardWithinTheLimits) {
    EXPECT_EQ(Visual::decodeVisualEnvelope(card().encodedVisualEnvelope()), card());
    EXPECT_EQ(json::decode<AppStateVisualEnvelope>(json::parse(card().encodedVisualEnvelope())),
              AppStateVisualEnvelope(card()));
}

TEST(AppStateVisual, DecodingCapsRowsAndMetersAndClampsFractions) {
    Visual big = card();
    big.rows.clear();
    for (int i = 0; i < 10; ++i) big.rows.push_back({"r" + std::to_string(i), "v", std::nullopt});
    big.meters = {{"a", "", -0.2, false, std::nullopt}, {"b", "", 1.7, true, std::nullopt},
                  {"c", "", 0.35, false, std::nullopt}, {"d", "", 1.0, false, std::nullopt},
                  {"e", "", 0.5, false, std::nullopt}};
    const std::string text = big.encodedVisualEnvelope();
    EXPECT_EQ(json::parse(text)["spec"]["rows"].size(), 10u); // encoding does not normalise

    const Visual decoded = Visual::decodeVisualEnvelope(text);
    ASSERT_EQ(decoded.rows.size(), 8u);
    EXPECT_EQ(decoded.rows.back().label, "r7");
    ASSERT_EQ(decoded.meters.size(), 4u);
    EXPECT_EQ(decoded.meters[0].fraction, 0.0);
    EXPECT_EQ(decoded.meters[1].fraction, 1.0);
    EXPECT_TRUE(decoded.meters[1].isAtCeiling);
    EXPECT_EQ(decoded.meters[2].fraction, 0.35);
    EXPECT_EQ(decoded.meters[3].label, "d");
}

TEST(AppStateVisual, FirstButtonOfEachActionWinsThenThreeAreKept) {
    const Visual decoded = Visual::decodeVisualEnvelope(envelopeWithSpec(
        R"({"view":"memory","title":"t","headline":"h","actions":[)"
        R"({"action":"browseMemory","title":"First","is_prominent":true},)"
        R"({"action":"browseMemory","title":"Second","is_prominent":false},)"
        R"({"action":"openSettings","title":"Settings","is_prominent":false},)"
        R"({"action":"openPrivacy","title":"Privacy","is_prominent":false},)"
        R"({"action":"pauseCapture","title":"Pause","is_prominent":false}]})"));
    ASSERT_EQ(decoded.actions.size(), 3u);
    EXPECT_EQ(decoded.actions[0], (AppStateButton{AppStateAction::browseMemory, "First", true}));
    EXPECT_EQ(decoded.actions[1].action, AppStateAction::openSettings);
    EXPECT_EQ(decoded.actions[2].action, AppStateAction::openPrivacy);
}

TEST(AppStateVisual, DecodingFailuresComeFromTheReaderUnchanged) {
    for (const std::string& text : {
             std::string(R"({"kind":"app_state"})"),
             envelopeWithSpec(R"({"view":"memory","headline":"h"})"),
             envelopeWithSpec(R"({"view":"settings","title":"t","headline":"h"})"),
             envelopeWithSpec(R"({"view":"memory","title":"t","headline":"h","actions":[{"action":"browseMemory","title":"b"}]})"),
             envelopeWithSpec(R"({"view":"memory","title":"t","headline":"h","actions":[{"action":"quit","title":"b","is_prominent":true}]})"),
             envelopeWithSpec(R"({"view":"memory","title":"t","headline":"h","meters":[{"label":"l","value":"v","fraction":true,"is_at_ceiling":false}]})"),
             envelopeWithSpec(R"({"view":"memory","title":"t","headline":"h","rows":{}})"),
             envelopeWithSpec("[]"),
             std::string(R"({"kind":"app_state","spec":)"),
         }) {
        EXPECT_THROW(Visual::decodeVisualEnvelope(text), json::JsonError) << text;
    }
}

TEST(AppStateVisual, OtherKindsAreRefusedWithTheKindFound) {
    for (const char* kind : {"App_State", "chart", ""}) {
        try {
            Visual::decodeVisualEnvelope(R"({"kind":")" + std::string(kind) +
                                         R"(","spec":{"view":"memory","title":"t","headline":"h"}})");
            ADD_FAILURE() << "accepted " << kind;
        } catch (const AppStateVisualEnvelopeError& e) {
            EXPECT_EQ(e, AppStateVisualEnvelopeError::unexpectedKind(kind));
            EXPECT_EQ(e.foundKind(), kind);
        }
    }
}

TEST(AppStateVisual, TextThatIsNotUtf8IsRefusedBeforeDecoding) {
    try {
        Visual::decodeVisualEnvelope(envelopeWithSpec("{\"view\":\"memory\",\"title\":\"\xC3\",\"headline\":\"h\"}"));
        ADD_FAILURE() << "accepted";
    } catch (const AppStateVisualEnvelopeError& e) {
        EXPECT_EQ(e.errorCase(), AppStateVisualEnvelopeError::Case::invalidUTF8);
    }
}

TEST(AppStateVisual, NonFiniteFractionCannotBeEncoded) {
    Visual bad = card();
    bad.meters[0].fraction = std::numeric_limits<double>::infinity();
    try {
        (void)bad.encodedVisualEnvelope();
        ADD_FAILURE() << "encoded";
    } catch (const json::JsonError& e) {
        EXPECT_EQ(e.errorCase(), json::JsonError::Case::invalidValue);
    }
}

} // namespace
} // namespace vesk::kit
