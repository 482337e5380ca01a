// The memory search tool over a real store: input checks in their order,
// the status tag in front of the evidence, the cloud-content policy, ranges
// across Europe/Oslo days (explicit dates, rolling days and a period named in
// the query), conversation search, and a failing store.

#include "AgentRuntime/Tools/SearchMemoryTool.h"
#include "AgentRuntime/Tools/ToolRegistry.h"
#include "AgentRuntime/tests/Tools/ToolTestSupport.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Testing/ForwardingMemoryStore.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include <stdexcept>
#include <thread>

namespace vesk::agent {
namespace {

using testing::kNow;
using testing::ToolStoreTest;
using testing::toolFailure;

constexpr std::int64_t kHour = 3'600'000;
constexpr const char* kNoMatch = "<memory_search status=\"no_match\"/>";
constexpr const char* kPartial = "<memory_search status=\"partial\"/>\n";

/// The real store whose full-text card search fails.
class FailingSearchStore final : public memory::testing::ForwardingMemoryStore {
public:
    using ForwardingMemoryStore::ForwardingMemoryStore;
    std::vector<memory::CardSearchHit> searchCardsFTS(const std::string&, int, const std::optional<memory::ClosedRange>&,
                                                      const std::optional<std::vector<kit::CardType>>&) const override {
        throw std::runtime_error("disk I/O error");
    }
};

class SearchMemoryToolTest : public ToolStoreTest {
protected:
    SearchMemoryTool tool() const { return SearchMemoryTool(store, embedder, clock); }
    ToolExecutionReceipt search(const std::string& input) const { return tool().executeWithReceipt(input, std::nullopt); }
    void addCard(const kit::Card& card) { store->insertCard(card, {}, {}); }
    void blockApp(const std::string& bundleId) {
        store->setSetting(std::string(kit::CloudContentPolicy::kSettingKey),
                          kit::CloudContentPolicy({bundleId}, {}).encoded());
    }
    static kit::Card fromApp(kit::Card card, const std::string& bundleId) {
        card.meta = kit::CloudContentProvenance({bundleId}, {}, true).embedded(std::nullopt);
        return card;
    }
    /// User messages, or assistant messages carrying `meta` (whose recorded
    /// sources make the thread's provenance) when it is given.
    void conversation(const std::string& id, std::int64_t ts, const std::vector<std::string>& texts,
                      std::optional<std::string> meta = std::nullopt) {
        const auto role = meta ? kit::AgentRole::assistant : kit::AgentRole::user;
        store->upsertThread(kit::AgentThread{id, ts, ts, std::nullopt, std::nullopt});
        for (const auto& text : texts) {
            store->appendMessage(kit::AgentMessage{id + "-" + std::to_string(ts), id, ts, role, text, meta});
            ts += 1000;
        }
    }

    std::shared_ptr<const memory::Embedder> embedder = std::make_shared<memory::HashingEmbedder>(64);
};

TEST_F(SearchMemoryToolTest, InputIsCheckedFieldByFieldInOrder) {
    const auto t = tool();
    const std::string q512(512, 'q');
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string dates = "Bad tool input: Supply valid from_date and to_date (YYYY-MM-DD, ascending), without a "
                              "rolling lookback";
    for (const auto& c : std::vector<Case>{
             {"[1]", "Bad tool input: expected a JSON object, got: [1]"},
             {R"({"source":"memory"})", "Bad tool input: missing 'query'"},
             {R"({"query":7,"source":3})", "Bad tool input: missing 'query'"},
             {R"({"query":" \n\t ","source":3})", "Bad tool input: query must contain 1\u2013512 characters"},
             {R"({"query":")" + q512 + R"(q"})", "Bad tool input: query must contain 1\u2013512 characters"},
             {R"({"query":"x","from_date":"2026-03-09","days_back":1,"source":3})", dates},
             {R"({"query":"x","from_date":"2026-03-09"})", dates},
             {R"({"query":"x","from_date":"2026-03-10","to_date":"2026-03-09"})", dates},
             {R"({"query":"x","days_back":0,"source":3})", "Bad tool input: days_back must be an integer in 1\u20133650"},
             {R"({"query":"x","days_back":2.5})", "Bad tool input: days_back must be an integer in 1\u20133650"},
             {R"({"query":"x","source":3})", "Bad tool input: invalid source"},
             {R"({"query":"x","source":"web"})", "Bad tool input: invalid source"},
         }) {
        EXPECT_EQ(toolFailure(t, c.input), c.expected) << c.input;
    }
    EXPECT_EQ(t.execute(R"({"query":")" + q512 + R"("})", std::nullopt), kNoMatch);
    EXPECT_EQ(t.execute(R"({"query":"x","days_back":3650,"source":"conversation"})", std::nullopt),
              std::string(kNoMatch) + "\n");
}

TEST_F(SearchMemoryToolTest, FoundCardsComeAfterThePartialTagAndAreRecordedAsUsed) {
    addCard(card("c1", "Passport number", "The passport number is NO-4471 & expires in 2031.", kNow - kHour));
    addCard(card("c2", "Dentist", "Dentist appointment on Friday.", kNow - kHour));

    const auto receipt = search(R"({"query":"passport number"})");
    ASSERT_TRUE(receipt.output.starts_with(std::string(kPartial) + "<memory_evidence>\n")) << receipt.output;
    EXPECT_NE(receipt.output.find("NO-4471 &amp; expires"), std::string::npos);
    EXPECT_EQ(receipt.output.find("Dentist"), std::string::npos);
    EXPECT_EQ(receipt.sourceCardIds, std::vector<std::string>{"c1"});
    ASSERT_EQ(receipt.sourceCards.size(), 1u);
    EXPECT_EQ(receipt.sourceCards[0].id, "c1");
    // A card without recorded sources leaves the provenance incomplete.
    EXPECT_EQ(receipt.cloudContentProvenance, kit::CloudContentProvenance({}, {}, false));
    EXPECT_FALSE(receipt.committedEffect);
    EXPECT_EQ(count("SELECT use_count FROM cards WHERE id = 'c1'"), 1);
    EXPECT_EQ(count("SELECT use_count FROM cards WHERE id = 'c2'"), 0);

    const auto nothing = search(R"({"query":"volcano eruption"})");
    EXPECT_EQ(nothing, [] {
        ToolExecutionReceipt r(kNoMatch);
        r.cloudContentProvenance = kit::CloudContentProvenance({}, {}, true);
        return r;
    }());
}

TEST_F(SearchMemoryToolTest, ThePolicyWithholdsCardsFromBlockedSources) {
    addCard(fromApp(card("secret", "Salary review", "Salary review notes from the blocked app.", kNow - kHour),
                    "com.example.blocked"));
    blockApp("com.example.blocked");
    EXPECT_EQ(tool().execute(R"({"query":"salary review"})", std::nullopt), "<memory_search status=\"withheld\"/>");

    addCard(fromApp(card("open", "Salary review date", "Salary review is on 3 April.", kNow - kHour),
                    "com.example.notes"));
    const auto receipt = search(R"({"query":"salary review"})");
    ASSERT_TRUE(receipt.output.starts_with(kPartial)) << receipt.output;
    EXPECT_NE(receipt.output.find("3 April"), std::string::npos);
    EXPECT_EQ(receipt.output.find("blocked app"), std::string::npos);
    EXPECT_EQ(receipt.sourceCardIds, std::vector<std::string>{"open"});
    EXPECT_EQ(receipt.cloudContentProvenance, kit::CloudContentProvenance({"com.example.notes"}, {}, true));
}

TEST_F(SearchMemoryToolTest, RangesFollowOsloDays) {
    // 2026-03-09 23:30 and 2026-03-10 00:30 in Oslo (UTC+1).
    const std::int64_t lateMonday = 1'773'095'400'000;
    const std::int64_t earlyTuesday = lateMonday + kHour;
    addCard(card("mon", "Budget meeting Monday", "Budget meeting decided 120000 NOK.", lateMonday));
    addCard(card("tue", "Budget meeting Tuesday", "Budget meeting moved to 140000 NOK.", earlyTuesday));

    struct Case {
        std::string input;
        std::vector<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"query":"budget meeting"})", {"mon", "tue"}},
             {R"({"query":"budget meeting","from_date":"2026-03-09","to_date":"2026-03-09"})", {"mon"}},
             {R"({"query":"budget meeting","from_date":"2026-03-10","to_date":"2026-03-10"})", {"tue"}},
             {R"({"query":"budget meeting yesterday"})", {"mon"}},
             {R"({"query":"budget meeting i dag"})", {"tue"}},
             // Now is 2026-03-10 12:00 in Oslo: one day back reaches 2026-03-09 12:00.
             {R"({"query":"budget meeting","days_back":1})", {"mon", "tue"}},
         }) {
        EXPECT_EQ(search(c.input).sourceCardIds, c.expected) << c.input;
    }
    clock->set(Date::fromUnixMillis(lateMonday + 24 * kHour + 1));
    EXPECT_EQ(search(R"({"query":"budget meeting","days_back":1})").sourceCardIds, std::vector<std::string>{"tue"});
}

TEST_F(SearchMemoryToolTest, ConversationSearchQuotesEarlierExchangesWithinTheRange) {
    conversation("march9", kNow - 20 * kHour, {"The boat rental code is 8812 at the marina"});
    conversation("march2", kNow - 8 * 24 * kHour, {"The boat rental code was 1100 at the marina"});

    const auto all = search(R"({"query":"boat rental marina","source":"conversation"})");
    ASSERT_TRUE(all.output.starts_with(std::string(kPartial) + "<conversation_evidence>\n")) << all.output;
    EXPECT_NE(all.output.find("8812"), std::string::npos);
    EXPECT_NE(all.output.find("1100"), std::string::npos);
    EXPECT_EQ(all.sourceMessages.size(), 2u);
    EXPECT_TRUE(all.sourceCardIds.empty());

    const auto dated = search(
        R"({"query":"boat rental marina","source":"conversation","from_date":"2026-03-09","to_date":"2026-03-10"})");
    EXPECT_NE(dated.output.find("8812"), std::string::npos);
    EXPECT_EQ(dated.output.find("1100"), std::string::npos);
    ASSERT_EQ(dated.sourceMessages.size(), 1u);
    EXPECT_EQ(dated.sourceMessages[0].threadId, "march9");

    conversation("blocked", kNow - 4 * 24 * kHour, {"The boat rental code from the chat app is 5555 at the marina"},
                 kit::CloudContentProvenance({"com.example.blocked"}, {}, true).embedded(std::nullopt));
    blockApp("com.example.blocked");
    const auto allowed = search(R"({"query":"boat rental marina","source":"conversation"})");
    ASSERT_TRUE(allowed.output.starts_with(kPartial)) << allowed.output;
    EXPECT_EQ(allowed.output.find("5555"), std::string::npos);
    EXPECT_EQ(allowed.sourceMessages.size(), 2u);
    EXPECT_EQ(tool().execute(R"({"query":"boat rental marina","source":"conversation","from_date":"2026-03-06",)"
                             R"("to_date":"2026-03-06"})",
                             std::nullopt),
              "<memory_search status=\"withheld\"/>\n");
}

TEST_F(SearchMemoryToolTest, AFailingStoreGivesTheUnavailableTagAndCancellationIsThrown) {
    addCard(card("c1", "Passport number", "The passport number is NO-4471.", kNow - kHour));
    const SearchMemoryTool failing(std::make_shared<FailingSearchStore>(store), embedder, clock);
    ToolExecutionReceipt expected("<memory_search status=\"unavailable\"/>");
    expected.cloudContentProvenance = kit::CloudContentProvenance({}, {}, true);
    EXPECT_EQ(failing.executeWithReceipt(R"({"query":"passport number"})", std::nullopt), expected);

    CancellationSource source;
    source.cancel();
    CancellationBinding binding(source.token());
    EXPECT_THROW(failing.execute(R"({"query":"passport number"})", std::nullopt), CancellationError);
    EXPECT_THROW(tool().execute(R"({"query":"passport number"})", std::nullopt), CancellationError);
}

TEST_F(SearchMemoryToolTest, ConcurrentSearchesShareOneTool) {
    addCard(card("c1", "Passport number", "The passport number is NO-4471.", kNow - kHour));
    const SearchMemoryTool shared(store, embedder, clock);
    std::vector<std::string> outputs(4);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            threads.emplace_back([&, i] { outputs[i] = shared.execute(R"({"query":"passport number"})", std::nullopt); });
        }
    }
    for (const auto& output : outputs) EXPECT_TRUE(output.starts_with(kPartial)) << output;
    EXPECT_EQ(count("SELECT use_count FROM cards WHERE id = 'c1'"), 4);
}

TEST_F(SearchMemoryToolTest, RunsThroughTheRegistryAsAReadTool) {
    addCard(card("c1", "Passport number", "The passport number is NO-4471.", kNow - kHour));
    std::vector<kit::AuditLogEntry> audited;
    ToolRegistry registry([&](const kit::AuditLogEntry& entry) { audited.push_back(entry); }, clock);
    registry.registerTool(std::make_shared<SearchMemoryTool>(store, embedder, clock));
    const auto receipt = registry.executeWithReceipt("search_memory", R"({"query":"passport"})", std::nullopt);
    EXPECT_TRUE(receipt.output.starts_with(kPartial));
    EXPECT_TRUE(audited.empty());
}

} // namespace
} // namespace vesk::agent
