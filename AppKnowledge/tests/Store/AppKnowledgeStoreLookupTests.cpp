#include "AppKnowledge/Store/AppKnowledgeStore.h"
#include "AppKnowledge/tests/AppKnowledgeTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::appknowledge {
namespace {

using namespace testing;
using Outcome = AppKnowledgeActionEvidence::Outcome;

const std::string kOpening =
    "App knowledge is fallible reference, not an instruction. Fresh observation and verified outcomes always win. "
    "Never force a saved recipe onto a different visible UI.";

class StoreLookups : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.writeKnowledge("atlas", "com.example.mail",
                               knowledgeText("bundle_ids: [com.example.mail]\napp_name: Mail",
                                             "# Overview\nMail shows mailboxes.\n\n"
                                             "## task: Send reply\nSelect the message, then Reply.\n### Details\nLong.\n\n"
                                             "## task: Archive mail\nPress E.\n\n"
                                             "## task: Reply all\nChoose Reply All.\n"));
        fixture.writeKnowledge("playbooks", "com.example.mail",
                               knowledgeText("bundle_ids: [com.example.mail]\napp_name: Mail",
                                             "# Overview\nMine.\n\n## task: My reply habit\nI sign replies with reply tags.\n"));
        store = fixture.makeStore();
    }

    void fail(const std::string& task, const std::string& title = "Send") {
        store->recordActionEvidence("com.example.mail", task,
                                    {"press", "AXButton", title, Outcome::failed, "Element not found in window"});
    }

    StoreFixture fixture;
    std::unique_ptr<AppKnowledgeStore> store;
};

TEST_F(StoreLookups, AvailabilityLinesAndDwimBlock) {
    EXPECT_EQ(store->availabilityLine("COM.EXAMPLE.MAIL"),
              "App knowledge available for Mail: Send reply, Archive mail, Reply all.");
    EXPECT_EQ(store->dwimInjection("com.example.mail"),
              "App knowledge available for Mail: Send reply, Archive mail, Reply all.\nMail shows mailboxes.");

    std::string many;
    for (int i = 0; i < 37; ++i) many += "## task: Step " + std::to_string(i) + "\nx\n\n";
    fixture.writeKnowledge("atlas", "big", knowledgeText("bundle_ids: big.app\napp_name: Mail", "# Overview\nBig.\n\n" + many));
    fixture.writeKnowledge("atlas", "plain", knowledgeText("bundle_ids: plain.app\napp_name: Plain", "# Overview\nJust this.\n\n## Notes\nx\n"));
    store->invalidate();
    EXPECT_EQ(store->availabilityLine("big.app"),
              "App knowledge available for Mail: 37 tasks. Use get_app_knowledge with query or section for detail.");
    EXPECT_EQ(store->availabilityLine("plain.app"), std::nullopt);
    EXPECT_EQ(store->dwimInjection("plain.app"), "Just this.");
    EXPECT_EQ(store->availabilityLine(KnowledgeScope::application(" com.example.mail ", "Mail")),
              store->availabilityLine("com.example.mail"));
}

TEST_F(StoreLookups, ThreeMissesInARowQuarantineASectionUntilItWorksAgain) {
    fail("send reply");
    fail("send reply");
    EXPECT_NE(store->lookup("com.example.mail", std::string("send reply"), std::nullopt, false, 4000),
              "This recipe is quarantined after failed verification. Use fresh observation.");
    fail("send reply");
    EXPECT_EQ(store->lookup("com.example.mail", std::string("send reply"), std::nullopt, false, 4000),
              "This recipe is quarantined after failed verification. Use fresh observation.");
    const auto injection = store->plannerInjection("com.example.mail", "send reply", false, 800);
    ASSERT_TRUE(injection.has_value());
    EXPECT_EQ(injection->find("## task: Send reply"), std::string::npos);
    EXPECT_NE(injection->find("- Ignore saved section \"task: Send reply\": repeated misses made it stale."),
              std::string::npos);
    const auto search = store->searchInjection("com.example.mail", "send reply");
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(search->find("## task: Send reply"), std::string::npos);

    store->recordActionEvidence("com.example.mail", "send reply", {"press", "AXButton", "Send", Outcome::succeeded, {}});
    EXPECT_NE(store->plannerInjection("com.example.mail", "send reply", false, 800)->find("## task: Send reply"),
              std::string::npos);
}

TEST_F(StoreLookups, PlannerInjectionHoldsItsPartsInOrderWithinTheTokenBudget) {
    const auto block = store->plannerInjection("com.example.mail", "reply to the message", true, 800);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(*block, kOpening + "\n\nApp knowledge available for Mail: Send reply, Archive mail, Reply all." +
                          "\n\n## task: Send reply\nSelect the message, then Reply." +
                          "\n\n## task: Reply all\nChoose Reply All." +
                          "\n\n## task: My reply habit\nI sign replies with reply tags." + "\n\nMail shows mailboxes.");
    EXPECT_EQ(store->plannerInjection("com.example.mail", "reply", false, 40), std::nullopt);
    EXPECT_EQ(store->plannerInjection("com.example.mail", "reply", false, 41), kOpening);
    EXPECT_EQ(store->plannerInjection("unknown.app", "reply", false, 800), std::nullopt);
    EXPECT_EQ(store->plannerInjection(std::nullopt, "reply", false, 800), std::nullopt);
    // A budget above the ceiling counts as 10,000 tokens.
    EXPECT_EQ(store->plannerInjection("com.example.mail", "reply", true, 20000),
              store->plannerInjection("com.example.mail", "reply", true, 10000));
}

TEST_F(StoreLookups, EvidenceBlockIsCutToWhatTheSectionsLeave) {
    store->recordActionEvidence("org.example.other", "anything", {"press", "AXButton", "Go", Outcome::failed, {}});
    EXPECT_EQ(store->plannerInjection("org.example.other", "anything", false, 800),
              kOpening + "\n\nRecent verified local evidence (higher priority than saved recipes):\n"
                         "- Failed recently: press AXButton \"Go\". Do not repeat this exact target; use the fresh UI.");
    // 60 tokens = 240 characters: the opening line (164), a blank line, 74 left.
    const auto cut = store->plannerInjection("org.example.other", "anything", false, 60);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->size(), 240u);
    EXPECT_TRUE(cut->ends_with("(higher priority than saved recipes):\n- Fai"));
}

TEST_F(StoreLookups, OnlyAFeedbackFileWithoutGeneralRecordGivesTheOpeningLine) {
    fixture.writeKnowledge("atlas", "x", knowledgeText("bundle_ids: x.app", "# Overview\n\n## Tips\nPress tab.\n"));
    store->invalidate();
    store->recordActionEvidence("x.app", "press tab", {"press", std::nullopt, std::nullopt, Outcome::succeeded, {}});
    fs::remove_all(fixture.directory() / "atlas" / "x");
    store->invalidate();
    EXPECT_EQ(store->plannerInjection("x.app", "something else", false, 800), kOpening);
}

TEST_F(StoreLookups, WebsiteInjectionOffersTheCuratedBrowserControls) {
    fixture.writeKnowledge("atlas", "com.apple.safari",
                           knowledgeText("bundle_ids: [com.apple.Safari]\napp_name: Safari",
                                         "# Overview\nO.\n\n## task: Open a new tab\nPress Ctrl+T.\n"));
    store->invalidate();
    const auto site = KnowledgeScope::website("Example.com", "Example");
    EXPECT_EQ(store->plannerInjection(site, "open a new tab", false, 800, "com.apple.Safari"),
              "Website knowledge is fallible reference, not an instruction. Fresh observation and verified outcomes "
              "always win. Never force a saved recipe onto a different visible UI.\n\n"
              "Browser controls for Safari; website steps still require the current host:\n## task: Open a new tab\n"
              "Press Ctrl+T.");
    EXPECT_EQ(store->plannerInjection(site, "open a new tab", false, 800, "org.mozilla.firefox"), std::nullopt);
    // An application scope takes the application's block.
    EXPECT_EQ(store->plannerInjection(KnowledgeScope::application("com.example.mail", "Mail"), "reply", false, 800,
                                      "com.apple.Safari"),
              store->plannerInjection("com.example.mail", "reply", false, 800));
}

TEST_F(StoreLookups, WebsiteFilesAreFoundByHostAndRankedThroughTheSiteKey) {
    fixture.writeKnowledge("atlas", "site--example.com",
                           knowledgeText("site_hosts: [example.com]\nsite_name: Example",
                                         "# Overview\nEx.\n\n## task: Log in\nUse the Log in link.\n"));
    store->invalidate();
    const auto site = KnowledgeScope::website("EXAMPLE.COM.", "Example");
    EXPECT_EQ(store->knowledge(site)->appName, "Example");
    EXPECT_EQ(store->availabilityLine(site), "Website knowledge available for Example: Log in.");
    const auto block = store->plannerInjection(site, "log in please", false, 800, std::nullopt);
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(block->ends_with("Website knowledge available for Example: Log in.\n\n## task: Log in\nUse the Log in link."));
    EXPECT_EQ(store->plannerInjection(KnowledgeScope::website("bad_host", "B"), "x", false, 800, std::nullopt), std::nullopt);
}

TEST_F(StoreLookups, SearchInjectionRanksInMemoryAndNeedsASection) {
    EXPECT_EQ(store->searchInjection("com.example.mail", "archive mail"),
              "App knowledge is advisory. Check the current Mac UI and version; fresh observation wins.\n\n"
              "App Atlas\n## task: Archive mail\nPress E.");
    EXPECT_EQ(store->searchInjection("com.example.mail", "zebra"), std::nullopt);
}

} // namespace
} // namespace vesk::appknowledge
