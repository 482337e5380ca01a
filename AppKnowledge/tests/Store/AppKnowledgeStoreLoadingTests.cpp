#include "AppKnowledge/Store/AppKnowledgeStore.h"
#include "AppKnowledge/tests/AppKnowledgeTestSupport.h"
#include "Memory/SQLite/DatabaseQueue.h"
#include "Platform/Log/Logger.h"

#include <gtest/gtest.h>

namespace vesk::appknowledge {
namespace {

using namespace testing;

const std::string kMailPack = knowledgeText("bundle_ids: [com.example.Mail]\napp_name: Mail\nknowledge_version: 3",
                                            "# Overview\nMail.\n\n## task: Send\nClick Send.\n");

std::string mailPackAt(int version) {
    return knowledgeText("bundle_ids: [com.example.Mail]\napp_name: Mail\nknowledge_version: " + std::to_string(version),
                         "# Overview\nVersion " + std::to_string(version) + ".\n");
}

TEST(AppKnowledgeStoreSeeding, WritesPacksByteForByteUnderTheLowerCaseIdentifier) {
    StoreFixture fixture;
    fixture.addPack("mail.md", kMailPack);
    fixture.makeStore();
    const fs::path seeded = fixture.directory() / "atlas" / "com.example.mail" / "app.md";
    EXPECT_EQ(readFile(seeded), kMailPack);
    EXPECT_EQ(vesk::testing::modeOf(seeded), 0600u);
}

TEST(AppKnowledgeStoreSeeding, ReplacesOnlyAnOlderCuratedCopy) {
    const fs::path target = fs::path("atlas") / "com.example.mail" / "app.md";
    struct Row {
        std::string onDisk;
        int packVersion;
        bool replaced;
    };
    const std::string learned = knowledgeText("bundle_ids: [com.example.Mail]\nknowledge_version: 3\nsource: learned");
    const Row rows[] = {
        {mailPackAt(3), 4, true},
        {mailPackAt(3), 3, false},
        {mailPackAt(3), 2, false},
        {learned, 9, false},
        {"\xFF\xFE not UTF-8", 9, false},
        {"no front matter", 9, false},
    };
    for (const Row& row : rows) {
        StoreFixture fixture;
        fixture.writeKnowledge("atlas", "com.example.mail", row.onDisk);
        fixture.addPack("mail.md", mailPackAt(row.packVersion));
        fixture.makeStore();
        EXPECT_EQ(readFile(fixture.directory() / target), row.replaced ? mailPackAt(row.packVersion) : row.onDisk)
            << row.onDisk << " / " << row.packVersion;
    }
}

TEST(AppKnowledgeStoreSeeding, NamesHostPacksBySiteAndSkipsPacksWithoutAUsableKey) {
    StoreFixture fixture;
    fixture.addPack("a.md", knowledgeText("site_hosts: Example.COM.\nsite_name: Example"));
    fixture.addPack("b.md", knowledgeText("site_hosts: other.com/path"));
    fixture.addPack("c.md", knowledgeText("app_name: Nothing"));
    // An identifier becomes a folder name only when it is a safe identifier.
    fixture.addPack("d.md", knowledgeText("bundle_ids: [../../escape]"));
    fixture.addPack("e.md", knowledgeText("bundle_ids: [..]"));
    fixture.makeStore();
    EXPECT_EQ(vesk::testing::namesIn(fixture.directory() / "atlas"), (std::vector<std::string>{"site--example.com"}));
    EXPECT_FALSE(fs::exists(fixture.directory().parent_path() / "escape"));
}

TEST(AppKnowledgeStoreLoading, FindsFilesByEveryLowerCaseKeyAndIndexesEachSectionOncePerKey) {
    StoreFixture fixture;
    fixture.writeKnowledge("atlas", "mail",
                           knowledgeText("bundle_ids: [Com.Example.Mail, com.example.mail2]\napp_name: Mail",
                                         "# Overview\nO.\n\n## task: Send\nClick Send.\n\n## Archive\nPress E.\n"));
    fixture.writeKnowledge("atlas", ".hidden", knowledgeText("bundle_ids: [hidden.app]"));
    vesk::testing::writeFile(fixture.directory() / "atlas" / "stray.txt", "x");
    auto store = fixture.makeStore();
    EXPECT_EQ(store->knowledge("com.example.mail")->appName, "Mail");
    EXPECT_EQ(store->knowledge("COM.EXAMPLE.MAIL2")->appName, "Mail");
    EXPECT_EQ(store->knowledge(std::nullopt), std::nullopt);
    EXPECT_TRUE(store->knowledge("hidden.app").has_value()); // hidden entries are listed too

    auto index = memory::DatabaseQueue::open((fixture.directory() / "index.db").string());
    const auto rows = index->read([](memory::Database& db) {
        return db.fetchTexts("SELECT bundle_id || '/' || layer || '/' || section_name FROM knowledge_fts ORDER BY rowid");
    });
    std::vector<std::string> mailRows;
    for (const auto& row : rows) {
        if (!row.starts_with("hidden")) mailRows.push_back(row);
    }
    EXPECT_EQ(mailRows, (std::vector<std::string>{"com.example.mail/atlas/task: Send", "com.example.mail/atlas/Archive",
                                                  "com.example.mail2/atlas/task: Send",
                                                  "com.example.mail2/atlas/Archive"}));
}

TEST(AppKnowledgeStoreLoading, LogsAFileThatDoesNotParseAndGoesOn) {
    StoreFixture fixture;
    fixture.writeKnowledge("atlas", "broken", "no front matter");
    fixture.writeKnowledge("atlas", "good", knowledgeText("bundle_ids: good.app"));
    platform::LogCapture capture;
    auto store = fixture.makeStore();
    EXPECT_TRUE(store->knowledge("good.app").has_value());
    std::vector<std::string> messages;
    for (const auto& record : capture.records()) messages.push_back(record.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"app-knowledge parse failed for app.md: missingFrontmatter"}));
}

TEST(AppKnowledgeStoreLoading, WorksFromMemoryWhenTheIndexCannotBeOpened) {
    StoreFixture fixture;
    fixture.writeKnowledge("atlas", "mail",
                           knowledgeText("bundle_ids: mail.app\napp_name: Mail", "# Overview\nO.\n\n## task: Send mail\nClick Send.\n"));
    fs::create_directories(fixture.directory() / "index.db"); // a folder where the database should be
    platform::LogCapture capture;
    auto store = fixture.makeStore();
    const auto injection = store->plannerInjection("mail.app", "send mail", false, AppKnowledgeStore::kPlannerBudgetTokens);
    ASSERT_TRUE(injection.has_value());
    EXPECT_NE(injection->find("## task: Send mail\nClick Send."), std::string::npos);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_TRUE(capture.records()[0].message.starts_with("app-knowledge index rebuild failed: "));
}

TEST(AppKnowledgeStoreLoading, MergesAFolderThatAnEarlierVersionNamedWithCapitals) {
    StoreFixture fixture;
    fixture.addPack("mail.md", kMailPack);
    // Learned knowledge of the same application under the old mixed-case name.
    fixture.writeKnowledge("atlas", "com.example.Mail",
                           knowledgeText("bundle_ids: [com.example.Mail]\nknowledge_version: 5\nsource: learned",
                                         "# Overview\nO.\n\n## task: Send\nOld.\n\n## task: Learned\nKeep me.\n"));
    fixture.writeKnowledge("playbooks", "Org.Example.Files", knowledgeText("bundle_ids: [Org.Example.Files]"));
    auto store = fixture.makeStore();
    const auto mail = store->knowledge("com.example.mail");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->taskNames(), (std::vector<std::string>{"Send", "Learned"}));
    EXPECT_EQ(mail->source, "learned");
    EXPECT_EQ(mail->knowledgeVersion, 5);
    EXPECT_EQ(vesk::testing::namesIn(fixture.directory() / "atlas"), (std::vector<std::string>{"com.example.mail"}));
    EXPECT_EQ(vesk::testing::namesIn(fixture.directory() / "playbooks"), (std::vector<std::string>{"org.example.files"}));
}

TEST(AppKnowledgeStore, BundledLookupAnswersFromTheShippedPacksAlone) {
    const std::string answer = AppKnowledgeStore::bundledLookup("ORG.GNOME.NAUTILUS", std::nullopt, std::nullopt, false, 4000);
    EXPECT_NE(answer.find("App Atlas \u2014 Files"), std::string::npos);
    EXPECT_EQ(AppKnowledgeStore::bundledLookup("unknown.app", std::nullopt, std::nullopt, false, 4000),
              "No app knowledge stored for this app.");
}

} // namespace
} // namespace vesk::appknowledge
