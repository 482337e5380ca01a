#include "AgentRuntime/Ask/AnswerSource.h"

#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

// 2026-01-05T12:00:00Z and 2026-02-10T12:00:00Z: noon, so the date is the
// same in any time zone the tests may run in.
constexpr std::int64_t kJan5 = 1767614400000;
constexpr std::int64_t kFeb10 = 1770724800000;

class AnswerSourceResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        addCard("card-1", "Quarterly plan", kit::CardType::decision,
                R"({"app":"com.apple.safari","_vesk_cloud_provenance":{"bundle_ids":[],"complete":true,)"
                R"("urls":["https://www.example.com/page"]}})");
        addCard("card-2", "Standup notes", kit::CardType::meeting, R"({"app":"org.acme.notetaker"})");
        addCard("card-3", "com.apple.mail", kit::CardType::fact, std::nullopt);
        addCard("card-4", "/Users/me/file.txt", kit::CardType::fact, std::nullopt);
        addCard("card-5", "0f8fad5b-d9cb-469f-a165-70867728950e", kit::CardType::fact, std::nullopt);
        addCard("card-6", "Provenance only", kit::CardType::questionOpen,
                R"({"_vesk_cloud_provenance":{"bundle_ids":["com.google.chrome"],"complete":true,"urls":["notaurl"]}})");
        store_->upsertThread(kit::AgentThread{"th-1", kJan5, kFeb10, std::string("Trip planning"), std::nullopt});
        store_->upsertThread(kit::AgentThread{"th-2", kJan5, kFeb10, std::nullopt, std::nullopt});
    }

    void addCard(const std::string& id, const std::string& title, kit::CardType type,
                 std::optional<std::string> meta) {
        kit::Card card;
        card.id = id;
        card.createdAt = kJan5;
        card.occurredAt = kJan5;
        card.type = type;
        card.title = title;
        card.body = "body";
        card.meta = std::move(meta);
        store_->insertCard(card, {}, {});
    }

    AnswerSourceResolver::Resolution resolve(std::string_view text, const std::vector<AnswerSource>& read = {}) {
        const std::set<std::string> cards{"card-1", "card-2", "card-3", "card-4", "card-5", "card-6",
                                          std::string(160, 'k')};
        return AnswerSourceResolver::resolve(text, cards, {"th-1", "th-2"}, *store_, webSources_, read, "en_US");
    }

    std::shared_ptr<memory::SQLiteMemoryStore> store_ =
        std::make_shared<memory::SQLiteMemoryStore>(memory::VeskDatabase::openInMemory());
    std::map<std::string, AnswerSource> webSources_{
        {"web:1", AnswerSource{"web:1", "Heat pumps", "Read", std::nullopt, "example.org"}},
        {"web:2", AnswerSource{"web:2", "Prices", "Found", std::nullopt, "prices.no"}},
    };
};

TEST_F(AnswerSourceResolverTest, ChipsInOrderOfFirstCitationWhateverTheSpelling) {
    const auto result = resolve(
        "We chose Q3 [[source:card-1]]. Standup [[ Source : card-2 ]] confirmed it [[SOURCE:card-1]], "
        "prices rose [[ source: WEB:2 ]] and the trip [[source:conversation:th-1]] too [[source:card-1]].");
    ASSERT_EQ(result.sources.size(), 4u);
    EXPECT_EQ(result.sources[0],
              (AnswerSource{"card-1", "Quarterly plan", "Decision · Jan 5, 2026", "Safari", "example.com"}));
    EXPECT_EQ(result.sources[1], (AnswerSource{"card-2", "Standup notes", "Meeting · Jan 5, 2026", "Notetaker",
                                               std::nullopt}));
    EXPECT_EQ(result.sources[2], webSources_.at("web:2"));
    EXPECT_EQ(result.sources[3], (AnswerSource{"conversation:th-1", "Trip planning", "Conversation · Feb 10, 2026",
                                               std::nullopt, std::nullopt}));
        // Only spaces before punctuation go; a marker between words leaves both spaces.
    EXPECT_EQ(result.text, "We chose Q3. Standup  confirmed it, prices rose  and the trip  too.");
}

TEST_F(AnswerSourceResolverTest, UnusableReferencesGiveNoChipButLoseTheirMarkers) {
    const auto result = resolve("A [[source:   ]] b [[source:card-3]] c [[source:card-4]] d [[source:card-5]] "
                                "e [[source:card-9]] f [[source:conversation:th-2]] g [[source:conversation:th-9]] "
                                "h [[source:web:7]]");
    EXPECT_TRUE(result.sources.empty());
    EXPECT_EQ(result.text, "A  b  c  d  e  f  g  h");
}

TEST_F(AnswerSourceResolverTest, ProvenanceNamesTheAppWhenMetadataDoesNot) {
    const auto result = resolve("x [[source:card-6]]");
    ASSERT_EQ(result.sources.size(), 1u);
    EXPECT_EQ(result.sources[0].appName, "Chrome");
    EXPECT_EQ(result.sources[0].host, "notaurl");
    EXPECT_EQ(result.sources[0].detail, "Open question · Jan 5, 2026");
}

TEST_F(AnswerSourceResolverTest, ReadPagesFollowCitedSourcesOnce) {
    const AnswerSource read3{"web:3", "Read only", "Read", std::nullopt, std::nullopt};
    const auto result = resolve("Cited [[source:web:1]] and [[source:card-2]].", {webSources_.at("web:1"), read3});
    ASSERT_EQ(result.sources.size(), 3u);
    EXPECT_EQ(result.sources[0].id, "web:1");
    EXPECT_EQ(result.sources[1].id, "card-2");
    EXPECT_EQ(result.sources[2], read3);
}

TEST_F(AnswerSourceResolverTest, LongReferencesAreLookedUpByTheirFirst160Characters) {
    addCard(std::string(160, 'k'), "Long id card", kit::CardType::idea, std::nullopt);
    const auto cited = AnswerSourceResolver::citedIDs("[[source:" + std::string(200, 'k') + "]]");
    ASSERT_EQ(cited.size(), 1u);
    EXPECT_EQ(cited[0].size(), 160u);
    EXPECT_EQ(resolve("[[source:" + std::string(200, 'k') + "]]").sources.at(0).title, "Long id card");
}

TEST(AnswerSourceResolver, StripArtifacts) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    const Case cases[] = {
        {"Plain answer.", "Plain answer."},
        {"It is done (id: 0f8fad5b-d9cb-469f-a165-70867728950e).", "It is done."},
        {"<memory_source ref=\"c1\">Kept text</memory_source> after", "Kept text after"},
        {"Line one\n   \nLine two  ", "Line one\n\nLine two"},
        {"Word [[source:a]] , next [[source:b]] !", "Word, next!"},
        {"Stray [[source:broken\nNext line stays.", "Stray [[source:broken\nNext line stays."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnswerSourceResolver::stripArtifacts(c.text), c.stripped) << c.text;
    }
}

} // namespace
} // namespace vesk::agent
