#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Json/Coding.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskArtifact.h"

namespace vesk::kit {
namespace {

using Phase = GeneralTaskArtifactPhase;
using Policy = GeneralTaskArtifactOpenPolicy;
using ResourceKind = GeneralTaskResourceHandle::Kind;

GeneralTaskArtifact note(Phase phase = Phase::candidate, std::string mimeType = "text/plain",
                         ResourceKind location = ResourceKind::privateResult) {
    GeneralTaskArtifact a;
    a.id = *UUID::fromString("A1000000-0000-4000-8000-000000000001");
    a.taskID = *UUID::fromString("22222222-2222-4222-8222-222222222222");
    a.kind = GeneralTaskArtifactKind::researchNote;
    a.title = "Research note";
    a.mimeType = std::move(mimeType);
    a.byteCount = 18446744073709551615ull;
    a.sha256 = std::string(64, 'e');
    a.location = {*UUID::fromString("A0000000-0000-4000-8000-000000000001"), location, {}, {}, {}};
    a.provenanceIDs = {*UUID::fromString("B0000000-0000-4000-8000-000000000002"),
                       *UUID::fromString("0B000000-0000-4000-8000-000000000003")};
    a.createdAt = Date::fromReferenceSeconds(757382400.75);
    a.phase = phase;
    return a;
}

TEST(TaskAuthorityArtifact, WithPhaseChangesOnlyThePhase) {
    const auto candidate = note();
    const auto validated = candidate.withPhase(Phase::validated);
    EXPECT_EQ(validated.phase, Phase::validated);
    EXPECT_EQ(validated.withPhase(Phase::candidate), candidate);
    EXPECT_EQ(candidate.phase, Phase::candidate);
    EXPECT_EQ(candidate.withPhase(Phase::candidate), candidate);
    EXPECT_EQ(note(Phase::delivered).withPhase(Phase::candidate), candidate);
}

struct PolicyCase {
    Phase phase;
    const char* mimeType;
    ResourceKind location;
    Policy expected;
};

TEST(TaskAuthorityArtifact, OpenPolicy) {
    const PolicyCase cases[] = {
        {Phase::candidate, "text/plain", ResourceKind::privateResult, Policy::unavailable},
        {Phase::validated, "application/pdf", ResourceKind::privateResult, Policy::unavailable},
        {Phase::delivered, "text/plain", ResourceKind::selectedFolder, Policy::downloadOnly},
        {Phase::externallyPublished, "application/pdf", ResourceKind::remoteObject,
         Policy::downloadOnly},
        {Phase::delivered, "text/plain", ResourceKind::privateResult, Policy::trustedUserOpen},
        {Phase::externallyPublished, "text/plain", ResourceKind::privateResult,
         Policy::trustedUserOpen},
        {Phase::delivered, "Text/Plain", ResourceKind::privateResult, Policy::downloadOnly},
        {Phase::delivered, "text/plain; charset=utf-8", ResourceKind::privateResult,
         Policy::downloadOnly},
        {Phase::delivered, " text/plain", ResourceKind::privateResult, Policy::downloadOnly},
        {Phase::delivered, "text/html", ResourceKind::privateResult, Policy::downloadOnly},
        {Phase::delivered, "application/x-sh", ResourceKind::privateResult, Policy::downloadOnly},
        {Phase::delivered, "", ResourceKind::privateResult, Policy::downloadOnly},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openPolicyForArtifact(note(c.phase, c.mimeType, c.location)), c.expected)
            << c.mimeType << " in phase " << toString(c.phase);
    }
    for (const char* type :
         {"application/pdf", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
          "application/vnd.openxmlformats-officedocument.presentationml.presentation",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "text/plain",
          "text/csv", "application/json", "image/png", "image/jpeg"}) {
        EXPECT_EQ(openPolicyForArtifact(note(Phase::delivered, type)), Policy::trustedUserOpen)
            << type;
    }
}

TEST(TaskAuthorityArtifact, JsonRoundTripAndForm) {
    const auto a = note(Phase::externallyPublished);
    const auto j = nlohmann::json(a);
    EXPECT_EQ(j.at("createdAt").get<double>(), 757382400.75);
    EXPECT_EQ(j.at("location"), (nlohmann::json{{"id", "A0000000-0000-4000-8000-000000000001"},
                                                {"kind", "privateResult"}}));
    EXPECT_EQ(j.at("byteCount").get<std::uint64_t>(), a.byteCount);
    EXPECT_EQ(json::parse(json::write(j)).get<GeneralTaskArtifact>(), a);

    GeneralTaskArtifactVerification v{*UUID::fromString("A2000000-0000-4000-8000-000000000001"),
                                      a.id,
                                      GeneralTaskVerificationLevel::sourceCorrectness,
                                      "research.text.readback",
                                      a.sha256,
                                      true,
                                      Date::fromReferenceSeconds(-12.5)};
    const std::string text = json::write(nlohmann::json(v));
    EXPECT_EQ(text,
              R"({"artifactID":"A1000000-0000-4000-8000-000000000001","checkedAt":-12.5,)"
              R"("evidenceSHA256":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee",)"
              R"("id":"A2000000-0000-4000-8000-000000000001","level":"sourceCorrectness","passed":true,)"
              R"("verifierID":"research.text.readback"})");
    EXPECT_EQ(json::parse(text).get<GeneralTaskArtifactVerification>(), v);
}

TEST(TaskAuthorityArtifact, DecodingFailures) {
    const auto base = nlohmann::json(note());
    auto empty = base;
    empty["provenanceIDs"] = nlohmann::json::array();
    empty["title"] = "";
    empty["sha256"] = "not a digest";
    EXPECT_NO_THROW((void)json::decode<GeneralTaskArtifact>(empty));

    const std::vector<std::function<void(nlohmann::json&)>> breaks = {
        [](auto& j) { j.erase("provenanceIDs"); },
        [](auto& j) { j["provenanceIDs"] = nullptr; },
        [](auto& j) { j["byteCount"] = -1; },
        [](auto& j) { j["byteCount"] = 1.5; },
        [](auto& j) { j["byteCount"] = "1"; },
        [](auto& j) { j["kind"] = "note"; },
        [](auto& j) { j["phase"] = "Delivered"; },
        [](auto& j) { j["location"].erase("kind"); },
        [](auto& j) { j["location"] = "privateResult"; },
        [](auto& j) { j["createdAt"] = nullptr; },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        auto j = base;
        breaks[i](j);
        EXPECT_THROW((void)json::decode<GeneralTaskArtifact>(j), json::JsonError) << "case " << i;
    }
    auto whole = base;
    whole["byteCount"] = 1024.0;
    EXPECT_EQ(json::decode<GeneralTaskArtifact>(whole).byteCount, 1024u);

    const auto verification = nlohmann::json(GeneralTaskArtifactVerification{});
    for (const char* level : {"Structure", "structures", "userGOAL", ""}) {
        auto j = verification;
        j["level"] = level;
        EXPECT_THROW((void)json::decode<GeneralTaskArtifactVerification>(j), json::JsonError)
            << level;
    }
    auto passed = verification;
    passed["passed"] = 1;
    EXPECT_THROW((void)json::decode<GeneralTaskArtifactVerification>(passed), json::JsonError);
}

} // namespace
} // namespace vesk::kit
