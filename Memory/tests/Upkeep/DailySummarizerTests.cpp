// Day summaries: the digest, the card the summariser builds, composers that
// answer blank, fail or cancel, the atomic commit and its refusals, the
// checkpoint, and summaries withdrawn when their sessions or cards change.

#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/Reader.h"
#include "Memory/Distillation/HeuristicDistiller.h"
#include "Memory/Upkeep/DailySummarizer.h"
#include "Memory/tests/CardTestSupport.h"

#include <unicode/locid.h>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

constexpr std::int64_t kMarch7 = 1772838000000;       // 2026-03-07 00:00 in Oslo
constexpr std::int64_t kMarch8 = 1772924400000;       // 2026-03-08 00:00
constexpr std::int64_t kMarch8Late = 1772926200000;   // 2026-03-08 00:30
constexpr std::int64_t kHour = 3'600'000;
constexpr const char* kZone = "Europe/Oslo";

std::string hhmm(std::int64_t millis) { return HeuristicDistiller::hhmm(Date::fromUnixMillis(millis)); }

/// An embedder that records what it was asked and answers with a fixed
/// vector, or fails with EmbeddingUnavailable.
class FixedEmbedder final : public Embedder {
public:
    explicit FixedEmbedder(bool available = true) : available_(available) {}
    int dimensions() const override { return 2; }
    std::vector<float> embed(const std::string& text) const override {
        lastText = text;
        if (!available_) throw EmbeddingUnavailable(EmbeddingUnavailableCase::modelUnavailable);
        return {0.5f, 0.25f};
    }
    using Embedder::embed;
    mutable std::string lastText;

private:
    bool available_;
};

class DailySummaryTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        savedLocale_ = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_GB"), status);
        shared = std::shared_ptr<MemoryStore>(store.get(), [](MemoryStore*) {});
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
    }

    DailySummarizer summarizer(DailySummarizer::Composer composer = {}, bool embeddings = true) {
        embedder = std::make_shared<FixedEmbedder>(embeddings);
        return DailySummarizer(shared, embedder, std::move(composer), kZone);
    }
    static Card dayCard(const std::string& id, std::int64_t occurredAt, double importance,
                        CardType type = CardType::fact) {
        Card c = card(id, occurredAt, "Title " + id, "Body " + id);
        c.importance = importance;
        c.type = type;
        return c;
    }
    /// A titled session with a summary on the 7th, with one moment.
    void budgetSession() {
        WorkSession s = workSession("s1", kMarch7 + 9 * kHour + 5 * 60'000, kMarch7 + 10 * kHour + 40 * 60'000,
                                    "Budget review");
        s.summary = "Went through the quarterly numbers";
        store->upsertSession(s);
        Moment m = moment("ms1", kMarch7 + 9 * kHour + 6 * 60'000);
        m.sessionId = "s1";
        m.appBundleId = "com.example.sheets";
        store->insertMoments({m});
    }
    std::optional<Card> summary() {
        auto found = store->cardsInRange({kMarch7, kMarch8}, std::vector<CardType>{CardType::dailySummary}, 5);
        if (found.empty()) return std::nullopt;
        return found.front();
    }
    std::optional<std::string> checkpoint() { return store->setting("daily_summary.last_day"); }

    std::shared_ptr<MemoryStore> shared;
    std::shared_ptr<FixedEmbedder> embedder;

private:
    icu::Locale savedLocale_;
};

TEST_F(DailySummaryTest, DigestListsSessionsAndNotableCards) {
    WorkSession titled = workSession("s1", kMarch7 + 9 * kHour, kMarch7 + 10 * kHour, "Budget review");
    titled.summary = std::string(150, 'x');
    WorkSession running = workSession("s2", kMarch7 + 11 * kHour);
    running.summary = "Only a summary";
    running.apps = {"com.example.alpha", "com.example.beta", "com.example.gamma", "com.example.delta"};
    const std::vector<Card> cards{dayCard("a", 1, 0.9, CardType::decision), dayCard("b", 1, 0.5),
                                  dayCard("c", 1, 0.49)};
    EXPECT_EQ(DailySummarizer::digest({titled, running}, cards),
              "**Sessions**\n- " + hhmm(titled.startedAt) + "–" + hhmm(*titled.endedAt) + " Budget review — " +
                  std::string(140, 'x') + "\n- " + hhmm(running.startedAt) + "–… Alpha, Beta, Gamma\n\n" +
                  "**Worth remembering**\n- [decision] Title a\n- [fact] Title b");
    EXPECT_EQ(DailySummarizer::digest({}, {dayCard("a", 1, 0.5, CardType::purchaseConsideration)}),
              "\n**Worth remembering**\n- [purchase_consideration] Title a");
    EXPECT_EQ(DailySummarizer::digest({}, {dayCard("c", 1, 0.2)}), "");

    std::vector<WorkSession> many;
    std::vector<Card> notable;
    for (int i = 0; i < 20; ++i) many.push_back(workSession("s" + std::to_string(i), kMarch7, kMarch7, "S"));
    for (int i = 0; i < 12; ++i) notable.push_back(dayCard("n" + std::to_string(i), 1, 0.7));
    const std::string digest = DailySummarizer::digest(many, notable);
    EXPECT_EQ(std::count(digest.begin(), digest.end(), '\n'), 1 + 14 + 2 + 10 - 1);
}

TEST_F(DailySummaryTest, DayKeysAndWordsFollowTheZone) {
    EXPECT_EQ(DailySummarizer::dayKey(Date::fromUnixMillis(kMarch7), kZone), "2026-03-07");
    EXPECT_EQ(DailySummarizer::dayKey(Date::fromUnixMillis(kMarch7 - 1), kZone), "2026-03-06");
    EXPECT_EQ(DailySummarizer::readableDay(Date::fromUnixMillis(kMarch7), kZone), "Saturday 7 March 2026");
}

TEST_F(DailySummaryTest, WritesOneLinkedEmbeddedCardForYesterday) {
    budgetSession();
    store->insertCard(dayCard("decision", kMarch7 + 12 * kHour, 0.8, CardType::decision), {"m-dec"}, {});
    Moment dec = moment("m-dec", kMarch7 + 12 * kHour, 2);
    dec.url = "https://docs.example.org/plan";
    store->insertMoments({dec});
    store->insertCard(dayCard("minor", kMarch7 + 13 * kHour, 0.3), {}, {});
    store->insertCard(dayCard("today", kMarch8 + 1, 0.9), {}, {});
    seed<Card>({dayCard("old-summary", kMarch7 + 12 * kHour, 0.9, CardType::dailySummary)});
    execute("UPDATE cards SET deleted_at = 1 WHERE id = 'old-summary'");

    std::string askedDigest;
    CloudContentProvenance askedProvenance({}, {}, false);
    auto composer = [&](const std::string& digest, const CloudContentProvenance& provenance) {
        askedDigest = digest;
        askedProvenance = provenance;
        return std::optional<std::string>("  A calm day of budgeting.\n");
    };
    auto report = summarizer(composer).runIfNeeded(Date::fromUnixMillis(kMarch8Late));
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (DailySummarizer::Report{"2026-03-07", true}));
    EXPECT_EQ(askedProvenance, CloudContentProvenance({"com.example.sheets"}, {"docs.example.org"}, false))
        << "the minor card has no moments, so the sources are incomplete";

    const auto card = summary();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Day summary — Saturday 7 March 2026");
    EXPECT_EQ(card->body, "A calm day of budgeting.\n\n---\n" + askedDigest);
    EXPECT_NE(askedDigest.find("- [decision] Title decision"), std::string::npos);
    EXPECT_EQ(askedDigest.find("Title minor"), std::string::npos);
    EXPECT_EQ(card->occurredAt, kMarch7 + 12 * kHour);
    EXPECT_EQ(card->createdAt, kMarch8Late);
    EXPECT_EQ(card->importance, 0.6);
    EXPECT_EQ(card->source, CardSource::distiller);
    EXPECT_EQ(card->meta,
              R"({"_vesk_cloud_provenance":{"bundle_ids":["com.example.sheets"],"complete":false,"urls":["docs.example.org"]},)"
              R"("day":"2026-03-07","rollup_session_ids":["s1"],"rollup_source_ids":["decision","minor"]})");
    EXPECT_EQ(embedder->lastText, card->title + "\n" + card->body);
    EXPECT_EQ(count("SELECT dims FROM card_vectors WHERE card_id = ?", {card->id}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_moments WHERE card_id = ?", {card->id}), 2);
    EXPECT_EQ(checkpoint(), "2026-03-07");

    EXPECT_FALSE(summarizer(composer).runIfNeeded(Date::fromUnixMillis(kMarch8Late + kHour)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE type = 'daily_summary' AND deleted_at IS NULL"), 1);
}

TEST_F(DailySummaryTest, EmptyDayMovesTheCheckpointWithoutACard) {
    store->upsertSession(workSession("bare", kMarch7 + kHour, kMarch7 + 2 * kHour));
    auto report = summarizer().runIfNeeded(Date::fromUnixMillis(kMarch8Late));
    EXPECT_EQ(report, (DailySummarizer::Report{"2026-03-07", false}));
    EXPECT_EQ(checkpoint(), "2026-03-07");
    EXPECT_FALSE(summary());
}

TEST_F(DailySummaryTest, ComposerAnswersThatFallBackToTheDigest) {
    struct Case {
        const char* name;
        DailySummarizer::Composer composer;
    };
    const std::vector<Case> cases{
        {"no composer", {}},
        {"nothing", [](const std::string&, const CloudContentProvenance&) { return std::optional<std::string>(); }},
        {"blank", [](const std::string&, const CloudContentProvenance&) { return std::optional<std::string>(" \n "); }},
        {"failure",
         [](const std::string&, const CloudContentProvenance&) -> std::optional<std::string> {
             throw std::runtime_error("offline");
         }},
    };
    store->insertCard(dayCard("decision", kMarch7 + 12 * kHour, 0.8, CardType::decision), {}, {});
    for (const auto& c : cases) {
        execute("DELETE FROM cards WHERE type = 'daily_summary'");
        execute("DELETE FROM settings");
        ASSERT_TRUE(summarizer(c.composer, false).runIfNeeded(Date::fromUnixMillis(kMarch8Late))->wroteCard)
            << c.name;
        EXPECT_EQ(summary()->body, "\n**Worth remembering**\n- [decision] Title decision") << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM card_vectors"), 0) << "no embedding available";
    }
}

TEST_F(DailySummaryTest, CancellationStopsBeforeTheCommit) {
    store->insertCard(dayCard("decision", kMarch7 + 12 * kHour, 0.8), {}, {});
    auto cancelled = [](const std::string&, const CloudContentProvenance&) -> std::optional<std::string> {
        throw CancellationError();
    };
    EXPECT_THROW(summarizer(cancelled).runIfNeeded(Date::fromUnixMillis(kMarch8Late)), CancellationError);

    CancellationSource source;
    source.cancel();
    {
        CancellationBinding scope(source.token());
        EXPECT_THROW(summarizer().runIfNeeded(Date::fromUnixMillis(kMarch8Late)), CancellationError);
    }
    EXPECT_FALSE(summary());
    EXPECT_EQ(checkpoint(), std::nullopt);
}

TEST_F(DailySummaryTest, ADayAcrossTheSpringChangeIsTwentyThreeHours) {
    constexpr std::int64_t kMarch29 = 1774738800000;
    store->insertCard(dayCard("first", kMarch29, 0.7), {}, {});
    store->insertCard(dayCard("last", 1774819800000, 0.7), {}, {});  // 23:30 local
    store->insertCard(dayCard("before", kMarch29 - 60'000, 0.7), {}, {});
    auto report = summarizer().runIfNeeded(Date::fromUnixMillis(1774823400000));  // 30 March 00:30
    EXPECT_EQ(report, (DailySummarizer::Report{"2026-03-29", true}));
    auto card = store->cardsInRange({kMarch29, kMarch29 + 23 * kHour}, std::vector<CardType>{CardType::dailySummary}, 1);
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(json::parse(*card[0].meta)["rollup_source_ids"], json::parse(R"(["first","last"])"));
}

TEST_F(DailySummaryTest, CommitRefusesStaleSourcesAndRespectsAnExistingSummary) {
    store->insertCard(dayCard("a", kMarch7 + kHour, 0.7), {}, {});
    budgetSession();
    const Card a = *store->card("a");
    const WorkSession s1 = *store->session("s1");
    Card day = dayCard("sum", kMarch7 + 12 * kHour, 0.6, CardType::dailySummary);

    EXPECT_FALSE(store->commitDailySummary(dayCard("x", 1, 0.6), {}, "2026-03-07", {a}, {s1}));
    Card edited = a;
    edited.body = "changed";
    store->updateCard(edited);
    EXPECT_FALSE(store->commitDailySummary(day, {}, "2026-03-07", {a}, {s1}));
    WorkSession renamed = s1;
    renamed.title = "Other";
    EXPECT_FALSE(store->commitDailySummary(day, {}, "2026-03-07", {edited}, {renamed}));
    EXPECT_EQ(checkpoint(), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = 'sum'"), 0);

    EXPECT_TRUE(store->commitDailySummary(day, {1.0f}, "2026-03-07", {edited}, {s1}));
    EXPECT_EQ(checkpoint(), "2026-03-07");
    EXPECT_FALSE(store->commitDailySummary(dayCard("again", 1, 0.6, CardType::dailySummary), {}, "2026-03-07", {}, {}));

    execute("DELETE FROM settings");
    EXPECT_FALSE(store->commitDailySummary(dayCard("again", 1, 0.6, CardType::dailySummary), {}, "2026-03-07", {}, {}));
    EXPECT_EQ(checkpoint(), "2026-03-07") << "an existing live summary only moves the checkpoint";
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = 'again'"), 0);
}

TEST_F(DailySummaryTest, ChangedSessionsAndCardsWithdrawTheSummary) {
    budgetSession();
    store->insertCard(dayCard("a", kMarch7 + kHour, 0.7), {}, {});
    ASSERT_TRUE(summarizer().runIfNeeded(Date::fromUnixMillis(kMarch8Late))->wroteCard);
    WorkSession renamed = *store->session("s1");
    renamed.title = "Budget review, part two";
    store->upsertSession(renamed);
    EXPECT_FALSE(summary());
    EXPECT_EQ(checkpoint(), std::nullopt);

    ASSERT_TRUE(summarizer().runIfNeeded(Date::fromUnixMillis(kMarch8Late))->wroteCard) << "summarised again";
    Card edited = *store->card("a");
    edited.body = "Revised";
    store->updateCard(edited);
    EXPECT_FALSE(summary());
    EXPECT_EQ(checkpoint(), std::nullopt);

    ASSERT_TRUE(summarizer().runIfNeeded(Date::fromUnixMillis(kMarch8Late))->wroteCard);
    store->deleteSession("s1");
    EXPECT_FALSE(summary());
}

} // namespace
} // namespace vesk::memory
