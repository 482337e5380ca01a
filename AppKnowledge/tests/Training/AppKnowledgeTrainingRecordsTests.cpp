#include "AppKnowledge/Training/AppKnowledgeTrainingRecords.h"

#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

namespace vesk::appknowledge {
namespace {

const std::string kCheckpoint =
    R"({"id":"0b3c6a0e-1f1e-4d4b-9a8f-6f1d2c3b4a59","pairId":"1B3C6A0E-1F1E-4D4B-9A8F-6F1D2C3B4A59",)"
    R"("stage":"before","capturedAt":"2025-03-01T09:30:00Z","targets":[],"sanitization":{"acceptedCount":0,"droppedCounts":[]}})";

template <class T>
T decoded(const std::string& text) {
    return json::decode<T>(json::parse(text));
}

TEST(AppKnowledgeTrainingRecords, RetentionAcceptsOneToThirtyDays) {
    EXPECT_EQ(AppKnowledgeTrainingRetention(1).days(), 1);
    EXPECT_EQ(AppKnowledgeTrainingRetention(30).days(), 30);
    EXPECT_THROW(AppKnowledgeTrainingRetention(0), AppKnowledgeTrainingRetentionError);
    EXPECT_THROW(AppKnowledgeTrainingRetention(31), AppKnowledgeTrainingRetentionError);
    EXPECT_EQ(AppKnowledgeTrainingRetention::defaultPolicy().days(), 7);
}

TEST(AppKnowledgeTrainingRecords, CheckpointsReadOptionalPartsAsAbsentAndWriteUpperCaseIds) {
    const auto checkpoint = decoded<AppKnowledgeTrainingCheckpoint>(kCheckpoint);
    EXPECT_EQ(checkpoint.primaryTarget, std::nullopt);
    EXPECT_EQ(checkpoint.action, std::nullopt);
    EXPECT_EQ(checkpoint.verification, std::nullopt);
    const std::string written = json::write(json::Value(checkpoint));
    EXPECT_NE(written.find(R"("id":"0B3C6A0E-1F1E-4D4B-9A8F-6F1D2C3B4A59")"), std::string::npos);
    EXPECT_EQ(decoded<AppKnowledgeTrainingCheckpoint>(written), checkpoint);

    std::string noSanitization = kCheckpoint;
    noSanitization.erase(noSanitization.find(R"(,"sanitization")"));
    EXPECT_THROW(decoded<AppKnowledgeTrainingCheckpoint>(noSanitization + "}"), json::JsonError);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {R"("stage":"before")", R"("stage":"during")"},
             {R"("capturedAt":"2025-03-01T09:30:00Z")", R"("capturedAt":762514200)"},
             {R"("capturedAt":"2025-03-01T09:30:00Z")", R"("capturedAt":"2025-03-01")"},
             {R"("targets":[])", R"("targets":[],"action":"click")"},
             {R"("droppedCounts":[])", R"("droppedCounts":{"duplicate":1})"},
             {R"("droppedCounts":[])", R"("droppedCounts":["duplicate",1,"overLimit"])"},
         }) {
        std::string text = kCheckpoint;
        text.replace(text.find(from), from.size(), to);
        EXPECT_THROW(decoded<AppKnowledgeTrainingCheckpoint>(text), json::JsonError) << to;
    }
}

TEST(AppKnowledgeTrainingRecords, DroppedCountsAlternateReasonsAndCountsAndDatesLoseTheirFraction) {
    AppKnowledgeTrainingSanitizationSummary summary{3, {{AppKnowledgeTrainingDropReason::unsafeLabel, 2},
                                                        {AppKnowledgeTrainingDropReason::duplicate, 1}}};
    const json::Value encoded(summary);
    EXPECT_EQ(encoded["droppedCounts"].size(), 4u);
    EXPECT_EQ(json::decode<AppKnowledgeTrainingSanitizationSummary>(encoded), summary);

    const AppKnowledgeTrainingVerification verification{AppKnowledgeTrainingVerificationMethod::developerConfirmed,
                                                        Date::fromUnixSeconds(1740821400.75), true};
    const json::Value written(verification);
    EXPECT_EQ(written["verifiedAt"], "2025-03-01T09:30:00Z");
    EXPECT_EQ(json::decode<AppKnowledgeTrainingVerification>(written).verifiedAt, Date::fromUnixSeconds(1740821400));
}

TEST(AppKnowledgeTrainingRecords, DraftsApprovalAndExportEnvelope) {
    AppKnowledgeTrainingDraft draft;
    draft.revision = 4;
    draft.approvedRevision = 3;
    EXPECT_FALSE(draft.isApprovedForPublishing());
    draft.approvedRevision = 4;
    EXPECT_TRUE(draft.isApprovedForPublishing());
    draft.scope = KnowledgeScope::application("a.app", "A");
    draft.taskName = "T";
    json::Value value(draft);
    value["approvedRevision"] = nullptr;
    EXPECT_EQ(json::decode<AppKnowledgeTrainingDraft>(value).approvedRevision, std::nullopt);

    const auto envelope = decoded<AppKnowledgeTrainingExportEnvelope>(
        R"({"format":"something else","exportedAt":"2025-03-01T09:30:00Z","drafts":[]})");
    EXPECT_EQ(envelope.format, "something else");
    EXPECT_EQ(instruction(AppKnowledgeTrainingAction::toggle, {"AXCheckBox", "Wrap", true}), "Toggle AXCheckBox \"Wrap\".");
    EXPECT_EQ(instruction(AppKnowledgeTrainingAction::enterText, {"AXTextField", "Name", true}),
              "Focus AXTextField \"Name\" and enter the intended value.");
}

} // namespace
} // namespace vesk::appknowledge
