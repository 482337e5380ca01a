#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Json/Coding.h"
#include "VeskKit/Policies/TaskAuthority/ApprovedTaskPlan.h"

namespace vesk::kit {
namespace {

using Format = ApprovedTaskOutputFormat;
using Phase = ApprovedTaskPhase;

ApprovedTaskPlan samplePlan() {
    ApprovedTaskPlan p;
    p.id = "task_1";
    p.title = "Q3 deck";
    p.summary = "Make a deck/report";
    p.details = {"Slide 1", "a/b \xC3\xA6"};
    p.source = {"src-1", "Sales.xlsx", std::string(64, 'a')};
    p.destination = {"local-tavren-results", "Tavren Results", std::nullopt};
    p.outputFormats = {Format::pptx, Format::docx};
    p.requestData = {0xFB, 0xFF}; // Base64 "+/8="
    // 2025-01-01T00:00:00.0005Z
    p.createdAt = Date::fromReferenceSeconds(757382400.0005);
    p.maximumOutputBytes = 26214400;
    p.maximumAttempts = 3;
    p.maximumActiveSeconds = 900;
    return p;
}

constexpr const char* kSampleManifest =
    R"({"createdAt":1735689600000.5,"destination":{"displayName":"Tavren Results","id":"local-tavren-results"},)"
    R"("details":["Slide 1","a\/b )"
    "\xC3\xA6"
    R"("],"id":"task_1","maximumActiveSeconds":900,"maximumAttempts":3,"maximumOutputBytes":26214400,)"
    R"("outputFormats":["pptx","docx"],"requestData":"+\/8=",)"
    R"("source":{"displayName":"Sales.xlsx","id":"src-1","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},)"
    R"("summary":"Make a deck\/report","title":"Q3 deck"})";

// SHA-256 of the bytes above, computed independently of this code.
constexpr const char* kSampleDigest =
    "c504499d2ad906a2bb7611b36442994a2eb267ad0accf78ecfa0f5401c446c68";

TEST(TaskAuthorityApprovedPlan, ManifestBytesAndDigest) {
    const auto plan = samplePlan();
    EXPECT_EQ(plan.canonicalManifest(), kSampleManifest);
    EXPECT_EQ(plan.manifestSHA256(), kSampleDigest);
}

TEST(TaskAuthorityApprovedPlan, AbsentAndEmptyBookmarksDiffer) {
    auto absent = samplePlan();
    auto empty = samplePlan();
    empty.destination.bookmarkData = std::vector<std::uint8_t>{};
    EXPECT_EQ(absent.canonicalManifest().find("bookmarkData"), std::string::npos);
    EXPECT_NE(empty.canonicalManifest().find(R"("destination":{"bookmarkData":"","displayName")"),
              std::string::npos);
    EXPECT_NE(absent.manifestSHA256(), empty.manifestSHA256());
    EXPECT_NE(absent, empty);

    auto some = samplePlan();
    some.destination.bookmarkData = std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF};
    EXPECT_NE(some.canonicalManifest().find(R"("bookmarkData":"\/\/\/\/")"), std::string::npos);
}

TEST(TaskAuthorityApprovedPlan, EveryFieldChangesTheDigest) {
    const std::string base = samplePlan().manifestSHA256();
    const std::vector<std::function<void(ApprovedTaskPlan&)>> changes = {
        [](auto& p) { p.id = "task_2"; },
        [](auto& p) { p.title = "Q3 deck "; },
        [](auto& p) { p.summary = ""; },
        [](auto& p) { p.details.pop_back(); },
        [](auto& p) { p.source.sha256[0] = 'b'; },
        [](auto& p) { p.destination.displayName = "Results"; },
        [](auto& p) { p.outputFormats = {Format::docx, Format::pptx}; },
        [](auto& p) { p.requestData[1] = 0xFE; },
        [](auto& p) { p.createdAt = p.createdAt.addingTimeInterval(0.00025); },
        [](auto& p) { p.maximumOutputBytes += 1; },
        [](auto& p) { p.maximumAttempts = 5; },
        [](auto& p) { p.maximumActiveSeconds = 900.5; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto p = samplePlan();
        changes[i](p);
        EXPECT_NE(p.manifestSHA256(), base) << "change " << i;
    }
    EXPECT_EQ(samplePlan().manifestSHA256(), base);
}

TEST(TaskAuthorityApprovedPlan, FloatingValuesAreWrittenShortestPositional) {
    auto p = samplePlan();
    p.maximumActiveSeconds = 0.5;
    p.createdAt = Date::fromUnixMillis(1735689600000);
    const std::string bytes = p.canonicalManifest();
    EXPECT_NE(bytes.find(R"("maximumActiveSeconds":0.5,)"), std::string::npos);
    EXPECT_NE(bytes.find(R"({"createdAt":1735689600000,)"), std::string::npos);
}

TEST(TaskAuthorityApprovedPlan, NonFiniteValuesCannotBeDigested) {
    auto p = samplePlan();
    p.maximumActiveSeconds = NAN;
    EXPECT_THROW((void)p.manifestSHA256(), json::JsonError);
    p = samplePlan();
    p.createdAt = Date::fromReferenceSeconds(INFINITY);
    EXPECT_THROW((void)p.manifestSHA256(), json::JsonError);
}

TEST(TaskAuthorityApprovedPlan, PlainJsonUsesReferenceSecondsAndBase64AndRoundTrips) {
    auto p = samplePlan();
    p.destination.bookmarkData = std::vector<std::uint8_t>{1, 2, 3};
    const auto j = nlohmann::json(p);
    EXPECT_EQ(j.at("createdAt").get<double>(), 757382400.0005);
    EXPECT_EQ(j.at("requestData"), "+/8=");
    EXPECT_EQ(j.at("destination").at("bookmarkData"), "AQID");
    EXPECT_EQ(json::parse(json::write(j)).get<ApprovedTaskPlan>(), p);
}

TEST(TaskAuthorityApprovedPlan, PlainJsonDecodingFailures) {
    const auto base = nlohmann::json(samplePlan());
    const std::vector<std::function<void(nlohmann::json&)>> breaks = {
        [](auto& j) { j.erase("details"); },
        [](auto& j) { j["source"].erase("sha256"); },
        [](auto& j) { j["destination"].erase("displayName"); },
        [](auto& j) { j["outputFormats"] = {"pdf"}; },
        [](auto& j) { j["outputFormats"] = {"PPTX"}; },
        [](auto& j) { j["requestData"] = "not base64!"; },
        [](auto& j) { j["destination"]["bookmarkData"] = "A"; },
        [](auto& j) { j["maximumAttempts"] = 2.5; },
        [](auto& j) { j["maximumActiveSeconds"] = "900"; },
        [](auto& j) { j["createdAt"] = true; },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        auto j = base;
        breaks[i](j);
        EXPECT_THROW((void)json::decode<ApprovedTaskPlan>(j), json::JsonError) << "case " << i;
    }
    auto nullBookmark = base;
    nullBookmark["destination"]["bookmarkData"] = nullptr;
    EXPECT_EQ(json::decode<ApprovedTaskPlan>(nullBookmark).destination.bookmarkData, std::nullopt);
}

TEST(TaskAuthorityApprovedPlan, PhasesAndTheirPredicates) {
    std::vector<Phase> terminal;
    std::vector<Phase> working;
    for (Phase phase : kAllApprovedTaskPhases) {
        EXPECT_EQ(approvedTaskPhaseFromString(toString(phase)), phase);
        if (isTerminal(phase)) terminal.push_back(phase);
        if (isWorking(phase)) working.push_back(phase);
    }
    EXPECT_EQ(terminal, (std::vector<Phase>{Phase::completed, Phase::cancelled, Phase::failed}));
    EXPECT_EQ(working, (std::vector<Phase>{Phase::running, Phase::validating, Phase::delivering,
                                           Phase::pausing, Phase::recovering, Phase::stopping}));
    EXPECT_EQ(approvedTaskPhaseFromString("NeedsApproval"), std::nullopt);
    EXPECT_EQ(approvedTaskPhaseFromString("needsApproval"), Phase::needsApproval);
    EXPECT_THROW((void)json::decode<Phase>(nlohmann::json("Queued")), json::JsonError);
    EXPECT_EQ(outputFormatFromString("docx"), Format::docx);
    EXPECT_EQ(outputFormatFromString("xlsx"), std::nullopt);
}

ApprovedTaskArtifact artifact(std::string id, bool delivered) {
    return {id, id + ".pptx", Format::pptx, std::string(64, 'c'), 2048,
            "file:///home/u/Tavren%20Results/" + id + ".pptx", delivered};
}

TEST(TaskAuthorityApprovedPlan, SnapshotKeepsOnlyDeliveredArtifactsButDecodingKeepsAll) {
    const ApprovedTaskSnapshot snapshot(
        "task_1", samplePlan(), 2, 5, Phase::completed,
        {artifact("a", true), artifact("b", false), artifact("c", true)}, std::nullopt,
        Date::fromReferenceSeconds(757386000), false, false);
    ASSERT_EQ(snapshot.artifacts.size(), 2u);
    EXPECT_EQ(snapshot.artifacts[0].id, "a");
    EXPECT_EQ(snapshot.artifacts[1].id, "c");

    auto j = nlohmann::json(snapshot);
    EXPECT_FALSE(j.contains("errorMessage"));
    j["artifacts"].push_back(nlohmann::json(artifact("d", false)));
    const auto decoded = j.get<ApprovedTaskSnapshot>();
    ASSERT_EQ(decoded.artifacts.size(), 3u);
    EXPECT_EQ(decoded.artifacts[2].id, "d");
    EXPECT_FALSE(decoded.errorMessage);
}

TEST(TaskAuthorityApprovedPlan, SnapshotJsonRoundTripAndFailures) {
    const ApprovedTaskSnapshot snapshot("task_1", samplePlan(), 18446744073709551615ull, -3,
                                        Phase::needsApproval, {artifact("a", true)},
                                        "The approval expired.", Date::fromReferenceSeconds(1.25),
                                        true, false);
    const auto j = nlohmann::json(snapshot);
    EXPECT_EQ(json::parse(json::write(j)).get<ApprovedTaskSnapshot>(), snapshot);

    const std::vector<std::function<void(nlohmann::json&)>> breaks = {
        [](auto& j) { j.erase("canRetry"); },
        [](auto& j) { j["generation"] = -1; },
        [](auto& j) { j["phase"] = "needsapproval"; },
        [](auto& j) { j["artifacts"][0].erase("isDelivered"); },
        [](auto& j) { j["artifacts"][0]["format"] = "pdf"; },
        [](auto& j) { j["artifacts"][0]["location"] = 7; },
        [](auto& j) { j["errorMessage"] = 1; },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        auto broken = j;
        breaks[i](broken);
        EXPECT_THROW((void)json::decode<ApprovedTaskSnapshot>(broken), json::JsonError) << "case " << i;
    }
}

} // namespace
} // namespace vesk::kit
