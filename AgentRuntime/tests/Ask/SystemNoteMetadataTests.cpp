#include "AgentRuntime/Ask/SystemNoteMetadata.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

using Outcome = kit::AcceptedAskRequestOutcome;
constexpr std::string_view kEmptyProvenance = R"("_vesk_cloud_provenance":{"bundle_ids":[],"complete":false,"urls":[]})";

TEST(SystemNoteMetadata, ExactBytesOfEachKind) {
    EXPECT_EQ(systemNoteMetadata(kComputerUseOutcomeKind, "s1", "completed", std::nullopt, std::nullopt, std::nullopt),
              "{" + std::string(kEmptyProvenance) +
                  R"(,"kind":"computer_use_outcome","local_only":true,"session_id":"s1","status":"completed"})");
    EXPECT_EQ(systemNoteMetadata(kComputerUseOutcomeKind, "s1", "blocked", "r1", Outcome::failed, "screen_locked"),
              "{" + std::string(kEmptyProvenance) +
                  R"(,"failure_code":"screen_locked","kind":"computer_use_outcome","local_only":true,)"
                  R"("request_id":"r1","request_outcome":"failed","session_id":"s1","status":"blocked"})");
    EXPECT_EQ(systemNoteMetadata(kDocumentTaskOutcomeKind, "t/9", "completed", std::nullopt, std::nullopt, std::nullopt),
              "{" + std::string(kEmptyProvenance) +
                  R"(,"kind":"document_task_outcome","local_only":true,"session_id":"t\/9","status":"completed",)"
                  R"("task_id":"t\/9"})");
}

TEST(SystemNoteMetadata, CutsSessionAndStatusAndKeepsOnlyComputerUseFailureCodes) {
    const std::string job(150, 'j');
    const auto background =
        systemNoteMetadata(kBackgroundTaskOutcomeKind, job, std::string(60, 's'), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(background);
    EXPECT_NE(background->find(R"("session_id":")" + std::string(100, 'j') + "\""), std::string::npos);
    EXPECT_NE(background->find(R"("task_id":")" + job + "\""), std::string::npos);
    EXPECT_NE(background->find(R"("status":")" + std::string(40, 's') + "\""), std::string::npos);

    const auto fallback =
        systemNoteMetadata(kComputerUseOutcomeKind, "s", "completed", "r", Outcome::failed, "computer_use_unverified");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->find("failure_code"), std::string::npos);
    EXPECT_NE(fallback->find(R"("request_outcome":"failed")"), std::string::npos);
    EXPECT_EQ(fallback->find("task_id"), std::string::npos);
}

TEST(SystemNoteMetadata, SessionIDReaders) {
    EXPECT_EQ(systemNoteSessionID(systemNoteMetadata(kScreenGuidanceOutcomeKind, "g1", "completed", std::nullopt,
                                                     std::nullopt, std::nullopt)),
              "g1");
    EXPECT_EQ(systemNoteSessionID(R"({"kind":"computer_use_request"})"), std::nullopt);
    EXPECT_EQ(systemNoteSessionID(R"({"kind":"computer_use_outcome","session_id":7})"), std::nullopt);
    EXPECT_EQ(systemNoteSessionID("[]"), std::nullopt);
    EXPECT_EQ(systemNoteSessionID(std::nullopt), std::nullopt);

    EXPECT_EQ(computerUseSessionID("Started session_id:abc123, watching"), "abc123");
    EXPECT_EQ(computerUseSessionID("Started (session_id:s-9) now"), "s-9");
    EXPECT_EQ(computerUseSessionID("session_id: abc"), std::nullopt);
    EXPECT_EQ(computerUseSessionID("no marker"), std::nullopt);
    EXPECT_EQ(computerUseSessionID("session_id:" + std::string(120, 'x')), std::string(100, 'x'));
}

} // namespace
} // namespace vesk::agent
