#include "AppKnowledge/Playbook/AppKnowledgeParser.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::appknowledge {
namespace {

using ParseCase = AppKnowledgeParseError::Case;

std::optional<ParseCase> failureOf(std::string_view text) {
    try {
        AppKnowledgeParser::parse(text);
        return std::nullopt;
    } catch (const AppKnowledgeParseError& error) {
        return error.errorCase();
    }
}

TEST(AppKnowledgeParser, RefusesMissingOrDamagedFrontMatter) {
    struct Row {
        std::string text;
        std::optional<ParseCase> expected;
    };
    const Row rows[] = {
        {"---   \nbundle_ids: [a]\n---\n", std::nullopt},
        {"\n---\nbundle_ids: [a]\n---\n", ParseCase::missingFrontmatter},
        {"\xEF\xBB\xBF---\nbundle_ids: [a]\n---\n", ParseCase::missingFrontmatter},
        {"---\r\nbundle_ids: [a]\r\n---\r\n", ParseCase::missingFrontmatter},
        {"---\nbundle_ids: [a]\n", ParseCase::missingFrontmatter},
        {"", ParseCase::missingFrontmatter},
        {"---\nbundle_ids: []\n---\n", ParseCase::missingBundleIds},
        {"---\nbundle_ids:\n---\n", ParseCase::missingBundleIds},
        {"---\nbundle_ids:\n  - com.a\n---\n", ParseCase::missingBundleIds}, // block lists are not read
        {"---\nsite_hosts: example.com\n---\n", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(failureOf(row.text), row.expected) << row.text;
}

TEST(AppKnowledgeParser, ReadsQuotedAndBareListItemsAndLiteralValues) {
    const AppKnowledgeFile file = AppKnowledgeParser::parse(
        "---\n"
        "bundle_ids: [ \"com.a\", , 'com.b' ,com.c ]\n"
        "site_hosts: example.com, \"docs.example.com\"\n"
        "app_name: \"Quoted\"\n"
        "app_version_range: '>= 3'\n"
        "updated: 2025-01-31T09:15:00Z\n"
        "knowledge_version: -3\n"
        "knowledge_version: 7\n"
        "no colon here\n"
        ": empty key\n"
        "---\n");
    EXPECT_EQ(file.bundleIds, (std::vector<std::string>{"com.a", "com.b", "com.c"}));
    EXPECT_EQ(file.siteHosts, (std::vector<std::string>{"example.com", "docs.example.com"}));
    EXPECT_EQ(file.appName, "\"Quoted\"");
    EXPECT_EQ(file.appVersionRange, ">= 3");
    EXPECT_EQ(file.updated, "2025-01-31T09:15:00Z");
    EXPECT_EQ(file.knowledgeVersion, 7); // the later line wins
    EXPECT_EQ(file.source, "curated");
}

TEST(AppKnowledgeParser, ReadsKnowledgeVersionOnlyAsADecimalInteger) {
    const std::pair<const char*, std::int64_t> rows[] = {
        {"-3", -3}, {"+4", 4}, {"v2", 1}, {"2.5", 1}, {"", 1}, {"99999999999999999999", 1}, {"+-2", 1}};
    for (const auto& [value, expected] : rows) {
        const std::string text = std::string("---\nbundle_ids: a\nknowledge_version: ") + value + "\n---\n";
        EXPECT_EQ(AppKnowledgeParser::parse(text).knowledgeVersion, expected) << value;
    }
}

TEST(AppKnowledgeParser, PicksTheNameFromSiteNameThenAppNameThenTheFirstKey) {
    EXPECT_EQ(AppKnowledgeParser::parse("---\nbundle_ids: a\napp_name: App\nsite_name: Site\n---\n").appName, "Site");
    EXPECT_EQ(AppKnowledgeParser::parse("---\nbundle_ids: a, b\n---\n").appName, "a");
    EXPECT_EQ(AppKnowledgeParser::parse("---\nsite_hosts: h.com\n---\n").appName, "h.com");
}

TEST(AppKnowledgeParser, CollectsTheOverviewAndSectionsOfTheBody) {
    const AppKnowledgeFile file = AppKnowledgeParser::parse(
        "---\nbundle_ids: a\n---\n"
        "dropped before any heading\n"
        "# Overview\n"
        "First overview.\n"
        "##NotAHeading\n"
        "##   task: Send a reply   \n"
        "Select the message.\n"
        "### Details\n"
        "Toolbar.\n"
        "## Same\n"
        "one\n"
        "## Same\n"
        "two\n"
        "# Second\n"
        "text\n"
        "## Last");
    ASSERT_EQ(file.sections.size(), 4u);
    EXPECT_EQ(file.sections[0].name, "task: Send a reply");
    EXPECT_EQ(file.sections[0].body, "Select the message.\n### Details\nToolbar.");
    EXPECT_EQ(file.sections[1], (AppKnowledgeSection{"Same", "one"}));
    EXPECT_EQ(file.sections[2], (AppKnowledgeSection{"Same", "two"}));
    EXPECT_EQ(file.sections[3], (AppKnowledgeSection{"Last", ""}));
    EXPECT_EQ(file.overview, "text");
    EXPECT_EQ(file.section("same")->body, "one");
    EXPECT_EQ(file.section(" SEND A REPLY ")->name, "task: Send a reply");
    EXPECT_EQ(file.section("TASK: send a reply")->name, "task: Send a reply");
    EXPECT_EQ(file.section("missing"), std::nullopt);

    // An overview heading as the very last line leaves the overview empty.
    EXPECT_EQ(AppKnowledgeParser::parse("---\nbundle_ids: a\n---\n# A\ntext\n# B").overview, "");
}

TEST(AppKnowledgeSection, DerivesTaskNamesAndPlannerText) {
    EXPECT_EQ((AppKnowledgeSection{"TASK:  Archive", ""}.taskName()), "Archive");
    EXPECT_EQ((AppKnowledgeSection{"Taskbar", ""}.taskName()), std::nullopt);
    const AppKnowledgeSection section{"task: Send", "\nClick Send.\n### Details\nIt is blue.\n"};
    EXPECT_EQ(section.plannerRendered(), "## task: Send\nClick Send.");
    EXPECT_EQ(section.rendered(), "## task: Send\nClick Send.\n### Details\nIt is blue.");
    EXPECT_EQ((AppKnowledgeSection{"x", "Match: answer respond\nmatch: no\r\nMatch:reply\u2028Match: x"}.matchVocabulary()),
              " answer respond reply  x");
}

TEST(AppKnowledgeFile, RendersTheCanonicalFormThatParsesBack) {
    AppKnowledgeFile file;
    file.bundleIds = {"com.example.mail"};
    file.appName = "Mail";
    file.knowledgeVersion = 2;
    file.updated = "2025-01-31";
    file.overview = "Mail shows mailboxes.";
    file.sections = {{"task: Send a reply", "Select the message, then choose Reply.\nMatch: answer respond"}};
    EXPECT_EQ(file.rendered(),
              "---\nbundle_ids: [com.example.mail]\napp_name: Mail\nknowledge_version: 2\nupdated: 2025-01-31\n"
              "source: curated\n---\n\n# Overview\nMail shows mailboxes.\n\n## task: Send a reply\n"
              "Select the message, then choose Reply.\nMatch: answer respond\n");
    EXPECT_EQ(AppKnowledgeParser::parse(file.rendered()), file);
    EXPECT_EQ(file.taskNames(), (std::vector<std::string>{"Send a reply"}));

    AppKnowledgeFile site;
    site.siteHosts = {"example.com"};
    site.appName = "Example";
    site.appVersionRange = "2.x";
    EXPECT_TRUE(site.rendered().ends_with("# Overview\n\n"));
    EXPECT_NE(site.rendered().find("site_name: Example\napp_version_range: \"2.x\"\n"), std::string::npos);
    EXPECT_EQ(AppKnowledgeParser::parse(site.rendered()), site);
}

} // namespace
} // namespace vesk::appknowledge
