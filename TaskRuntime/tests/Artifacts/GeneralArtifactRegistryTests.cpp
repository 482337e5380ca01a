#include "TaskRuntime/Artifacts/GeneralArtifactRegistry.h"

#include "Base/Crypto/Bytes.h"
#include "TaskRuntime/Digests/TaskDigests.h"
#include "TaskRuntime/tests/GeneralTaskFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::tasks {
namespace {

using Case = GeneralArtifactRegistryErrorCase;
using Kind = kit::GeneralTaskArtifactKind;
using Level = kit::GeneralTaskVerificationLevel;
using kit::GeneralTaskArtifact;
using kit::GeneralTaskArtifactVerification;

std::optional<Case> registryError(const std::function<void()>& body) {
    try {
        body();
    } catch (const GeneralArtifactRegistryError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

struct Fixture : testing::GeneralTaskFixture {
    GeneralArtifactRegistry registry{url};

    GeneralTaskArtifact note(const std::string& text, std::optional<UUID> id = std::nullopt) const {
        GeneralTaskArtifact artifact;
        artifact.id = id.value_or(UUID::random());
        artifact.taskID = taskID;
        artifact.kind = Kind::researchNote;
        artifact.title = "Public research \u2014 partial source log";
        artifact.mimeType = "text/plain";
        artifact.byteCount = text.size();
        artifact.sha256 = sha256Hex(text);
        artifact.location.id = UUID::random();
        artifact.location.kind = kit::GeneralTaskResourceHandle::Kind::privateResult;
        artifact.provenanceIDs = {UUID::random()};
        artifact.createdAt = now;
        return artifact;
    }

    GeneralTaskArtifact add(const std::string& text) {
        const auto artifact = note(text);
        registry.registerPrivateTextCandidate(artifact, crypto::toBytes(text));
        return artifact;
    }

    GeneralTaskArtifactVerification check(const GeneralTaskArtifact& artifact, Level level, bool passed,
                                          std::optional<std::string> evidence = std::nullopt) {
        GeneralTaskArtifactVerification verification{UUID::random(), artifact.id, level, "research.text.readback",
                                                     evidence.value_or(artifact.sha256), passed, now};
        registry.recordVerification(verification);
        return verification;
    }
};

TEST(GeneralArtifactRegistryTest, ANoteIsRegisteredVerifiedValidatedAndReadBack) {
    Fixture f;
    const std::string text = "Page attempts: 1 / 3\n";
    const auto artifact = f.add(text);
    EXPECT_EQ(f.registry.privateText(artifact.id), crypto::toBytes(text));
    EXPECT_EQ(f.registry.list(f.taskID), std::vector<GeneralTaskArtifact>{artifact});

    f.check(artifact, Level::structure, true);
    const auto validated = f.registry.markValidated(artifact.id, {Level::structure});
    EXPECT_EQ(validated, artifact.withPhase(kit::GeneralTaskArtifactPhase::validated));
    EXPECT_EQ(f.registry.list(f.taskID), std::vector<GeneralTaskArtifact>{validated});
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_artifacts WHERE phase = 'validated'"), 1);
    EXPECT_EQ(f.registry.privateText(artifact.id), crypto::toBytes(text));

    EXPECT_EQ(registryError([&] { f.check(artifact, Level::behavior, true); }), Case::invalidTransition);
    EXPECT_EQ(registryError([&] { f.registry.markValidated(artifact.id, {Level::structure}); }),
              Case::invalidTransition);
    EXPECT_EQ(registryError([&] { f.registry.privateText(UUID::random()); }), Case::missingArtifact);
    EXPECT_TRUE(f.registry.list(UUID::random()).empty());
}

TEST(GeneralArtifactRegistryTest, CandidateRulesAndTextBounds) {
    Fixture f;
    struct RuleCase {
        std::string name;
        std::function<void(GeneralTaskArtifact&, std::string&)> change;
        std::optional<Case> expected;
    };
    const std::string limit(GeneralArtifactRegistry::kMaximumPrivateTextBytes, 'n');
    const std::vector<RuleCase> cases = {
        {"a note", [](auto&, auto&) {}, std::nullopt},
        {"empty text", [](auto&, auto& t) { t.clear(); }, std::nullopt},
        {"text of exactly 262144 bytes", [&](auto&, auto& t) { t = limit; }, std::nullopt},
        {"text of 262145 bytes", [&](auto&, auto& t) { t = limit + "n"; }, Case::invalidArtifact},
        {"bytes that are not UTF-8", [](auto&, auto& t) { t = "caf\xE9"; }, Case::invalidArtifact},
        {"an upper-case digest", [](auto& a, auto&) { a.sha256 = std::string(64, 'A'); }, Case::invalidArtifact},
        {"a validated phase", [](auto& a, auto&) { a.phase = kit::GeneralTaskArtifactPhase::validated; },
         Case::invalidArtifact},
        {"a location of another kind",
         [](auto& a, auto&) { a.location.kind = kit::GeneralTaskResourceHandle::Kind::selectedFile; },
         Case::invalidArtifact},
        {"a location with an account", [](auto& a, auto&) { a.location.accountID = "me"; }, Case::invalidArtifact},
        {"an empty title", [](auto& a, auto&) { a.title.clear(); }, Case::invalidArtifact},
        {"a title of 161 bytes", [](auto& a, auto&) { a.title = std::string(161, 't'); }, Case::invalidArtifact},
        {"a repeated provenance id",
         [](auto& a, auto&) { a.provenanceIDs.push_back(a.provenanceIDs.front()); }, Case::invalidArtifact},
        {"a capital in the media type", [](auto& a, auto&) { a.mimeType = "Text/plain"; }, Case::invalidArtifact},
        {"another media type", [](auto& a, auto&) { a.mimeType = "text/markdown"; }, Case::invalidArtifact},
        {"a table", [](auto& a, auto&) { a.kind = Kind::table; }, Case::invalidArtifact},
        {"a source link", [](auto& a, auto&) { a.kind = Kind::sourceLink; }, Case::invalidArtifact},
        {"a non-finite time",
         [](auto& a, auto&) { a.createdAt = Date::fromReferenceSeconds(std::numeric_limits<double>::infinity()); },
         Case::invalidArtifact},
    };
    for (const auto& c : cases) {
        std::string text = "note";
        auto artifact = f.note(text);
        c.change(artifact, text);
        if (artifact.sha256 == sha256Hex("note")) {
            artifact.sha256 = sha256Hex(text);
            artifact.byteCount = text.size();
        }
        EXPECT_EQ(registryError([&] { f.registry.registerPrivateTextCandidate(artifact, crypto::toBytes(text)); }),
                  c.expected)
            << c.name;
        if (!c.expected) {
            EXPECT_EQ(f.registry.privateText(artifact.id), crypto::toBytes(text)) << c.name;
        }
    }
    auto wrongCount = f.note("abc");
    wrongCount.byteCount = 4;
    EXPECT_EQ(registryError([&] { f.registry.registerPrivateTextCandidate(wrongCount, crypto::toBytes("abc")); }),
              Case::invalidArtifact);
    EXPECT_EQ(registryError([&] { f.registry.registerPrivateTextCandidate(f.note("abc"), crypto::toBytes("abd")); }),
              Case::invalidArtifact);
}

TEST(GeneralArtifactRegistryTest, RegistrationNeedsAnOpenTaskAndRoom) {
    Fixture f;
    const auto first = f.note("one");
    f.registry.registerPrivateTextCandidate(first, crypto::toBytes("one"));
    auto again = f.note("two", first.id);
    EXPECT_EQ(registryError([&] { f.registry.registerPrivateTextCandidate(again, crypto::toBytes("two")); }),
              Case::duplicateArtifact);
    EXPECT_EQ(f.registry.privateText(first.id), crypto::toBytes("one"));

    auto otherTask = f.note("x");
    otherTask.taskID = UUID::random();
    EXPECT_EQ(registryError([&] { f.registry.registerPrivateTextCandidate(otherTask, crypto::toBytes("x")); }),
              Case::missingTask);
    for (const char* phase : {"reconciling", "cancelled", "researchDataErased", "Running"}) {
        f.sql("UPDATE general_tasks SET phase = ?", {std::string(phase)});
        EXPECT_EQ(registryError([&] { f.add("x"); }), Case::invalidTransition) << phase;
    }
    f.sql("UPDATE general_tasks SET phase = 'paused'");

    // Validated artifacts count towards the 16; other phases do not.
    f.check(first, Level::structure, true);
    f.registry.markValidated(first.id, {Level::structure});
    f.sql("INSERT INTO general_task_artifacts VALUES (?, ?, 'delivered', X'7B7D')",
          {UUID::random().uuidString(), f.taskID.uuidString()});
    for (int i = 1; i < 16; ++i) f.add("note " + std::to_string(i));
    EXPECT_EQ(registryError([&] { f.add("the seventeenth"); }), Case::invalidArtifact);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_artifact_private_text"), 16);
}

TEST(GeneralArtifactRegistryTest, TheLatestCheckOfEachRequiredLevelDecides) {
    Fixture f;
    EXPECT_EQ(registryError([&] { f.registry.markValidated(UUID::random(), {}); }), Case::incompleteVerification);
    EXPECT_EQ(registryError([&] { f.registry.markValidated(UUID::random(), {Level::structure}); }),
              Case::missingArtifact);

    const auto artifact = f.add("text");
    auto bad = GeneralTaskArtifactVerification{UUID::random(), artifact.id, Level::structure, "Research", artifact.sha256,
                                               true, f.now};
    EXPECT_EQ(registryError([&] { f.registry.recordVerification(bad); }), Case::invalidVerification);
    bad.verifierID = "research.ok";
    bad.evidenceSHA256 = std::string(64, 'F');
    EXPECT_EQ(registryError([&] { f.registry.recordVerification(bad); }), Case::invalidVerification);
    bad.artifactID = UUID::random();
    bad.evidenceSHA256 = artifact.sha256;
    EXPECT_EQ(registryError([&] { f.registry.recordVerification(bad); }), Case::missingArtifact);

    f.check(artifact, Level::structure, false);
    f.check(artifact, Level::structure, true);  // a later pass completes the level
    f.check(artifact, Level::behavior, true);
    f.check(artifact, Level::behavior, false);  // a later failure undoes it
    EXPECT_EQ(registryError([&] { f.registry.markValidated(artifact.id, {Level::structure, Level::behavior}); }),
              Case::incompleteVerification);
    EXPECT_EQ(registryError([&] { f.registry.markValidated(artifact.id, {Level::userGoal}); }),
              Case::incompleteVerification);
    EXPECT_EQ(f.registry.markValidated(artifact.id, {Level::structure}).phase,
              kit::GeneralTaskArtifactPhase::validated);
}

TEST(GeneralArtifactRegistryTest, ANoteNeedsItsOwnDigestAsStructureEvidenceAndIntactText) {
    Fixture f;
    const auto artifact = f.add("text");
    f.check(artifact, Level::structure, true, std::string(64, '0'));
    f.check(artifact, Level::userGoal, true);
    EXPECT_EQ(registryError([&] { f.registry.markValidated(artifact.id, {Level::userGoal}); }),
              Case::invalidVerification);

    const auto altered = f.add("original");
    f.check(altered, Level::structure, true);
    f.sql("UPDATE general_artifact_private_text SET bytes = CAST('origina1' AS BLOB) WHERE artifact_id = ?",
          {altered.id.uuidString()});
    EXPECT_EQ(registryError([&] { f.registry.markValidated(altered.id, {Level::structure}); }), Case::invalidArtifact);
    EXPECT_EQ(registryError([&] { f.registry.privateText(altered.id); }), Case::invalidArtifact);
}

TEST(GeneralArtifactRegistryTest, ListingFollowsTheIdTextNotTheOrderOfCreation) {
    Fixture f;
    const auto later = f.note("b", UUID::fromString("00000000-0000-4000-8000-000000000001"));
    const auto earlier = f.note("a", UUID::fromString("FFFFFFFF-0000-4000-8000-000000000001"));
    f.registry.registerPrivateTextCandidate(earlier, crypto::toBytes("a"));
    f.registry.registerPrivateTextCandidate(later, crypto::toBytes("b"));
    EXPECT_EQ(f.registry.list(f.taskID), (std::vector<GeneralTaskArtifact>{later, earlier}));
}

} // namespace
} // namespace vesk::tasks
