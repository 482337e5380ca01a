#include "AgentRuntime/Ask/AcceptedAskRequest.h"

#include "Base/Concurrency/Task.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/tests/Json/RecordCodingChecks.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

using json::testing::opt;
using json::testing::req;
using Outcome = AcceptedAskRequestOutcome;

const AcceptedAskRequestReceipt kReceipt{"r1", "t/1", 1700000000123};

TEST(AcceptedAskRequestReceipt, DerivesMessageIDsAndComparesEveryField) {
    EXPECT_EQ(kReceipt.userMessageID(), "ask-user-r1");
    EXPECT_EQ(kReceipt.answerMessageID(), "ask-answer-r1");
    EXPECT_EQ(kReceipt.terminalMessageID(), "ask-terminal-r1");
    AcceptedAskRequestReceipt later = kReceipt;
    later.acceptedAt += 1;
    EXPECT_NE(later, kReceipt);
}

TEST(AcceptedAskRequestRecords, WriteExactlyTheirKeysSortedAsMetadata) {
    json::testing::expectGoldenTexts(
        AcceptedAskRequestStatus("r1", Outcome::failed, "timeout"),
        R"({"failureCode":"timeout","kind":"accepted_ask_request","outcome":"failed","requestID":"r1"})",
        AcceptedAskRequestStatus("r1", Outcome::pending),
        R"({"kind":"accepted_ask_request","outcome":"pending","requestID":"r1"})");

    EXPECT_EQ(AcceptedAskRequestStatus("r1", Outcome::failed, "timeout").metadataJSON(),
              R"({"failureCode":"timeout","kind":"accepted_ask_request","outcome":"failed","requestID":"r1"})");

    AcceptedAskRequestOwnerBinding binding;
    binding.receipt = kReceipt;
    binding.ownerKind = AcceptedAskRequestOwnerKind::document;
    binding.ownerID = "t9";
    binding.completesRequest = false;
    EXPECT_EQ(acceptedRequestMetadataJSON(json::Value(binding)),
              R"({"completesRequest":false,"kind":"accepted_request_owner","ownerID":"t9","ownerKind":"document",)"
              R"("receipt":{"acceptedAt":1700000000123,"id":"r1","threadID":"t\/1"}})");

    AcceptedAskRequestHandoffSet set;
    set.receipt = kReceipt;
    set.otherGoalsOutcome = Outcome::done;
    EXPECT_EQ(acceptedRequestMetadataJSON(json::Value(set)),
              R"({"bindingIDs":[],"kind":"accepted_request_handoff_set","otherGoalsOutcome":"done",)"
              R"("receipt":{"acceptedAt":1700000000123,"id":"r1","threadID":"t\/1"}})");
}

TEST(AcceptedAskRequestRecords, KeyRules) {
    json::testing::expectKeyRules(AcceptedAskRequestStatus("r1", Outcome::failed, "x"),
                                  {req("kind"), req("requestID"), req("outcome"), opt("failureCode")});
    json::testing::expectKeyRules(kReceipt, {req("id"), req("threadID"), req("acceptedAt")});
    AcceptedAskRequestOwnerBinding binding{std::string(AcceptedAskRequestOwnerBinding::kKind), kReceipt,
                                           AcceptedAskRequestOwnerKind::background, "job", true};
    json::testing::expectKeyRules(binding,
                                  {req("kind"), req("receipt"), req("ownerKind"), req("ownerID"), req("completesRequest")});
    AcceptedAskRequestOwnerOutcome outcome{std::string(AcceptedAskRequestOwnerOutcome::kKind), "b", Outcome::done, "c"};
    json::testing::expectKeyRules(outcome, {req("kind"), req("bindingID"), req("outcome"), opt("failureCode")});
    AcceptedAskRequestHandoffSet set{std::string(AcceptedAskRequestHandoffSet::kKind), kReceipt, {"a"}, Outcome::failed, "f"};
    json::testing::expectKeyRules(set, {req("kind"), req("receipt"), req("bindingIDs"), req("otherGoalsOutcome"),
                                        opt("failureCode")});
}

TEST(AcceptedAskRequestRecords, RefuseUnknownRawValuesAndNonIntegerTimes) {
    EXPECT_ANY_THROW(json::parse(R"({"id":"r","threadID":"t","acceptedAt":1.5})").get<AcceptedAskRequestReceipt>());
    EXPECT_ANY_THROW(json::parse(R"({"kind":"accepted_request_owner","receipt":{"id":"r","threadID":"t","acceptedAt":1},)"
                                 R"("ownerKind":"ComputerUse","ownerID":"o","completesRequest":true})")
                         .get<AcceptedAskRequestOwnerBinding>());
}

TEST(AcceptedAskRequestStatus, DecodeReadsOnlyAcceptedRequestStatuses) {
    const std::optional<std::string> stored =
        R"({"_vesk_turn_input":{"origin":"user_authored","version":1},"kind":"accepted_ask_request",)"
        R"("outcome":"pending","requestID":"r1"})";
    EXPECT_EQ(AcceptedAskRequestStatus::decode(stored), AcceptedAskRequestStatus("r1", Outcome::pending));
    EXPECT_EQ(AcceptedAskRequestStatus::decode(
                  R"({"kind":"accepted_ask_request","outcome":"done","requestID":"r1","failureCode":null})"),
              AcceptedAskRequestStatus("r1", Outcome::done));

    AcceptedAskRequestOwnerBinding binding{std::string(AcceptedAskRequestOwnerBinding::kKind), kReceipt,
                                           AcceptedAskRequestOwnerKind::background, "job", true};
    for (const std::optional<std::string>& text :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("not json"),
          std::optional<std::string>(acceptedRequestMetadataJSON(json::Value(binding))),
          std::optional<std::string>(R"({"kind":"accepted_ask_request","outcome":"Done","requestID":"r1"})")}) {
        EXPECT_EQ(AcceptedAskRequestStatus::decode(text), std::nullopt) << text.value_or("<none>");
    }
}

TEST(AcceptedAskRequestOwnerBinding, MessageIDNamesRequestKindAndOwner) {
    AcceptedAskRequestOwnerBinding binding;
    binding.receipt = {"r1", "t", 1};
    binding.ownerKind = AcceptedAskRequestOwnerKind::screenGuidance;
    binding.ownerID = "g-2";
    EXPECT_EQ(binding.messageID(), "ask-owner-r1-screenGuidance-g-2");
    EXPECT_EQ(binding.messageID() + "-terminal", "ask-owner-r1-screenGuidance-g-2-terminal");
}

TEST(AcceptedAskRequestTurn, BindingsReachSpawnedWorkAndNothingOutside) {
    EXPECT_EQ(AcceptedAskRequestTurn::receipt().get(), std::nullopt);
    EXPECT_FALSE(AcceptedAskRequestTurn::onStoredOutcome().get());
    std::optional<AcceptedAskRequestReceipt> seen;
    AcceptedAskRequestTurn::receipt().withValue(kReceipt, [&] {
        vesk::spawn([&] { seen = AcceptedAskRequestTurn::receipt().get(); }).join();
    });
    EXPECT_EQ(seen, kReceipt);
    EXPECT_EQ(AcceptedAskRequestTurn::receipt().get(), std::nullopt);
}

} // namespace
} // namespace vesk::agent
