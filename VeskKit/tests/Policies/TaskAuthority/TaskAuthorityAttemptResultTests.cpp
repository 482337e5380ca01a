#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Base/Json/Coding.h"
#include "VeskKit/Policies/TaskAuthority/TaskAttemptResult.h"

namespace vesk::kit {
namespace {

using Outcome = TaskAttemptResult::Outcome;
using Effect = TaskAttemptResult::Effect;
using Progress = TaskAttemptResult::VerifiedProgress;
using Failure = TaskAttemptResult::Failure;

TaskAttemptResult result(Outcome outcome, Effect effect, std::optional<std::string> proofKind,
                         std::optional<Progress> progress = std::nullopt) {
    return TaskAttemptResult("attempt-1", "computer_use", outcome, effect, std::nullopt,
                             std::nullopt, std::move(proofKind), progress, std::nullopt,
                             std::nullopt, std::nullopt);
}

TEST(TaskAuthorityAttemptResult, VerifiesGoalOnlyWithVerifiedOutcomeEffectAndProof) {
    EXPECT_TRUE(result(Outcome::verified, Effect::verified, "readback").verifiesGoal());
    EXPECT_TRUE(result(Outcome::verified, Effect::verified, "").verifiesGoal());
    EXPECT_FALSE(result(Outcome::verified, Effect::verified, std::nullopt,
                        Progress::reconciledTextEdits)
                     .verifiesGoal());
    EXPECT_FALSE(result(Outcome::verified, Effect::sentUnconfirmed, "readback").verifiesGoal());
    EXPECT_FALSE(result(Outcome::verified, Effect::notDispatched, "readback").verifiesGoal());
    for (Outcome outcome : {Outcome::running, Outcome::failed, Outcome::blocked, Outcome::cancelled}) {
        EXPECT_FALSE(result(outcome, Effect::verified, "readback").verifiesGoal());
    }
}

TEST(TaskAuthorityAttemptResult, ConstructorTakesFailureCodeLast) {
    const TaskAttemptResult r("a", "adapter", Outcome::failed, Effect::notDispatched,
                              Failure::targetChanged, "controller", "proof",
                              Progress::navigationOnly, "earlier", "read", "window_moved");
    EXPECT_EQ(r.failureCode, "window_moved");
    EXPECT_EQ(r.controllerID, "controller");
    EXPECT_EQ(r.readbackOfAttemptID, "read");
    EXPECT_EQ(r.reconcilesAttemptID, "earlier");
    auto other = r;
    other.failureCode = "other_code";
    EXPECT_NE(r, other);
}

TEST(TaskAuthorityAttemptResult, MinimalResultWritesOnlyRequiredKeys) {
    const auto r = result(Outcome::running, Effect::notDispatched, std::nullopt);
    const std::string text = json::write(nlohmann::json(r));
    EXPECT_EQ(text, R"({"adapter":"computer_use","effect":"notDispatched","id":"attempt-1","outcome":"running"})");
    EXPECT_EQ(json::parse(text).get<TaskAttemptResult>(), r);
}

TEST(TaskAuthorityAttemptResult, FullResultRoundTrips) {
    const TaskAttemptResult r("a", "adapter", Outcome::blocked, Effect::sentUnconfirmed,
                              Failure::budgetExhausted, "c", "", Progress::reconciledTextEdits,
                              "r1", "r2", "budget_out");
    const auto j = nlohmann::json(r);
    EXPECT_EQ(j.size(), 11u);
    EXPECT_EQ(j.at("failure"), "budgetExhausted");
    EXPECT_EQ(j.at("verifiedProgress"), "reconciledTextEdits");
    EXPECT_EQ(json::parse(json::write(j)).get<TaskAttemptResult>(), r);
}

TEST(TaskAuthorityAttemptResult, DecodingOptionalsAndFailures) {
    auto j = nlohmann::json(result(Outcome::failed, Effect::notDispatched, std::nullopt));
    j["failure"] = nullptr;
    j["proofKind"] = nullptr;
    j["unknown"] = 1;
    const auto decoded = j.get<TaskAttemptResult>();
    EXPECT_FALSE(decoded.failure);
    EXPECT_FALSE(decoded.proofKind);

    const char* const broken[] = {
        R"({"adapter":"x","outcome":"running","effect":"verified"})",
        R"({"id":"1","adapter":"x","outcome":"running","effect":null})",
        R"({"id":1,"adapter":"x","outcome":"running","effect":"verified"})",
        R"({"id":"1","adapter":"x","outcome":"Running","effect":"verified"})",
        R"({"id":"1","adapter":"x","outcome":"running","effect":"verified","failure":"timeout"})",
        R"({"id":"1","adapter":"x","outcome":"running","effect":"verified","verifiedProgress":"all"})",
        R"({"id":"1","adapter":"x","outcome":"running","effect":"verified","proofKind":3})",
    };
    for (const char* text : broken) {
        EXPECT_THROW((void)json::parse(text).get<TaskAttemptResult>(), json::JsonError) << text;
    }
}

TEST(TaskAuthorityAttemptResult, RawValuesAreCaseSensitive) {
    EXPECT_EQ(attemptFailureFromString("privacyDenied"), Failure::privacyDenied);
    EXPECT_EQ(attemptFailureFromString("PrivacyDenied"), std::nullopt);
    EXPECT_EQ(attemptEffectFromString("sentUnconfirmed"), Effect::sentUnconfirmed);
    EXPECT_EQ(attemptOutcomeFromString("cancelled"), Outcome::cancelled);
    EXPECT_EQ(attemptVerifiedProgressFromString("navigationOnly"), Progress::navigationOnly);
    EXPECT_EQ(toString(Failure::unknown), "unknown");
}

} // namespace
} // namespace vesk::kit
