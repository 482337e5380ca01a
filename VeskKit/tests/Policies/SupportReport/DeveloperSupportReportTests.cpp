#include "VeskKit/Policies/SupportReport/DeveloperSupportReportFormatter.h"
#include "VeskKit/Policies/SupportReport/DeveloperSupportReportInput.h"

#include <gtest/gtest.h>


namespace vesk::kit {
namespace {

using Input = DeveloperSupportReportInput;
using Entry = Input::ConversationEntry;
using Outcome = Input::HiddenOutcome;
using Scope = Input::ContentScope;
using Formatter = DeveloperSupportReportFormatter;
using Stage = DeveloperTaskStage;

constexpr std::int64_t kNow = 1'772'356'502'481; // 2026-03-01T09:15:02.481Z

Input input(std::vector<DeveloperTaskEvent> timeline = {}) {
    return Input(kNow, "1.4.0", "812", "15.3.1", std::nullopt, std::nullopt, {}, {}, {}, timeline, {}, {}, {});
}

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(DeveloperSupportReportInput, RowsKeepOnlyWhatTheirScopeAllows) {
    const Entry user(Entry::Role::user, "my api_key=abc123 here");
    EXPECT_EQ(user.contentScope(), Scope::acceptedRequest);
    EXPECT_EQ(user.text(), "my ⟨SECRET:REDACTED⟩ here");

    Entry answer(Entry::Role::assistant, "the generated answer", std::string("prose only"),
                 {"v1", "v2", "v3"}, std::nullopt, std::string("has space"));
    EXPECT_EQ(answer.text(), "");
    EXPECT_TRUE(answer.contentOmitted());
    EXPECT_TRUE(answer.hasError());
    EXPECT_EQ(answer.error(), std::nullopt);
    EXPECT_EQ(answer.requestID(), std::nullopt);
    answer.setVisuals({"v4", "v5"});
    EXPECT_EQ(answer.omittedVisualCount(), 5u);
    EXPECT_TRUE(answer.visuals().empty());
    EXPECT_FALSE(Entry(Entry::Role::assistant, "").contentOmitted());
    Entry empty(Entry::Role::system, "");
    empty.setText("");
    EXPECT_TRUE(empty.contentOmitted());

    EXPECT_EQ(Outcome("Computer_Use", "awaitingApproval", std::nullopt, Scope::metadataOnly).kind(), "outcome");
    EXPECT_EQ(Outcome("tool_result", "awaiting_approval", std::nullopt, Scope::metadataOnly).status(),
              "awaiting_approval");
    EXPECT_EQ(Outcome("tool_result", "exploded", std::nullopt, Scope::metadataOnly).status(), "unavailable");
    const Outcome prose("session", "done", std::string("opened the secret file"), Scope::metadataOnly);
    EXPECT_EQ(prose.detail(), std::nullopt);
    EXPECT_TRUE(prose.contentOmitted());
    const Outcome plan("session", "done", std::string("open password=hunter22x"), Scope::publicPlan);
    EXPECT_EQ(plan.detail(), "open ⟨⟨SECRET:REDACTED⟩");
    EXPECT_FALSE(plan.contentOmitted());
}

TEST(DeveloperSupportReportInput, ListsAreSanitisedOnEveryAssignment) {
    auto report = input();
    report.setAdditionalMetadata({{"phase", "answering"},
                                  {"context_source_present", "true"},
                                  {"process_metadata_scope", "a b;c"}});
    EXPECT_EQ(report.additionalMetadata(), (Input::Metadata{{"phase", "answering"}}));
    report.setTaskTimeline({DeveloperTaskEvent("t1", 1, Stage::tool, "Free prose title", "elapsed_ms=3 words here",
                                               "bad code!", "req_1")});
    const auto& event = report.taskTimeline().at(0);
    EXPECT_EQ(event.title, "tool event");
    EXPECT_EQ(event.detail, "elapsed_ms=3");
    EXPECT_EQ(event.errorCode, std::nullopt);
    EXPECT_EQ(event.correlationID, "req_1");
    report.setAuditEntries({AuditLogEntry("a", 1, "made_up_event", std::string("gpt x"), {"ok", "not ok"},
                                          std::string("secret prose"))});
    const auto& audit = report.auditEntries().at(0);
    EXPECT_EQ(audit.event, "audit_event");
    EXPECT_EQ(audit.model, std::nullopt);
    EXPECT_EQ(audit.dataCategories, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(audit.detail, std::nullopt);
}

std::vector<AgentMessage> messages() {
    return {AgentMessage{"u1", "th", 1, AgentRole::user, "first question, api_key=zz9", std::nullopt},
            AgentMessage{"a1", "th", 2, AgentRole::assistant, "answer", std::nullopt}};
}

TEST(DeveloperConversationProjection, ProjectsTurnsAndMergesLiveRows) {
    const auto restore = [](const std::vector<AgentMessage>&, Date) {
        RestoredConversationTurn first;
        first.answer = "answer";
        first.outcome = AcceptedAskRequestOutcome::pending;
        first.requestID = "req-1";
        first.persistedUserMessageID = "u1";
        first.persistedMessageID = "a1";
        RestoredConversationTurn orphan;
        orphan.answer = "lost answer";
        orphan.failureCode = "timeout";
        RestoredConversationTurn waiting;
        waiting.outcome = AcceptedAskRequestOutcome::pending;
        return std::vector<RestoredConversationTurn>{first, orphan, waiting};
    };
    auto rows = DeveloperConversationProjection::entries(messages(), restore, Date::fromUnixMillis(kNow));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].role, Entry::Role::user);
    EXPECT_EQ(rows[0].text(), "first question, ⟨SECRET:REDACTED⟩");
    EXPECT_EQ(rows[1].role, Entry::Role::assistant);
    EXPECT_EQ(rows[1].text(), "");
    EXPECT_TRUE(rows[1].contentOmitted());
    EXPECT_EQ(rows[2].role, Entry::Role::system);
    EXPECT_TRUE(rows[2].hasError());
    EXPECT_TRUE(rows[2].contentOmitted());

    const Entry done(Entry::Role::assistant, "", std::nullopt, {}, std::nullopt, std::string("req-1"),
                     AcceptedAskRequestOutcome::done);
    const Entry otherRole(Entry::Role::system, "", std::nullopt, {}, std::nullopt, std::string("req-1"),
                          AcceptedAskRequestOutcome::done);
    auto merged = DeveloperConversationProjection::merging(rows, {done, otherRole});
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[1].outcome, AcceptedAskRequestOutcome::done);
    rows[1].outcome = AcceptedAskRequestOutcome::failed;
    merged = DeveloperConversationProjection::merging(rows, {done});
    EXPECT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[1].outcome, AcceptedAskRequestOutcome::failed);
}

TEST(DeveloperSupportReportFormatter, HeaderOnlyReportIsWrittenExactly) {
    EXPECT_EQ(Formatter().format(input()),
              "Ask Tavren developer support report\n"
              "Generated: 2026-03-01T09:15:02.481Z\n"
              "App: 1.4.0 (812)\n"
              "macOS: 15.3.1\n"
              "Thread: none\n"
              "Presentation: unknown\n"
              "Privacy: generated answers, visual payloads, ambient context, prompt/body previews, media and "
              "credentials are excluded.\n"
              "Scope: accepted input, observable stages and explicitly classified public plans/effects; no hidden "
              "model reasoning.\n"
              "\n"
              "[Correlated accepted-task chains]\n"
              "Newest six task chains, chronological; each reserves its own accepted request and terminal outcome.\n"
              "Unclassified diagnostic prose is omitted; unavailable fields remain unavailable.\n"
              "Missing accepted request: no correlated task chain is available in this process.\n"
              "\n"
              "[Pre-transcription capture attempts]\n"
              "Content-free microphone attempts; no accepted text or prior question is inferred.\n"
              "Capture-attempt receipts unavailable in this process.");
}

TEST(DeveloperSupportReportFormatter, ClipsWholeCharacters) {
    EXPECT_EQ(Formatter::clippedUTF8("aé", 3), "aé");
    EXPECT_EQ(Formatter::clippedUTF8("aéb", 3), "…");
    EXPECT_EQ(Formatter::clippedUTF8("abcdé", 6), "abcdé");
    EXPECT_EQ(Formatter::clippedUTF8("abcdéf", 6), "abc…");
    EXPECT_EQ(Formatter::clippedUTF8("aéxyz", 5), "a…"); // never half a character
    const std::string big(300'000, 'x');
    const auto bounded = Formatter::boundedUTF8("é" + big, Formatter::maximumByteCount);
    EXPECT_LE(bounded.size(), Formatter::maximumByteCount);
    EXPECT_TRUE(bounded.ends_with("\n\n[Report truncated at 256 KB]"));
}

/// A task of `stages` intermediate events between acceptance and its end.
std::vector<DeveloperTaskEvent> task(const std::string& id, std::int64_t start, int stages, Stage end) {
    std::vector<DeveloperTaskEvent> events;
    DeveloperTaskEvent accepted(id, start, Stage::accepted, "Accepted typed request",
                                "please book it, Bearer abcdefghijklmnop");
    accepted.phaseLedger[DeveloperTaskSpanOperation::model] = {2, 2, 1523.4};
    accepted.modelLanes[UsageLane::turnRouting] = {1, 1, 20.0};
    accepted.modelLanes[UsageLane::ask] = {1, 1, 1503.4};
    events.push_back(accepted);
    for (int i = 0; i < stages; ++i) {
        events.emplace_back(id, start + 1 + i, Stage::tool, "Task timing",
                            "operation=tool phase=end elapsed_ms=" + std::to_string(i));
    }
    events.emplace_back(id, start + 1, Stage::preparing, "Context assembled");
    events.emplace_back(id, start + 2 + stages, end, "Task timing", std::nullopt,
                        end == Stage::failed ? std::optional<std::string>("tool_failed") : std::nullopt);
    return events;
}

TEST(DeveloperSupportReportFormatter, LongChainsAreCutToTheirBudgetsAndRedacted) {
    std::vector<DeveloperTaskEvent> timeline;
    for (int t = 0; t < 8; ++t) {
        const auto events = task("task-" + std::to_string(t), kNow + t * 1000, t == 7 ? 400 : 40,
                                 t % 2 ? Stage::failed : Stage::completed);
        timeline.insert(timeline.end(), events.begin(), events.end());
    }
    auto report = input(timeline);
    std::vector<Outcome> outcomes;
    for (int i = 0; i < 60; ++i) outcomes.emplace_back("tool_result", "done", std::nullopt, Scope::metadataOnly);
    report.hiddenOutcomes = outcomes;
    for (int i = 0; i < 8; ++i) {
        DeveloperCaptureAttempt attempt;
        attempt.id = "attempt-" + std::to_string(i);
        attempt.startedAt = kNow - i;
        attempt.outcome = AcceptedAskRequestOutcome::failed;
        attempt.httpStatus = i == 0 ? 42 : 503;
        report.captureAttempts.push_back(attempt);
    }
    report.setAuditEntries({AuditLogEntry("a", kNow, "made_up_event", std::nullopt, {}, std::nullopt)});
    const std::string text = Formatter().format(report);

    EXPECT_LE(text.size(), Formatter::maximumByteCount);
    EXPECT_EQ(text.find("abcdefghijklmnop"), std::string::npos);
    EXPECT_NE(text.find("please book it, Bearer ⟨"), std::string::npos);
    EXPECT_NE(text.find("2 older correlated task chains omitted."), std::string::npos);
    EXPECT_EQ(text.find("\nTask: task-1\n"), std::string::npos);
    EXPECT_NE(text.find("\nTask: task-2\n"), std::string::npos);
    EXPECT_EQ(count(text, "\nTask: "), 6u);
    EXPECT_NE(text.find("[Request phase ledger] Inclusive durations of finished spans. Model starts count logical "
                        "hops.\noperation=model started=2 finished=2 elapsed_ms=1523.400\n"
                        "model_lane=ask hops=1 finished=1 elapsed_ms=1503.400\n"
                        "model_lane=turn-routing hops=1 finished=1 elapsed_ms=20.000"),
              std::string::npos);
    // Completed chains: the newest 16 stage rows at most, the rest counted.
    EXPECT_NE(text.find("older task stages omitted to fit the report limits."), std::string::npos);
    // The failed chain of 400 stages: every row, each its prefix and a 16-byte body.
    // (401 candidates: the 400 tool rows and the context assembly.)
    EXPECT_NE(text.find("stage_index=400 ["), std::string::npos);
    EXPECT_EQ(text.find("stage_index=401"), std::string::npos);
    EXPECT_NE(text.find("stage_index=399 [tool] Task timing e…\n"), std::string::npos);
    EXPECT_NE(text.find("10 older outcomes omitted to fit the report limits."), std::string::npos);
    EXPECT_NE(text.find("2 older capture attempts omitted."), std::string::npos);
    EXPECT_EQ(text.find("http_status=42"), std::string::npos);
    EXPECT_NE(text.find("http_status=503"), std::string::npos);
    EXPECT_NE(text.find("Process/audit reserve is explicitly uncorrelated; timestamps do not establish task "
                        "ownership.\n\n[Uncorrelated audit metadata]\n- 2026-03-01T09:15:02.481Z audit_event"),
              std::string::npos);
    EXPECT_EQ(text.find("[Uncorrelated process metadata]"), std::string::npos);
}

TEST(DeveloperSupportReportFormatter, ConversationShowsTheNewestEntriesThatFit) {
    auto report = input();
    const std::string longText(7000, 'w');
    report.conversation.assign(4, Entry(Entry::Role::user, longText));
    report.conversation.emplace_back(Entry::Role::assistant, "", std::string("prose"));
    const std::string text = Formatter().format(report);
    EXPECT_NE(text.find("5. assistant: [generated content omitted; status metadata only]\n"
                        "   acceptance: unavailable (no accepted request ID; dispatch is not inferred)\n"
                        "   outcome: failed (legacy error marker; terminal receipt unavailable)\n"
                        "   error metadata: unavailable"),
              std::string::npos);
    EXPECT_NE(text.find("Oversized fields were clipped within this section"), std::string::npos);
    // Each long row costs its 6,144-byte body and more: four of them do not
    // fit the 24,576-byte budget beside the newest row, so the oldest goes.
    EXPECT_NE(text.find("1 older conversation entries omitted to fit the report limits.\n"), std::string::npos);
    EXPECT_EQ(text.find("\n1. user:"), std::string::npos);
    EXPECT_NE(text.find("\n2. user: www"), std::string::npos);
}

} // namespace
} // namespace vesk::kit
