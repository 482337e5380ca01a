#include "Base/Json/Reader.h"
#include "Base/Time/ManualClock.h"
#include "VeskKit/Policies/FeatureRequests/FeatureRequestController.h"
#include "VeskKit/Services/Hosted/FeatureRequestClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace vesk::kit {
namespace {

using Controller = FeatureRequestController;
using Archive = Controller::Archive;
using State = Controller::Card::State;

const UUID kTurn = *UUID::fromString("0F8FAD5B-D9CB-469F-A165-70867728950E");
const UUID kOtherTurn = *UUID::fromString("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
const FeatureRequestCandidate kCandidate{"calendar-sync", "Sync with my calendar"};

/// A settings table and a service, both in memory.
struct Fixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromReferenceSeconds(800'000'000));
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> settings;
    bool writesFail = false;
    std::vector<UUID> submitted;
    std::vector<std::vector<UUID>> deletions;
    std::exception_ptr submitError;

    Controller::Settings store() {
        return {.read = [this](std::string_view key) -> std::optional<std::string> {
                    std::lock_guard guard(lock);
                    const auto found = settings.find(key);
                    return found == settings.end() ? std::nullopt : std::optional<std::string>(found->second);
                },
                .write = [this](std::string_view key, std::string_view value) {
                    std::lock_guard guard(lock);
                    if (writesFail) throw std::runtime_error("disk full");
                    settings[std::string(key)] = std::string(value);
                }};
    }
    Controller::Service service() {
        return {.submit = [this](const UUID& id, std::string_view, std::string_view) {
                    std::lock_guard guard(lock);
                    submitted.push_back(id);
                    if (submitError) std::rethrow_exception(submitError);
                },
                .deleteOwnRequests = [this](const std::vector<UUID>& ids) {
                    std::lock_guard guard(lock);
                    deletions.push_back(ids);
                }};
    }
    std::unique_ptr<Controller> controller() { return std::make_unique<Controller>(store(), service(), clock); }
    std::string stored() {
        std::lock_guard guard(lock);
        return settings[std::string(Controller::kSettingKey)];
    }
};

void offerAndWait(Controller& controller, const UUID& turn = kTurn) {
    controller.offer(kCandidate, turn, [] { return true; });
    controller.waitUntilIdle();
}

TEST(FeatureRequestArchive, StoresUpperCaseIdentifiersAndReferenceDates) {
    Archive archive;
    archive.issued.push_back({kTurn, Date::fromReferenceSeconds(800000000.5)});
    archive.history.recordShown("calendar-sync", kOtherTurn, Date::fromReferenceSeconds(800000000));
    const auto text = archive.encoded();
    const auto j = json::parse(text);
    EXPECT_EQ(j["issued"][0]["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(j["issued"][0]["issuedAt"].get<double>(), 800000000.5);
    EXPECT_EQ(j["history"]["lastTurnID"], "7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    EXPECT_NE(text.find(R"("entries":{"calendar-sync":{"shownAt":800000000}})"), std::string::npos);
    EXPECT_NE(text.find(R"("issuedAt":800000000.5)"), std::string::npos);
    EXPECT_EQ(Archive::decoded(text), archive);

    const auto lower = Archive::decoded(
        R"({"history":{"entries":{}},"issued":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","issuedAt":1}]})");
    EXPECT_EQ(lower.issued.at(0).id, kTurn);
    EXPECT_EQ(Archive{}.encoded(), R"({"history":{"entries":{}},"issued":[]})");
}

TEST(FeatureRequestArchive, DamagedOrOversizedValuesLeaveTheControllerUnrecovered) {
    std::string hundredIssued = R"({"history":{"entries":{}},"issued":[)";
    for (int i = 0; i < 100; ++i) {
        if (i) hundredIssued += ",";
        hundredIssued += R"({"id":")" + UUID::random().uuidString() + R"(","issuedAt":1})";
    }
    const std::string overIssued =
        hundredIssued + R"(,{"id":")" + UUID::random().uuidString() + R"(","issuedAt":1}]})";
    hundredIssued += "]}";
    struct Case {
        std::string value;
        bool fails;
    };
    const Case cases[] = {
        {"not json", true},
        {R"({"issued":[]})", true},
        {R"({"history":{},"issued":[]})", true},
        {R"({"history":{"entries":{}},"issued":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E"}]})", true},
        {hundredIssued, false},
        {overIssued, true},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.settings[std::string(Controller::kSettingKey)] = c.value;
        auto controller = fixture.controller();
        controller->waitUntilIdle();
        EXPECT_EQ(controller->recoveryFailed(), c.fails) << c.value.substr(0, 80);
        EXPECT_EQ(fixture.stored(), c.value); // a refused value is left as it was
    }
}

TEST(FeatureRequestController, OfferShowsACardOncePerTurnAndSendsIt) {
    Fixture fixture;
    auto controller = fixture.controller();
    int changes = 0;
    controller->setOnChange([&] { ++changes; });
    offerAndWait(*controller);
    ASSERT_TRUE(controller->card());
    EXPECT_EQ(controller->card()->state, State::ready);
    EXPECT_EQ(changes, 1);
    const UUID id = controller->card()->id;

    controller->submit();
    controller->waitUntilIdle();
    EXPECT_EQ(controller->card()->state, State::sent);
    EXPECT_EQ(fixture.submitted, std::vector<UUID>{id});
    const auto stored = Archive::decoded(fixture.stored());
    EXPECT_EQ(stored.issued.at(0).id, id);
    EXPECT_TRUE(stored.history.entries.at("calendar-sync").sentAt);

    controller->dismiss();
    controller->waitUntilIdle();
    EXPECT_FALSE(controller->archive().history.entries.at("calendar-sync").dismissedAt);
    offerAndWait(*controller, kOtherTurn); // within the cool-down
    EXPECT_FALSE(controller->card());
}

TEST(FeatureRequestController, FailedSendsKeepTheirIdentifierAndAFullListRefuses) {
    Fixture fixture;
    fixture.submitError = std::make_exception_ptr(FeatureRequestClient::ClientError::http(503));
    auto controller = fixture.controller();
    offerAndWait(*controller);
    controller->submit();
    controller->waitUntilIdle();
    EXPECT_EQ(controller->card()->state, State::failed);
    EXPECT_EQ(controller->card()->failureMessage, Controller::kFailureMessage);
    fixture.submitError = nullptr;
    controller->submit();
    controller->waitUntilIdle();
    EXPECT_EQ(controller->card()->state, State::sent);
    ASSERT_EQ(fixture.submitted.size(), 2u);
    EXPECT_EQ(fixture.submitted[0], fixture.submitted[1]);
    EXPECT_EQ(controller->archive().issued.size(), 1u);

    // 100 recent identifiers: a new request fails before reaching the service.
    Fixture full;
    Archive archive;
    for (int i = 0; i < 100; ++i) archive.issued.push_back({UUID::random(), full.clock->now()});
    full.settings[std::string(Controller::kSettingKey)] = archive.encoded();
    auto crowded = full.controller();
    offerAndWait(*crowded);
    crowded->submit();
    crowded->waitUntilIdle();
    EXPECT_EQ(crowded->card()->failureMessage, Controller::kFailureMessage);
    EXPECT_TRUE(full.submitted.empty());
}

TEST(FeatureRequestController, ClearedOrSupersededOffersShowNothing) {
    Fixture fixture;
    auto controller = fixture.controller();
    controller->offer(kCandidate, kTurn, [] { return false; });
    controller->waitUntilIdle();
    EXPECT_FALSE(controller->card());
    controller->offer({"calendar-sync", " padded title"}, kTurn, [] { return true; });
    controller->waitUntilIdle();
    EXPECT_FALSE(controller->card());
    EXPECT_TRUE(controller->archive().history.entries.empty());
}

TEST(FeatureRequestController, ErasureDeletesIssuedRequestsAndEmptiesTheArchive) {
    Fixture fixture;
    auto controller = fixture.controller();
    controller->prepareForErasure();
    EXPECT_TRUE(fixture.deletions.empty());
    EXPECT_EQ(fixture.stored(), R"({"history":{"entries":{}},"issued":[]})");

    Fixture sent;
    auto other = sent.controller();
    offerAndWait(*other);
    other->submit();
    other->waitUntilIdle();
    other->prepareForErasure();
    ASSERT_EQ(sent.deletions.size(), 1u);
    EXPECT_EQ(sent.deletions[0], sent.submitted);
    EXPECT_FALSE(other->acceptsSuggestions());
    EXPECT_FALSE(other->card());
}

// A damaged stored archive used to block every erasure for good; it can now
// be discarded so that erasing all local data goes ahead.
TEST(FeatureRequestController, ADamagedArchiveCanBeDiscardedBeforeErasure) {
    Fixture fixture;
    fixture.settings[std::string(Controller::kSettingKey)] = "{damaged";
    auto controller = fixture.controller();
    controller->waitUntilIdle();
    ASSERT_TRUE(controller->recoveryFailed());
    try {
        controller->prepareForErasure();
        ADD_FAILURE() << "prepareForErasure succeeded without the issued list";
    } catch (const FeatureRequestClient::ClientError& error) {
        EXPECT_EQ(error, FeatureRequestClient::ClientError::malformedResponse());
    }
    EXPECT_TRUE(controller->acceptsSuggestions());
    EXPECT_TRUE(controller->discardDamagedArchive());
    EXPECT_FALSE(controller->recoveryFailed());
    controller->prepareForErasure();
    EXPECT_TRUE(fixture.deletions.empty());
    EXPECT_EQ(fixture.stored(), R"({"history":{"entries":{}},"issued":[]})");
    EXPECT_FALSE(controller->discardDamagedArchive());
}

TEST(FeatureRequestController, AccountDeletionResetsTheArchive) {
    Fixture fixture;
    auto controller = fixture.controller();
    offerAndWait(*controller);
    controller->beginAccountDeletion();
    EXPECT_FALSE(controller->card());
    EXPECT_FALSE(controller->acceptsSuggestions());
    controller->accountDeletionConfirmed();
    EXPECT_TRUE(controller->acceptsSuggestions());
    EXPECT_EQ(Archive::decoded(fixture.stored()), Archive{});
    fixture.writesFail = true;
    controller->accountDeletionConfirmed();
    EXPECT_TRUE(controller->recoveryFailed());
}

TEST(FeatureRequestPromptHistory, CooldownsAndPruning) {
    FeatureRequestPromptHistory history;
    const Date start = Date::fromReferenceSeconds(1000);
    EXPECT_TRUE(history.canPresent("calendar-sync", kTurn, start));
    EXPECT_FALSE(history.canPresent("Calendar", kTurn, start));
    history.recordShown("calendar-sync", kTurn, start);
    auto at = [&](double seconds) { return Date::fromReferenceSeconds(1000 + seconds); };
    EXPECT_FALSE(history.canPresent("mail-rules", kOtherTurn, at(86399)));
    EXPECT_TRUE(history.canPresent("mail-rules", kOtherTurn, at(86400)));
    EXPECT_FALSE(history.canPresent("calendar-sync", kOtherTurn, at(2591999)));
    EXPECT_TRUE(history.canPresent("calendar-sync", kOtherTurn, at(2592000)));
    for (int i = 0; i < 105; ++i) history.recordDismissed("key-" + std::to_string(i), at(i));
    EXPECT_EQ(history.entries.size(), 100u);
    EXPECT_FALSE(history.entries.count("calendar-sync"));
    history.recordSent("mail-rules", at(15552001 + 200));
    EXPECT_EQ(history.entries.size(), 1u);
    EXPECT_FALSE(history.lastTurnID);
}

} // namespace
} // namespace vesk::kit

#include "VeskKit/Policies/FeatureRequests/FeatureRequestCardModel.h"

namespace vesk::kit {
namespace {

TEST(FeatureRequestCardModel, EachStateShowsItsTextsAndControls) {
    EXPECT_EQ(FeatureRequestCardModel::of(std::nullopt), std::nullopt);
    Controller::Card card{kTurn, kCandidate, State::ready, {}};
    const auto ready = *FeatureRequestCardModel::of(card);
    EXPECT_EQ(ready.title, "Sync with my calendar");
    EXPECT_EQ(ready.primaryTitle, "Request this feature");
    EXPECT_EQ(ready.secondaryTitle, "Not now");
    EXPECT_TRUE(ready.showsPrivacyNote);

    card.state = State::sending;
    const auto sending = *FeatureRequestCardModel::of(card);
    EXPECT_EQ(sending.primaryTitle, "Sending…");
    EXPECT_FALSE(sending.primaryEnabled);
    EXPECT_TRUE(sending.showsProgress);
    EXPECT_EQ(sending.primaryFillOpacity, 0.6);
    EXPECT_EQ(sending.secondaryTitle, "Close");

    card.state = State::sent;
    const auto sent = *FeatureRequestCardModel::of(card);
    EXPECT_EQ(sent.subtitle, "Requested. Thank you — the developers can review it.");
    EXPECT_FALSE(sent.showsPrivacyNote);
    EXPECT_EQ(sent.primaryTitle, std::nullopt);
    EXPECT_EQ(sent.secondaryTitle, "Done");

    card.state = State::failed;
    card.failureMessage = std::string(Controller::kFailureMessage);
    const auto failed = *FeatureRequestCardModel::of(card);
    EXPECT_EQ(failed.failureLine, Controller::kFailureMessage);
    EXPECT_EQ(failed.primaryTitle, "Request this feature");
    EXPECT_TRUE(failed.primaryEnabled);
}

} // namespace
} // namespace vesk::kit
