#include "AppKnowledge/Playbook/AppKnowledgeParser.h"
#include "AppKnowledge/Training/AppKnowledgeTrainingStore.h"
#include "AppKnowledge/tests/AppKnowledgeTestSupport.h"
#include "Base/Json/Coding.h"
#include "Base/Text/Case.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace vesk::appknowledge {
namespace {

using namespace testing;
using Case = AppKnowledgeTrainingStoreError::Case;
using Code = AppKnowledgeTrainingReviewIssueCode;
using Stage = AppKnowledgeTrainingCheckpointStage;
using Action = AppKnowledgeTrainingAction;
using Method = AppKnowledgeTrainingVerificationMethod;
using Input = AppKnowledgeTrainingAXTargetInput;

template <class F>
std::optional<Case> failureOf(F&& f) {
    try {
        f();
        return std::nullopt;
    } catch (const AppKnowledgeTrainingStoreError& error) {
        return error.errorCase();
    }
}

class TrainingStore : public ::testing::Test {
protected:
    fs::path folder() const { return root.path() / "training-drafts"; }
    AppKnowledgeTrainingStore makeStore(AppKnowledgeTrainingAccess access = AppKnowledgeTrainingAccess::developer) {
        return AppKnowledgeTrainingStore(folder(), access, [this] { return now; });
    }
    AppKnowledgeTrainingDraft newDraft(AppKnowledgeTrainingStore& store, std::string name = "Archive a message") {
        return store.createDraft(KnowledgeScope::application("org.example.Mail", "Mail"), name,
                                 AppKnowledgeTrainingRetention::defaultPolicy(), {});
    }
    /// A verified before/after pair; returns the before checkpoint.
    AppKnowledgeTrainingCheckpoint addPair(AppKnowledgeTrainingStore& store, const UUID& draft, std::string button) {
        const auto before = store.addCheckpoint(draft, std::nullopt, Stage::before, {{"AXRow", "Inbox", true}},
                                                {"AXButton", button, true}, Action::activate, true, {},
                                                Method::developerConfirmed, true);
        store.addCheckpoint(draft, before.pairId, Stage::after, {}, {"AXTextField", button + " done", true},
                            std::nullopt, true, {}, Method::actionControllerObservation, true);
        return before;
    }
    void rewrite(const UUID& id, const std::function<void(json::Value&)>& edit) {
        const fs::path file = folder() / (text::lowercased(id.uuidString()) + ".json");
        json::Value value = json::parse(readFile(file));
        edit(value);
        writeFile(file, json::write(value));
    }

    TemporaryFolder root{"training"};
    Date now = fixedDate();
};

TEST_F(TrainingStore, OnlyDeletionAndPurgingWorkOutsideDeveloperMode) {
    auto developer = makeStore();
    const auto draft = newDraft(developer);
    auto disabled = makeStore(AppKnowledgeTrainingAccess::disabled);
    const std::vector<std::function<void()>> refused = {
        [&] { newDraft(disabled); },
        [&] { disabled.drafts(); },
        [&] { disabled.draft(draft.id); },
        [&] { disabled.verifyCheckpoint(draft.id, draft.id, Method::developerConfirmed, true); },
        [&] { disabled.deleteCheckpoint(draft.id, draft.id); },
        [&] { disabled.exportDraft(draft.id); },
        [&] { disabled.exportAllDrafts(); },
        [&] { disabled.review(draft.id, {}); },
        [&] { disabled.approveForPublishing(draft.id, 1, {}); },
    };
    for (const auto& call : refused) EXPECT_EQ(failureOf(call), Case::developerModeRequired);
    EXPECT_EQ(disabled.purgeExpired(), 0u);
    disabled.deleteDraft(draft.id);
    EXPECT_EQ(failureOf([&] { disabled.deleteDraft(draft.id); }), Case::draftNotFound);
    EXPECT_EQ(disabled.deleteAllDrafts(), 0u);
}

TEST_F(TrainingStore, CreatesDraftsWithTrimmedNamesAndRefusesBadOnes) {
    auto store = makeStore();
    const auto draft = newDraft(store, "  Archive a message \n");
    EXPECT_EQ(draft.taskName, "Archive a message");
    EXPECT_EQ(draft.expiresAt.timeIntervalSince(draft.createdAt), 7 * 86400.0);
    EXPECT_EQ(store.draft(draft.id), draft);
    const fs::path file = folder() / (text::lowercased(draft.id.uuidString()) + ".json");
    EXPECT_EQ(vesk::testing::modeOf(file), 0600u);
    EXPECT_NE(readFile(file).find("\"id\" : \"" + draft.id.uuidString() + "\""), std::string::npos);
    EXPECT_NE(readFile(file).find("\"createdAt\" : \"2025-01-31T09:15:00Z\""), std::string::npos);

    for (const std::string& name : {std::string(81, 'n'), std::string(" \n "), std::string("two\nlines")}) {
        EXPECT_EQ(failureOf([&] { newDraft(store, name); }), Case::invalidMetadata);
    }
    try {
        store.createDraft(KnowledgeScope::application("org.example.Mail", "Mail"), "Mail ann@example.com from ~/x/y",
                          AppKnowledgeTrainingRetention(1), {});
        FAIL();
    } catch (const AppKnowledgeTrainingStoreError& error) {
        EXPECT_STREQ(error.what(), "The walkthrough contains data that cannot be stored: contains an email address; "
                                   "contains a personal file path.");
    }
}

TEST_F(TrainingStore, ExpiredDraftsAreDeletedWhenReached) {
    auto store = makeStore();
    const auto draft = newDraft(store);
    now = now.addingTimeInterval(7 * 86400);
    EXPECT_EQ(failureOf([&] { store.draft(draft.id); }), Case::draftExpired);
    EXPECT_TRUE(vesk::testing::namesIn(folder()).empty());
    newDraft(store);
    now = now.addingTimeInterval(8 * 86400);
    EXPECT_TRUE(store.drafts().empty());
}

TEST_F(TrainingStore, BrokenDraftFilesAreCorruptAndStrayFilesAreRemovedOrLeftAlone) {
    auto store = makeStore();
    struct Row {
        std::function<void(json::Value&)> edit;
    };
    const Row rows[] = {
        {[](json::Value& v) { v["schemaVersion"] = 2; }},
        {[](json::Value& v) { v["id"] = "00000000-0000-4000-8000-000000000000"; }},
        {[](json::Value& v) { v["expiresAt"] = "2025-03-03T09:15:02Z"; }}, // 2,592,002 s after creation
        {[](json::Value& v) { v["scope"]["application"]["bundleId"] = " org.example.Mail"; }},
        {[](json::Value& v) { v["checkpoints"] = json::Value::array({json::Value::object()}); }},
    };
    for (const Row& row : rows) {
        const auto draft = newDraft(store);
        rewrite(draft.id, row.edit);
        EXPECT_EQ(failureOf([&] { store.draft(draft.id); }), Case::corruptDraft);
    }
    const auto kept = newDraft(store);
    rewrite(kept.id, [](json::Value& v) { v["expiresAt"] = "2025-03-02T09:15:01Z"; }); // exactly the limit
    writeFile(folder() / "notes.json", "{}");
    writeFile(folder() / "notes.txt", "x");
    writeFile(folder() / ".hidden.json", "x");
    fs::create_directories(folder() / "sub");
    writeFile(folder() / "sub" / "x.json", "x");
    EXPECT_EQ(store.drafts().size(), 1u);
    EXPECT_EQ(vesk::testing::namesIn(folder()),
              (std::vector<std::string>{".hidden.json", text::lowercased(kept.id.uuidString()) + ".json", "notes.txt", "sub"}));
}

TEST_F(TrainingStore, CheckpointsFollowThePairRulesAndLimits) {
    auto store = makeStore();
    const auto draft = newDraft(store);
    auto add = [&](std::optional<UUID> pair, Stage stage, std::optional<Action> action, Input primary = {"AXButton", "Go", true}) {
        return store.addCheckpoint(draft.id, pair, stage, {}, primary, action, true, {}, std::nullopt, true);
    };
    EXPECT_EQ(failureOf([&] {
                  store.addCheckpoint(draft.id, std::nullopt, Stage::before, {}, {"AXButton", "Go", true}, Action::open,
                                      false, {}, std::nullopt, false);
              }),
              Case::privacyApprovalRequired);
    const auto before = add(std::nullopt, Stage::before, Action::activate);
    EXPECT_EQ(before.targets, (std::vector<AppKnowledgeTrainingAXTarget>{{"AXButton", "Go", true}}));
    EXPECT_EQ(before.sanitization.acceptedCount, 1);
    EXPECT_EQ(failureOf([&] { add(std::nullopt, Stage::after, std::nullopt); }), Case::checkpointPairInvalid);
    EXPECT_EQ(failureOf([&] { add(UUID::random(), Stage::after, std::nullopt); }), Case::checkpointPairInvalid);
    EXPECT_EQ(failureOf([&] { add(before.pairId, Stage::after, Action::open); }), Case::checkpointPairInvalid);
    EXPECT_EQ(failureOf([&] { add(std::nullopt, Stage::before, std::nullopt); }), Case::checkpointPairInvalid);
    EXPECT_EQ(failureOf([&] { add(before.pairId, Stage::before, Action::open); }), Case::checkpointPairInvalid);
    EXPECT_EQ(failureOf([&] { add(std::nullopt, Stage::before, Action::open, {"AXButton", "Off", false}); }),
              Case::checkpointPairInvalid);
    EXPECT_EQ(failureOf([&] { add(std::nullopt, Stage::before, Action::open, {"AXWindow", "Main", true}); }),
              Case::unsafePrimaryTarget);
    EXPECT_EQ(failureOf([&] { add(std::nullopt, Stage::before, Action::open, {"AXButton", "PIN 1234567", true}); }),
              Case::unsafePrimaryTarget);
    add(before.pairId, Stage::after, std::nullopt);
    EXPECT_EQ(failureOf([&] { add(before.pairId, Stage::after, std::nullopt); }), Case::checkpointPairInvalid);
    EXPECT_EQ(store.draft(draft.id).revision, 3);

    // A before checkpoint records no visible change, even when asked to.
    const auto verified = store.verifyCheckpoint(draft.id, before.id, Method::developerConfirmed, true);
    EXPECT_FALSE(verified.verification->visibleStateChanged);
    EXPECT_EQ(failureOf([&] { store.deleteCheckpoint(draft.id, UUID::random()); }), Case::checkpointNotFound);
    EXPECT_EQ(store.draft(draft.id).revision, 4);

    std::vector<Input> sixty;
    for (int i = 0; i < 60; ++i) sixty.push_back({"AXRow", "Row " + std::to_string(i), true});
    EXPECT_EQ(failureOf([&] {
                  store.addCheckpoint(draft.id, std::nullopt, Stage::before, sixty, {"AXButton", "Extra", true},
                                      Action::open, true, {}, std::nullopt, false);
              }),
              Case::checkpointLimitReached);
    for (int i = 2; i < 40; ++i) add(std::nullopt, Stage::before, Action::open);
    EXPECT_EQ(failureOf([&] { add(std::nullopt, Stage::before, Action::open); }), Case::checkpointLimitReached);
    EXPECT_EQ(store.draft(draft.id).checkpoints.size(), 40u);
}

TEST_F(TrainingStore, ExportsHoldTheDraftsInTheEnvelope) {
    auto store = makeStore();
    const auto empty = json::decode<AppKnowledgeTrainingExportEnvelope>(json::parse(store.exportAllDrafts()));
    EXPECT_EQ(empty, (AppKnowledgeTrainingExportEnvelope{"orvane-app-knowledge-training", now, {}}));
    const auto first = newDraft(store, "First");
    now = now.addingTimeInterval(60);
    const auto second = newDraft(store, "Second");
    const auto all = json::decode<AppKnowledgeTrainingExportEnvelope>(json::parse(store.exportAllDrafts()));
    ASSERT_EQ(all.drafts.size(), 2u);
    EXPECT_EQ(all.drafts[0].id, second.id); // latest change first
    EXPECT_EQ(json::decode<AppKnowledgeTrainingExportEnvelope>(json::parse(store.exportDraft(first.id))).drafts.at(0), first);
}

TEST_F(TrainingStore, ReviewNumbersTheStepsOfCompletePairsAndListsEveryIssue) {
    auto store = makeStore();
    const auto draft = newDraft(store);
    EXPECT_EQ(store.review(draft.id, {}).issues,
              (std::vector<AppKnowledgeTrainingReviewIssue>{
                  {Code::noCompletePairs, std::nullopt, "Record at least one verified before/after pair."}}));

    addPair(store, draft.id, "Archive");
    const auto lonely = store.addCheckpoint(draft.id, std::nullopt, Stage::before, {}, {"AXButton", "Lonely", true},
                                            Action::open, true, {}, std::nullopt, false);
    const auto unverified = store.addCheckpoint(draft.id, std::nullopt, Stage::before, {}, {"AXTextField", "Name", true},
                                                Action::enterText, true, {}, std::nullopt, false);
    store.addCheckpoint(draft.id, unverified.pairId, Stage::after, {}, {"AXButton", "Saved", true}, std::nullopt, true,
                        {}, Method::developerConfirmed, false);
    const auto review = store.review(draft.id, {});
    EXPECT_EQ(review.candidateSectionName, "Archive a message");
    EXPECT_EQ(review.candidateContent, "1. Activate AXButton \"Archive\".\n"
                                       "   Verify AXTextField \"Archive done\" is visible and enabled.\n"
                                       "2. Focus AXTextField \"Name\" and enter the intended value.\n"
                                       "   Verify AXButton \"Saved\" is visible and enabled.");
    std::vector<std::pair<Code, std::optional<UUID>>> issues;
    for (const auto& issue : review.issues) issues.emplace_back(issue.code, issue.pairId);
    EXPECT_EQ(issues, (std::vector<std::pair<Code, std::optional<UUID>>>{{Code::incompletePair, lonely.pairId},
                                                                         {Code::unverifiedBefore, unverified.pairId},
                                                                         {Code::unchangedAfter, unverified.pairId}}));
    EXPECT_FALSE(review.canApprove());
    EXPECT_EQ(AppKnowledgeTrainingStore::makeReview(store.draft(draft.id), now, {"Archive done"}).issues.back(),
              (AppKnowledgeTrainingReviewIssue{Code::unsafeCandidate, std::nullopt,
                                               "contains the personal name \u201CArchive done\u201D"}));
    EXPECT_EQ(AppKnowledgeTrainingStore::makeReview(store.draft(draft.id), draft.expiresAt, {}).issues.front().code,
              Code::expired);
}

TEST_F(TrainingStore, ApprovesOneRevisionAndPublishesItIntoTheAtlasOnce) {
    StoreFixture knowledge;
    auto appKnowledge = knowledge.makeStore();
    auto store = makeStore();
    const auto draft = newDraft(store);
    const auto before = addPair(store, draft.id, "Archive");
    const std::int64_t revision = store.review(draft.id, {}).revision;
    EXPECT_EQ(failureOf([&] { store.publish(draft.id, *appKnowledge, {}, false); }), Case::publishApprovalRequired);
    EXPECT_EQ(failureOf([&] { store.approveForPublishing(draft.id, revision - 1, {}); }), Case::reviewRevisionChanged);
    try {
        store.approveForPublishing(draft.id, revision, {"Archive done"});
        FAIL();
    } catch (const AppKnowledgeTrainingStoreError& error) {
        EXPECT_EQ(error, AppKnowledgeTrainingStoreError::reviewBlocked({Code::unsafeCandidate}));
    }
    const auto approved = store.approveForPublishing(draft.id, revision, {});
    EXPECT_EQ(approved.revision, revision);
    EXPECT_TRUE(approved.isApprovedForPublishing());

    const auto published = store.publish(draft.id, *appKnowledge, {}, false);
    EXPECT_EQ(published, (AppKnowledgeTrainingPublishResult{KnowledgeScope::application("org.example.Mail", "Mail"),
                                                            AppKnowledgeLayer::atlas, true, false}));
    const auto file = AppKnowledgeParser::parse(readFile(knowledge.directory() / "atlas" / "org.example.mail" / "app.md"));
    EXPECT_EQ(file.sections.at(0).name, "task: Archive a message");
    EXPECT_EQ(file.overview, "Mail mechanics learned from verified use.");
    const auto after = store.draft(draft.id);
    EXPECT_EQ(after.revision, revision + 1);
    EXPECT_EQ(after.approvedRevision, std::nullopt);
    EXPECT_EQ(failureOf([&] { store.publish(draft.id, *appKnowledge, {}, false); }), Case::publishApprovalRequired);

    // A change after approval withdraws it; publishing with deletion removes the draft.
    store.approveForPublishing(draft.id, after.revision, {});
    store.verifyCheckpoint(draft.id, before.id, Method::developerConfirmed, false);
    EXPECT_EQ(failureOf([&] { store.publish(draft.id, *appKnowledge, {}, true); }), Case::publishApprovalRequired);
    store.approveForPublishing(draft.id, store.draft(draft.id).revision, {});
    EXPECT_TRUE(store.publish(draft.id, *appKnowledge, {}, true).draftDeleted);
    EXPECT_EQ(failureOf([&] { store.draft(draft.id); }), Case::draftNotFound);
}

/// Resource bundles that hold the caller inside `named` while armed, so a
/// test can act while the app-knowledge store is in the middle of a save.
class GateBundles final : public platform::ResourceBundles {
public:
    std::optional<platform::ResourceBundle> named(std::string_view) const override {
        std::unique_lock lock(mutex_);
        if (!armed_) return std::nullopt;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !armed_; });
        return std::nullopt;
    }
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    void waitUntilEntered() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool armed_ = false;
    mutable bool entered_ = false;
};

TEST_F(TrainingStore, ADraftBeingPublishedRefusesChangesButCanBeReviewed) {
    auto gate = std::make_shared<GateBundles>();
    AppKnowledgeStore appKnowledge(root.path() / "app-knowledge", gate, std::make_shared<ManualClock>(now));
    auto store = makeStore();
    const auto draft = newDraft(store);
    addPair(store, draft.id, "Archive");
    const auto other = newDraft(store, "Other");
    store.approveForPublishing(draft.id, store.draft(draft.id).revision, {});

    gate->arm();
    std::optional<AppKnowledgeTrainingPublishResult> published;
    std::thread publisher([&] { published = store.publish(draft.id, appKnowledge, {}, false); });
    gate->waitUntilEntered();
    EXPECT_EQ(failureOf([&] { store.publish(draft.id, appKnowledge, {}, false); }), Case::publishInProgress);
    EXPECT_EQ(failureOf([&] { store.approveForPublishing(draft.id, 1, {}); }), Case::publishInProgress);
    EXPECT_EQ(failureOf([&] { store.deleteDraft(draft.id); }), Case::publishInProgress);
    EXPECT_EQ(failureOf([&] { store.deleteAllDrafts(); }), Case::publishInProgress);
    EXPECT_EQ(failureOf([&] {
                  store.addCheckpoint(draft.id, std::nullopt, Stage::before, {}, {"AXButton", "X", true}, Action::open,
                                      true, {}, std::nullopt, false);
              }),
              Case::publishInProgress);
    EXPECT_TRUE(store.review(draft.id, {}).canApprove());
    store.deleteDraft(other.id); // other drafts are not held
    gate->release();
    publisher.join();
    ASSERT_TRUE(published.has_value());
    EXPECT_TRUE(published->didChange);
    EXPECT_EQ(store.deleteAllDrafts(), 1u);
}

} // namespace
} // namespace vesk::appknowledge
