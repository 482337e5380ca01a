#include "AppKnowledge/Playbook/AppKnowledgeParser.h"
#include "AppKnowledge/Store/AppKnowledgeStore.h"
#include "AppKnowledge/Store/StoredNames.h"
#include "AppKnowledge/tests/AppKnowledgeTestSupport.h"
#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

namespace vesk::appknowledge {
namespace {

using namespace testing;
using Outcome = AppKnowledgeActionEvidence::Outcome;
using Evidence = AppKnowledgeLearningEvidence;
using Strings = std::vector<std::string>;

AppKnowledgeFeedbackFile feedbackAt(const fs::path& file) { return storage::decodeFeedback(readFile(file)); }

AppKnowledgeActionEvidence pressed(std::string title, Outcome outcome, std::optional<std::string> detail = {}) {
    return {"press", "AXButton", std::move(title), outcome, std::move(detail)};
}

TEST(AppKnowledgeFeedbackRecord, ReadsOptionalMembersAsAbsentAndRefusesMissingRequiredOnes) {
    const std::string full =
        R"({"bundleId":"a","extra":1,"records":[{"sectionName":"s","successCount":1,"failureCount":2,)"
        R"("consecutiveFailures":0,"lastUpdated":"2025-01-31T09:15:00Z","lastFailureCategory":null,)"
        R"("workingTargets":["w"],"failedTargets":[]}]})";
    const AppKnowledgeFeedbackFile file = storage::decodeFeedback(full);
    EXPECT_EQ(file.records.at(0).lastFailureCategory, std::nullopt);
    EXPECT_EQ(file.records.at(0).recoveryPaths, std::nullopt);
    const std::string written = storage::encodeFeedback(file);
    EXPECT_EQ(written.find("lastFailureCategory"), std::string::npos);
    EXPECT_EQ(written.find("recoveryPaths"), std::string::npos);
    EXPECT_EQ(storage::decodeFeedback(written), file);

    for (const char* broken : {R"("workingTargets":["w"],)", R"("successCount":1,)"}) {
        std::string text = full;
        text.erase(text.find(broken), std::string(broken).size());
        EXPECT_THROW(storage::decodeFeedback(text), json::JsonError) << broken;
    }
    std::string typed = full;
    typed.replace(typed.find(R"("successCount":1)"), 16, R"("successCount":"1")");
    EXPECT_THROW(storage::decodeFeedback(typed), json::JsonError);
    EXPECT_EQ(actionOutcome("failed"), Outcome::failed);
    EXPECT_EQ(actionOutcome("success"), std::nullopt);
}

class StoreEvidence : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.writeKnowledge("atlas", "com.example.mail",
                               knowledgeText("bundle_ids: [com.example.Mail]\napp_name: Mail",
                                             "# Overview\nO.\n\n## task: Send reply\nClick Send.\n"));
        store = fixture.makeStore();
    }
    fs::path feedbackFile() const { return fixture.directory() / "feedback" / "com.example.mail.json"; }

    StoreFixture fixture;
    std::unique_ptr<AppKnowledgeStore> store;
};

TEST_F(StoreEvidence, KeepsOneFileUnderTheLowerCaseIdentifierHoweverItIsSpelled) {
    store->recordActionEvidence(" com.example.Mail\n", "send reply", pressed("Send", Outcome::failed));
    store->recordActionEvidence("COM.EXAMPLE.MAIL", "send reply", pressed("Send", Outcome::failed));
    store->recordActionEvidence("com.example.mail", "send reply", pressed("Send", Outcome::failed));
    EXPECT_EQ(vesk::testing::namesIn(fixture.directory() / "feedback"), Strings{"com.example.mail.json"});
    EXPECT_EQ(feedbackAt(feedbackFile()).records.at(0).consecutiveFailures, 3);
    EXPECT_EQ(vesk::testing::modeOf(feedbackFile()), 0600u);
    EXPECT_EQ(store->lookup("com.example.Mail", std::string("send reply"), std::nullopt, false, 4000),
              "This recipe is quarantined after failed verification. Use fresh observation.");

    store->recordActionEvidence(std::nullopt, "x", pressed("Send", Outcome::failed));
    store->recordActionEvidence(" \n", "x", pressed("Send", Outcome::failed));
    EXPECT_EQ(vesk::testing::namesIn(fixture.directory() / "feedback").size(), 1u);
}

TEST_F(StoreEvidence, MergesAFeedbackFileThatAnEarlierVersionNamedWithCapitals) {
    store->recordActionEvidence("com.example.mail", "send reply", pressed("Send", Outcome::failed));
    AppKnowledgeFeedbackRecord old;
    old.sectionName = "task: send reply";
    old.failureCount = 2;
    old.consecutiveFailures = 2;
    old.lastUpdated = "2025-01-30T00:00:00Z";
    old.failedTargets = {"press AXButton \"Old\""};
    vesk::testing::writeFile(fixture.directory() / "feedback" / "com.example.Mail.json",
                             storage::encodeFeedback({"com.example.Mail", {old}}));
    store->invalidate();
    EXPECT_NE(store->plannerInjection("com.example.mail", "send reply", false, 800)->find("Old"), std::string::npos);
    EXPECT_EQ(vesk::testing::namesIn(fixture.directory() / "feedback"), Strings{"com.example.mail.json"});
    const auto record = feedbackAt(feedbackFile()).records.at(0);
    EXPECT_EQ(record.failureCount, 3);
    EXPECT_EQ(record.consecutiveFailures, 1); // the newer record's state
    EXPECT_EQ(record.failedTargets, (Strings{"press AXButton \"Send\"", "press AXButton \"Old\""}));
}

TEST_F(StoreEvidence, TracksRecoveriesAndKeepsFourTargetsNewestFirst) {
    store->recordActionEvidence("com.example.mail", "send reply", pressed("X", Outcome::failed, "Request timed out"));
    store->recordActionEvidence("com.example.mail", "send reply", pressed("Y", Outcome::succeeded));
    auto record = feedbackAt(feedbackFile()).records.at(0);
    EXPECT_EQ(record.sectionName, "task: Send reply");
    EXPECT_EQ(record.recoveryPaths, (Strings{"press AXButton \"X\" -> press AXButton \"Y\""}));
    EXPECT_EQ(record.lastFailureCategory, std::nullopt);
    EXPECT_EQ(record.lastUpdated, "2025-01-31T09:15:00Z");

    store->recordActionEvidence("com.example.mail", "send reply", pressed("Y", Outcome::failed));
    store->recordActionEvidence("com.example.mail", "send reply", pressed("Y", Outcome::succeeded));
    record = feedbackAt(feedbackFile()).records.at(0);
    EXPECT_EQ(record.recoveryPaths->size(), 1u);
    EXPECT_EQ(record.workingTargets, Strings{"press AXButton \"Y\""});
    EXPECT_EQ(record.failedTargets, Strings{"press AXButton \"X\""});
    EXPECT_EQ(record.successCount, 2);
    EXPECT_EQ(record.failureCount, 2);

    for (const char* title : {"A", "B", "C", "D", "E", "B"}) {
        store->recordActionEvidence("com.example.mail", "send reply", pressed(title, Outcome::failed));
    }
    record = feedbackAt(feedbackFile()).records.at(0);
    EXPECT_EQ(record.failedTargets, (Strings{"press AXButton \"B\"", "press AXButton \"E\"", "press AXButton \"D\"",
                                             "press AXButton \"C\""}));
    EXPECT_EQ(record.consecutiveFailures, 6);
}

TEST_F(StoreEvidence, SignaturesLeaveOutUnsafeTitlesAndUnmatchedTasksGoToGeneral) {
    store->recordActionEvidence("com.example.mail", "zebra", {"press", " AXButton ", "ann@example.com", Outcome::succeeded, {}});
    store->recordActionEvidence("com.example.mail", "zebra",
                                {"type", std::nullopt, "  two\n  lines  " + std::string(100, 'z'), Outcome::succeeded, {}});
    const auto record = feedbackAt(feedbackFile()).records.at(0);
    EXPECT_EQ(record.sectionName, "__general__");
    EXPECT_EQ(record.workingTargets,
              (Strings{"type \"two lines " + std::string(62, 'z') + "\"", "press AXButton"}));
}

TEST(AppKnowledgeStoreEvidence, SortsFailureDetailsIntoCategories) {
    StoreFixture fixture;
    auto store = fixture.makeStore();
    const std::pair<std::optional<std::string>, std::string> rows[] = {
        {"Element not found in window", "element_not_found"}, {"Missing accessibility", "permission"},
        {"Request timed out", "other"},                       {"Session expired", "timeout"},
        {"State unchanged", "verification"},                  {"Mail is not running", "other"},
        {"App is not running", "app_unavailable"},            {std::nullopt, "other"},
    };
    for (const auto& [detail, category] : rows) {
        store->recordActionEvidence("a.app", "x", pressed("S", Outcome::failed, detail));
        EXPECT_EQ(feedbackAt(fixture.directory() / "feedback" / "a.app.json").records.at(0).lastFailureCategory, category)
            << detail.value_or("(none)");
    }
}

TEST(AppKnowledgeStoreLearning, SavesAUserRoutineIntoThePlaybookOnceAndReplacesItWhenItChanges) {
    StoreFixture fixture;
    auto store = fixture.makeStore();
    const auto saved = store->saveLearnedSection("com.example.Mail", "Mail", "Archive with the keyboard", "Press E.", {},
                                                 Evidence::userPreference);
    EXPECT_EQ(saved, (AppKnowledgeStore::SaveResult{AppKnowledgeLayer::playbook, {}, true}));
    const fs::path file = fixture.directory() / "playbooks" / "com.example.mail" / "app.md";
    AppKnowledgeFile written = AppKnowledgeParser::parse(readFile(file));
    EXPECT_EQ(written.bundleIds, Strings{"com.example.Mail"});
    EXPECT_EQ(written.sections, (std::vector<AppKnowledgeSection>{{"task: Archive with the keyboard", "Press E."}}));
    EXPECT_EQ(written.source, "learned");
    EXPECT_EQ(written.knowledgeVersion, 2);
    EXPECT_EQ(written.updated, "2025-01-31");
    EXPECT_EQ(written.overview, "Personal ways of working in Mail.");
    EXPECT_TRUE(store->playbook("com.example.mail").has_value());

    EXPECT_FALSE(store->saveLearnedSection("com.example.Mail", "Mail", "Archive with the keyboard", "\n Press E.  ", {},
                                           Evidence::userPreference)
                     .didChange);
    EXPECT_TRUE(store->saveLearnedSection("com.example.Mail", "Mail", "task: archive with the keyboard", "Press Del.",
                                          {}, Evidence::userPreference)
                    .didChange);
    written = AppKnowledgeParser::parse(readFile(file));
    EXPECT_EQ(written.knowledgeVersion, 3);
    EXPECT_EQ(written.sections, (std::vector<AppKnowledgeSection>{{"task: archive with the keyboard", "Press Del."}}));

    store->saveLearnedSection("com.example.Mail", "Mail", "Quirks", "Odd.", {}, Evidence::userPreference);
    EXPECT_EQ(AppKnowledgeParser::parse(readFile(file)).sections.back().name, "Quirks");
}

TEST(AppKnowledgeStoreLearning, VerifiedObservationsPassTheLintOrAreRefusedWhole) {
    StoreFixture fixture;
    auto store = fixture.makeStore();
    const Strings names = {"Robert Smith"};
    try {
        store->saveLearnedSection("com.example.Mail", "Mail", "Reply", "Write to Robert Smith.", names,
                                  Evidence::verifiedObservation);
        FAIL();
    } catch (const AppKnowledgeLearningError& error) {
        EXPECT_EQ(error, AppKnowledgeLearningError::unsafeAtlasContent({"contains the personal name \u201CRobert Smith\u201D"}));
        EXPECT_STREQ(error.what(),
                     "Verified app knowledge failed the privacy boundary: contains the personal name \u201CRobert Smith\u201D.");
    }
    EXPECT_FALSE(fs::exists(fixture.directory() / "atlas"));
    const auto personal = store->saveLearnedSection("com.example.Mail", "Mail", "Reply", "Write to Robert Smith.", names,
                                                    Evidence::userPreference);
    EXPECT_EQ(personal.lintReasons, Strings{"contains the personal name \u201CRobert Smith\u201D"});
    EXPECT_TRUE(personal.didChange);
}

TEST(AppKnowledgeStoreLearning, ChecksNamesAndContentSizes) {
    StoreFixture fixture;
    auto store = fixture.makeStore();
    auto save = [&](const KnowledgeScope& scope, const std::string& name, const std::string& content) {
        try {
            store->saveLearnedSection(scope, name, content, {}, Evidence::userPreference);
            return true;
        } catch (const AppKnowledgeLearningError& error) {
            EXPECT_EQ(error.errorCase(), AppKnowledgeLearningError::Case::invalidMetadata);
            return false;
        }
    };
    const auto app = KnowledgeScope::application("a.app", "A");
    EXPECT_TRUE(save(app, std::string(80, 'n'), "x"));
    EXPECT_FALSE(save(app, std::string(81, 'n'), "x"));
    EXPECT_FALSE(save(app, "two\nlines", "x"));
    EXPECT_TRUE(save(app, "big", std::string(12000, 'c')));
    EXPECT_FALSE(save(app, "bigger", std::string(12001, 'c')));
    EXPECT_FALSE(save(app, "empty", ""));
    EXPECT_FALSE(save(KnowledgeScope::application("bad..id", "A"), "n", "x"));
    EXPECT_TRUE(save(KnowledgeScope::website("Docs.Example.com", "Docs"), "Search", "Use the box."));
    EXPECT_TRUE(fs::exists(fixture.directory() / "playbooks" / "site--docs.example.com" / "app.md"));
}

TEST(AppKnowledgeStoreLearning, AVerifiedSectionExtendsTheSeededCuratedFileWhichSeedingThenLeavesAlone) {
    StoreFixture fixture;
    fixture.addPack("mail.md", knowledgeText("bundle_ids: [com.example.Mail]\napp_name: Mail\nknowledge_version: 3",
                                             "# Overview\nCurated.\n\n## task: Send\nClick Send.\n"));
    auto store = fixture.makeStore();
    const auto saved = store->saveLearnedSection(KnowledgeScope::application("com.example.Mail", "Mail"), "Archive",
                                                 "1. Activate AXButton \"Archive\".", {}, Evidence::verifiedObservation);
    EXPECT_EQ(saved.layer, AppKnowledgeLayer::atlas);
    const fs::path file = fixture.directory() / "atlas" / "com.example.mail" / "app.md";
    const AppKnowledgeFile written = AppKnowledgeParser::parse(readFile(file));
    EXPECT_EQ(written.overview, "Curated.");
    EXPECT_EQ(written.taskNames(), (Strings{"Send", "Archive"}));
    EXPECT_EQ(written.knowledgeVersion, 4);
    EXPECT_EQ(written.source, "learned");

    fixture.addPack("mail.md", knowledgeText("bundle_ids: [com.example.Mail]\nknowledge_version: 9"));
    store->seedCuratedPacksIfNeeded();
    EXPECT_EQ(store->knowledge("com.example.mail")->taskNames(), (Strings{"Send", "Archive"}));
}

TEST(AppKnowledgeStoreLearning, KeepsAnUnreadableTargetAsideInsteadOfLosingIt) {
    StoreFixture fixture;
    fixture.writeKnowledge("playbooks", "a.app", "my notes without front matter");
    auto store = fixture.makeStore();
    store->saveLearnedSection("a.app", "A", "Tip", "Do it.", {}, Evidence::userPreference);
    const fs::path folder = fixture.directory() / "playbooks" / "a.app";
    EXPECT_EQ(vesk::testing::namesIn(folder), (Strings{"app.md", "app.unreadable-1738314900.md"}));
    EXPECT_EQ(readFile(folder / "app.unreadable-1738314900.md"), "my notes without front matter");
}

} // namespace
} // namespace vesk::appknowledge
