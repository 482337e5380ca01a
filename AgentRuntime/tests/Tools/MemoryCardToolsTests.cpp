// The moment, memory card, task and profile tools over a real store.

#include "AgentRuntime/Tools/MemoryCardTools.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/tests/Tools/ToolTestSupport.h"
#include "Base/Concurrency/Cancellation.h"
#include "Memory/Knowledge/Embedder.h"

#include <atomic>
#include <thread>

namespace vesk::agent {
namespace {

using testing::kNow;
using testing::ToolStoreTest;

/// An embedder that answers a fixed vector, or fails as scripted, and
/// remembers what it embedded.
class ScriptedEmbedder final : public memory::Embedder {
public:
    int dimensions() const override { return 3; }
    std::vector<float> embed(const std::string& text) const override {
        std::lock_guard lock(mutex_);
        texts.push_back(text);
        if (unavailable) throw memory::EmbeddingUnavailable(memory::EmbeddingUnavailableCase::modelUnavailable);
        if (broken) throw std::runtime_error("embedder broke");
        return {0.5f, 0.25f, 0.125f};
    }
    bool unavailable = false;
    bool broken = false;
    mutable std::vector<std::string> texts;

private:
    mutable std::mutex mutex_;
};

class MemoryCardToolsTest : public ToolStoreTest {
protected:
    std::shared_ptr<ScriptedEmbedder> embedder = std::make_shared<ScriptedEmbedder>();
};

// ---- get_moments -------------------------------------------------------------

TEST_F(MemoryCardToolsTest, MomentsOfTheWindowNewestFortyOldestFirst) {
    std::vector<kit::Moment> moments;
    for (int i = 0; i < 55; ++i) {
        moments.push_back(moment("m" + std::to_string(i), kNow - 60'000 * (55 - i), "com.apple.Safari",
                                 "text " + std::to_string(i)));
    }
    moments[54].appBundleId.reset();
    moments[53].windowTitle = "Inbox";
    moments.push_back(moment("old", kNow - 121 * 60'000, "com.apple.Safari", "too old"));
    seed(moments);
    const GetMomentsTool tool(store, clock);

    const auto out = tool.execute(R"({"minutes_back":500})", std::nullopt);
    EXPECT_EQ(out.find("text 14"), std::string::npos);
    EXPECT_EQ(out.find("too old"), std::string::npos);
    EXPECT_LT(out.find("text 15\n---\n"), out.find("text 16"));
    EXPECT_NE(out.find(" «Inbox»]\ntext 53"), std::string::npos);
    EXPECT_NE(out.find(" Unknown app «»]\ntext 54"), std::string::npos);
    EXPECT_TRUE(out.starts_with("["));
    EXPECT_TRUE(out.ends_with("text 54"));

    EXPECT_EQ(tool.execute(R"({"minutes_back":-5})", std::nullopt), "No raw moments in that window.");
    const auto twoMinutes = tool.execute(R"({"minutes_back":2.0})", std::nullopt);
    EXPECT_EQ(twoMinutes.find("text 52"), std::string::npos);
    EXPECT_NE(twoMinutes.find("text 53"), std::string::npos);
    for (const char* input : {R"({"minutes_back":"10"})", R"({"minutes_back":2.5})", R"({"minutes_back":true})", "{}"}) {
        EXPECT_EQ(testing::toolFailure(tool, input), "Bad tool input: missing 'minutes_back'") << input;
    }
}

TEST_F(MemoryCardToolsTest, MomentTextIsCutAtFourHundredCharacters) {
    std::string text;
    for (int i = 0; i < 450; ++i) text += "\u00F8";
    seed(std::vector{moment("m", kNow - 1000, "org.example.Notes", text)});
    const auto out = GetMomentsTool(store, clock).execute(R"({"minutes_back":5})", std::nullopt);
    EXPECT_TRUE(out.ends_with("]\n" + text.substr(0, 800)));
}

// ---- save_memory -------------------------------------------------------------

TEST_F(MemoryCardToolsTest, SavesOnePinnedCardWithItsEmbeddingAndNeverTwice) {
    const SaveMemoryTool tool(store, embedder, clock);
    const std::string longTitle(120, 't');
    const auto input = R"({"title":")" + longTitle + R"(","body":"Remember the code","type":"task"})";
    const auto receipt = tool.executeWithReceipt(input, std::nullopt);
    EXPECT_EQ(receipt.output, "Saved \u2713");
    EXPECT_EQ(receipt.committedEffect, ToolMutationEffect::memorySaved());
    ASSERT_EQ(receipt.sourceCardIds.size(), 1u);
    const auto card = store->card(receipt.sourceCardIds[0]);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, longTitle.substr(0, 80));
    EXPECT_EQ(card->type, kit::CardType::fact);  // "task" is never saved as a task
    EXPECT_TRUE(card->pinned);
    EXPECT_EQ(card->source, kit::CardSource::userExplicit);
    EXPECT_EQ(card->importance, 0.8);
    EXPECT_EQ(card->createdAt, kNow);
    EXPECT_EQ(embedder->texts.back(), longTitle + "\nRemember the code");
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_vectors WHERE card_id = ?", {card->id}), 1);

    const auto again = tool.executeWithReceipt(input, std::nullopt);
    EXPECT_EQ(again, ToolExecutionReceipt("Already in memory \u2713"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);

    execute("UPDATE cards SET deleted_at = 5");
    EXPECT_EQ(tool.execute(input, std::nullopt), "Saved \u2713");
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 2);
}

TEST_F(MemoryCardToolsTest, CardTypesFromInput) {
    const SaveMemoryTool tool(store, embedder, clock);
    const struct {
        const char* type;
        kit::CardType stored;
    } cases[] = {{R"("meeting")", kit::CardType::meeting},
                 {R"("question_open")", kit::CardType::questionOpen},
                 {R"("Meeting")", kit::CardType::fact},
                 {"7", kit::CardType::fact},
                 {"null", kit::CardType::fact}};
    int n = 0;
    for (const auto& c : cases) {
        const auto input = R"({"title":"t)" + std::to_string(n++) + R"(","body":"b","type":)" + c.type + "}";
        const auto receipt = tool.executeWithReceipt(input, std::nullopt);
        EXPECT_EQ(store->card(receipt.sourceCardIds.at(0))->type, c.stored) << c.type;
    }
    EXPECT_EQ(testing::toolFailure(tool, R"({"title":"t"})"), "Bad tool input: missing 'title'/'body'");
    EXPECT_EQ(testing::toolFailure(tool, R"({"title":1,"body":"b"})"), "Bad tool input: missing 'title'/'body'");
}

TEST_F(MemoryCardToolsTest, EmbedderFailuresAndCancellation) {
    const SaveMemoryTool tool(store, embedder, clock);
    embedder->unavailable = true;
    EXPECT_EQ(tool.execute(R"({"title":"a","body":"b"})", std::nullopt), "Saved \u2713");
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_vectors"), 0);

    embedder->unavailable = false;
    embedder->broken = true;
    EXPECT_THROW(tool.execute(R"({"title":"c","body":"d"})", std::nullopt), std::runtime_error);
    embedder->broken = false;
    CancellationSource source;
    source.cancel();
    {
        CancellationBinding cancelled(source.token());
        EXPECT_THROW(tool.execute(R"({"title":"e","body":"f"})", std::nullopt), CancellationError);
        EXPECT_THROW(CreateTaskTool(store, embedder, clock).execute(R"({"title":"Pay rent"})", std::nullopt),
                     CancellationError);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM task_title_claims"), 0);
}

// ---- create_task -------------------------------------------------------------

TEST_F(MemoryCardToolsTest, CreatesOneOpenTaskPerTitle) {
    const CreateTaskTool tool(store, embedder, clock);
    const auto out = tool.execute(R"({"title":"Send the report to Anna"})", std::nullopt);
    ASSERT_TRUE(out.starts_with("Task created \u2713 (id:"));
    const auto id = out.substr(std::string("Task created \u2713 (id:").size(), 36);
    EXPECT_EQ(out, "Task created \u2713 (id:" + id + ")");
    const auto card = store->card(id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->type, kit::CardType::task);
    EXPECT_EQ(card->body, "Send the report to Anna");
    EXPECT_EQ(card->importance, 0.7);
    EXPECT_EQ(card->meta, R"({"automaticallyCompleted":false,"status":"open"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_vectors WHERE card_id = ?", {id}), 1);

    EXPECT_EQ(tool.execute(R"({"title":"send report to anna!","detail":"x"})", std::nullopt),
              "That task is already open.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);

    execute("UPDATE cards SET meta = '{\"automaticallyCompleted\":false,\"status\":\"completed\"}'");
    EXPECT_TRUE(tool.execute(R"({"title":"Send the report to Anna","detail":"again"})", std::nullopt)
                    .starts_with("Task created"));
}

TEST_F(MemoryCardToolsTest, TitlesWithoutSignificantWordsAreBadInput) {
    const CreateTaskTool tool(store, embedder, clock);
    for (const char* input : {R"({"title":"?!  ..."})", R"({"title":"  "})", R"({"title":""})"}) {
        EXPECT_EQ(testing::toolFailure(tool, input), "Bad tool input: Provide a task title with letters or digits.") << input;
    }
    EXPECT_EQ(testing::toolFailure(tool, R"({"detail":"x"})"), "Bad tool input: missing 'title'");
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 0);
}

TEST_F(MemoryCardToolsTest, ConcurrentCallsWithOneTitleCreateOneTask) {
    const CreateTaskTool tool(store, embedder, clock);
    constexpr int kCallers = 8;
    std::atomic<int> created = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i) {
        threads.emplace_back([&] {
            const auto out = tool.execute(R"({"title":"Book the dentist"})", std::nullopt);
            (out.starts_with("Task created") ? created : refused)++;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(refused, kCallers - 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE type = 'task'"), 1);
}

TEST_F(MemoryCardToolsTest, AFailedInsertLeavesNoClaim) {
    // A card row that collides with nothing but a broken vectors table makes
    // the insert fail inside the claim's transaction.
    execute("DROP TABLE card_vectors");
    const CreateTaskTool tool(store, embedder, clock);
    EXPECT_ANY_THROW(tool.execute(R"({"title":"Water the plants"})", std::nullopt));
    EXPECT_EQ(count("SELECT COUNT(*) FROM task_title_claims"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 0);
    embedder->unavailable = true;  // no vector to store: the retry is granted
    EXPECT_TRUE(tool.execute(R"({"title":"Water the plants"})", std::nullopt).starts_with("Task created"));
}

// ---- update_profile ------------------------------------------------------------

kit::ProfileFact fact(const std::string& id, kit::ProfileCategory category, std::string text, double weight = 0.5) {
    kit::ProfileFact f;
    f.id = id;
    f.category = category;
    f.fact = std::move(text);
    f.weight = weight;
    f.validFrom = 0;
    f.origin = kit::ProfileFactOrigin::userStated;
    return f;
}

TEST_F(MemoryCardToolsTest, KnownFactsAreUpToDateAndNothingIsWritten) {
    seed(std::vector{fact("tea", kit::ProfileCategory::preference, "  I prefer Tea  ")});
    const UpdateProfileTool tool(store, clock);
    const auto receipt = tool.executeWithReceipt(R"({"category":"preference","fact":"i prefer tea"})", std::nullopt);
    EXPECT_EQ(receipt, ToolExecutionReceipt("Profile already up to date \u2713"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts"), 1);

    const auto style = tool.executeWithReceipt(R"({"category":"style","fact":"i prefer tea"})", std::nullopt);
    EXPECT_EQ(style.output, "Profile updated \u2713 (visible in What Pell remembers)");
    EXPECT_EQ(style.committedEffect, ToolMutationEffect::profileUpdated());
    EXPECT_TRUE(style.retiredProfileFactIDs.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts"), 2);
}

TEST_F(MemoryCardToolsTest, ReplacedFactsOfTheSameCategoryAreRetired) {
    seed(std::vector{
        fact("city", kit::ProfileCategory::identity, "Lives in Bergen, Norway", 0.9),
        fact("city-old", kit::ProfileCategory::identity, "Lives in Bergen since 2019", 0.8),
        fact("job", kit::ProfileCategory::identity, "Works as a nurse"),
        fact("other", kit::ProfileCategory::preference, "Lives in Bergen happily"),
    });
    const UpdateProfileTool tool(store, clock);
    const auto receipt = tool.executeWithReceipt(
        R"({"category":"identity","fact":"Lives in Oslo","replaces":"lives in Bergen"})", std::nullopt);
    EXPECT_EQ(receipt.output, "Profile updated \u2713 (replaced 2 outdated facts; visible in What Pell remembers)");
    EXPECT_EQ(receipt.retiredProfileFactIDs, (std::vector<std::string>{"city", "city-old"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts WHERE valid_to = ?", {kNow}), 2);

    const auto active = store->activeProfileFacts(kNow);
    const auto added = std::find_if(active.begin(), active.end(), [](const auto& f) { return f.fact == "Lives in Oslo"; });
    ASSERT_NE(added, active.end());
    EXPECT_EQ(added->weight, 0.75);
    EXPECT_EQ(added->origin, kit::ProfileFactOrigin::userStated);
    EXPECT_TRUE(added->userEdited);
    EXPECT_EQ(added->validFrom, kNow);
    EXPECT_EQ(added->lastConfirmedAt, kNow);
    EXPECT_FALSE(added->validTo);

    const auto one = tool.executeWithReceipt(R"({"category":"identity","fact":"Works as a doctor","replaces":"works as a nurse"})",
                                             std::nullopt);
    EXPECT_EQ(one.output, "Profile updated \u2713 (replaced 1 outdated fact; visible in What Pell remembers)");
}

TEST_F(MemoryCardToolsTest, ProfileInputAndTokens) {
    const UpdateProfileTool tool(store, clock);
    for (const char* input : {R"({"category":"project active","fact":"x"})", R"({"category":"Style","fact":"x"})",
                              R"({"category":"style"})", R"({"category":"style","fact":3})"}) {
        EXPECT_EQ(testing::toolFailure(tool, input), "Bad tool input: missing/invalid 'category' or 'fact'") << input;
    }
    EXPECT_TRUE(UpdateProfileTool::tokens("I am in NY").empty());
    EXPECT_EQ(UpdateProfileTool::tokens("Bor på Ørje, i Østfold-fylket!"),
              (std::set<std::string>{"bor", "ørje", "østfold", "fylket"}));

    const std::string longFact(250, 'f');
    tool.execute(R"({"category":"goal","fact":")" + longFact + R"("})", std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts WHERE fact = ?", {longFact.substr(0, 200)}), 1);
}

} // namespace
} // namespace vesk::agent
