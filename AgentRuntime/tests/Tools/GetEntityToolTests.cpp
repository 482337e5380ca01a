// The entity dossier tool over a real store: resolution, rendering with
// escaping, the relations it keeps, the policy, and the re-reads that catch
// changes made while it reads.

#include "AgentRuntime/Tools/GetEntityTool.h"
#include "AgentRuntime/Tools/LocaleDateText.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/tests/Tools/ToolTestSupport.h"
#include "Memory/Testing/ForwardingMemoryStore.h"

#include <functional>

namespace vesk::agent {
namespace {

using testing::kNow;
using testing::ToolStoreTest;

kit::Entity entity(const std::string& id, std::string name, kit::EntityKind kind = kit::EntityKind::person,
                   std::vector<std::string> aliases = {}) {
    kit::Entity e;
    e.id = id;
    e.kind = kind;
    e.name = std::move(name);
    e.aliases = std::move(aliases);
    return e;
}

kit::Edge edge(const std::string& id, const std::string& src, std::string rel, const std::string& dst,
               double confidence, std::optional<std::string> sourceCard) {
    kit::Edge e;
    e.id = id;
    e.src = src;
    e.rel = std::move(rel);
    e.dst = dst;
    e.observedAt = 500;
    e.confidence = confidence;
    e.sourceCard = std::move(sourceCard);
    return e;
}

/// The real store, with a hook run before every `entity(id:)` read.
class HookedStore final : public memory::testing::ForwardingMemoryStore {
public:
    using ForwardingMemoryStore::ForwardingMemoryStore;
    std::optional<kit::Entity> entity(const std::string& id) const override {
        if (beforeEntityRead) beforeEntityRead(id);
        return ForwardingMemoryStore::entity(id);
    }
    std::function<void(const std::string&)> beforeEntityRead;
};

class GetEntityToolTest : public ToolStoreTest {
protected:
    ToolExecutionReceipt lookup(const std::string& name) {
        return GetEntityTool(store, clock).executeWithReceipt(R"({"name":")" + name + R"("})", std::nullopt);
    }
    void link(const std::string& cardId, const std::string& entityId) {
        execute("INSERT INTO card_entities (card_id, entity_id) VALUES (?, ?)", {cardId, entityId});
    }
    void linkMoment(const std::string& cardId, const std::string& momentId) {
        execute("INSERT INTO card_moments (card_id, moment_id) VALUES (?, ?)", {cardId, momentId});
    }
};

TEST_F(GetEntityToolTest, ResolvesOnlyAUniqueSubject) {
    store->insertEntity(entity("p1", "Kari Nordmann", kit::EntityKind::person, {"Kari"}));
    store->insertEntity(entity("p2", "Kari Hansen", kit::EntityKind::person, {"Kari"}));
    const auto ambiguous = lookup("kari");
    EXPECT_EQ(ambiguous.output,
              "Identity is ambiguous: several stored subjects match this name. Ask for a company, role or exact "
              "address; do not choose a recipient from the name alone.");
    EXPECT_EQ(ambiguous, ToolExecutionReceipt(ambiguous.output));
    for (const char* name : {"Ola", "", "!!"}) {
        EXPECT_EQ(lookup(name), ToolExecutionReceipt("No matching entity in memory.")) << name;
    }
    const GetEntityTool tool(store, clock);
    for (const char* input : {R"({"name":42})", "{}"}) {
        try {
            tool.execute(input, std::nullopt);
            ADD_FAILURE() << input;
        } catch (const ToolError& error) {
            EXPECT_STREQ(error.what(), "Bad tool input: missing 'name'");
        }
    }
    EXPECT_EQ(lookup("Kari Nordmann").knownEntityID, "p1");
}

TEST_F(GetEntityToolTest, RendersTheDossierWithEscapedTextsRelationsAndSources) {
    auto subject = entity("e1", "Ann <\"A&B\">", kit::EntityKind::org);
    for (int i = 0; i < 10; ++i) subject.aliases.push_back("alias" + std::to_string(i));
    subject.dossier = "  Runs the \"Fjord\" project & more.  \n";
    subject.dossierSourceIds = R"(["d1","d1"])";
    auto dossierCard = card("d1", "Dossier source", "Source text.", 100);
    auto subjectCard = card("k1", "Kickoff <notes>", "Met on \"Monday\" & agreed.", 200);
    auto relationCard = card("r1", "Works at Acme", "Ann works at Acme.", 300);
    relationCard.type = kit::CardType::questionOpen;
    auto conflicted = card("x1", "Conflict", "Maybe.", 300);
    conflicted.meta = R"({"unresolved_claim_conflict":true})";
    seed(std::vector{dossierCard, subjectCard, relationCard, conflicted});
    store->insertEntity(subject);
    store->insertEntity(entity("o1", "Acme & Co", kit::EntityKind::org));
    auto gone = entity("g1", "Gone Ltd", kit::EntityKind::org);
    gone.deletedAt = 5;
    store->insertEntity(gone);
    link("k1", "e1");
    link("r1", "e1");
    seed(std::vector{moment("m1", 900), moment("m2", 800)});
    execute("UPDATE moments SET deleted_at = 1 WHERE id = 'm1'");
    linkMoment("k1", "m1");
    linkMoment("k1", "m2");
    for (const auto& e : {edge("ok", "e1", "works_at", "o1", 1.0, "r1"),
                          edge("weak", "e1", "client_of", "o1", 0.59, "r1"),
                          edge("odd", "e1", "likes", "o1", 0.9, "r1"),
                          edge("nocard", "e1", "part_of", "o1", 0.9, std::nullopt),
                          edge("deleted", "e1", "part_of", "g1", 0.9, "r1"),
                          edge("conflict", "e1", "knows_via", "o1", 0.9, "x1")}) {
        store->insertEdge(e);
    }
    // New edges invalidate the dossier; give it back as a synthesis would.
    execute("UPDATE entities SET dossier = ?, dossier_source_ids = ? WHERE id = 'e1'",
            {*subject.dossier, *subject.dossierSourceIds});

    const auto receipt = lookup("alias3");
    const auto date = [](std::int64_t ms) { return LocaleDateText::abbreviatedDate(Date::fromUnixMillis(ms)); };
    const std::string expected =
        "# Ann &lt;&quot;A&amp;B&quot;&gt; (org)\n"
        "<known_subject identity_status=\"unique_stored_match\" match_basis=\"canonical_or_recorded_alias\" />\n"
        "Aliases: alias0, alias1, alias2, alias3, alias4, alias5, alias6, alias7\n"
        "Runs the &quot;Fjord&quot; project &amp; more.\n"
        "\n<known_relation src=\"Ann &lt;&quot;A&amp;B&quot;&gt;\" predicate=\"works_at\" dst=\"Acme &amp; Co\" "
        "confidence=\"1.0\" observed_at=\"500\" valid_from=\"unknown\" source_ref=\"r1\" />\n"
        "\n<memory_source ref=\"r1\" type=\"question_open\" date=\"" + date(300) +
        "\" last_observed_at=\"unknown\" recorded_at=\"300\" title=\"Works at Acme\">\n"
        "Ann works at Acme.\n</memory_source>"
        "\n<memory_source ref=\"k1\" type=\"fact\" date=\"" + date(200) +
        "\" last_observed_at=\"800\" recorded_at=\"200\" title=\"Kickoff &lt;notes&gt;\">\n"
        "Met on &quot;Monday&quot; &amp; agreed.\n</memory_source>";

    EXPECT_EQ(receipt.output, expected);
    EXPECT_EQ(receipt.knownEntityID, "e1");
    EXPECT_EQ(receipt.sourceCardIds, (std::vector<std::string>{"d1", "k1", "r1"}));
    std::vector<std::string> cardIds;
    for (const auto& c : receipt.sourceCards) cardIds.push_back(c.id);
    EXPECT_EQ(cardIds, (std::vector<std::string>{"r1", "k1", "r1", "d1"}));  // the subject's cards newest first
    ASSERT_EQ(receipt.sourceEntities.size(), 3u);
    EXPECT_EQ(receipt.sourceEntities[0].id, "e1");
    EXPECT_EQ(receipt.sourceEntities[2].id, "o1");
    ASSERT_TRUE(receipt.cloudContentProvenance);
    EXPECT_FALSE(receipt.cloudContentProvenance->complete);
}

TEST_F(GetEntityToolTest, PolicyDecidesTheDossierOrSilencesEverything) {
    auto subject = entity("e1", "Nora");
    subject.dossier = "Knows everything.";
    subject.dossierSourceIds = R"(["d1"])";
    seed(std::vector{card("d1", "Source", "Dossier source.", 50)});
    for (int i = 0; i < 7; ++i) seed(std::vector{card("c" + std::to_string(i), "Card", "Body.", 100 + i)});
    store->insertEntity(subject);
    for (int i = 0; i < 7; ++i) link("c" + std::to_string(i), "e1");

    const auto count = [](const ToolExecutionReceipt& r) {
        std::size_t n = 0;
        for (auto at = r.output.find("<memory_source"); at != std::string::npos; at = r.output.find("<memory_source", at + 1)) ++n;
        return n;
    };
    const auto shown = lookup("Nora");
    EXPECT_NE(shown.output.find("Knows everything.\n"), std::string::npos);
    EXPECT_EQ(count(shown), 3u);

    store->setSetting("privacy.cloud_content_policy", R"({"blockedBundleIds":["com.example.secret"]})");
    const auto hidden = lookup("Nora");
    EXPECT_EQ(hidden.output.find("Knows everything."), std::string::npos);  // an unproven dossier is withheld
    EXPECT_EQ(count(hidden), 6u);

    store->setSetting("privacy.cloud_content_policy", "{}");
    EXPECT_NE(lookup("Nora").output.find("Knows everything."), std::string::npos);
    for (const char* policy : {"not json", R"({"blockedBundleIds":"x"})", "[]"}) {
        store->setSetting("privacy.cloud_content_policy", policy);
        EXPECT_EQ(lookup("Nora"), ToolExecutionReceipt("Memory output is unavailable under the current cloud content policy."))
            << policy;
    }
}

TEST_F(GetEntityToolTest, BodiesWithoutAFittingSentenceAreOmitted) {
    seed(std::vector{card("c1", "Long", std::string(600, 'w'), 10)});
    store->insertEntity(entity("e1", "Per"));
    link("c1", "e1");
    EXPECT_NE(lookup("Per").output.find("\">\nSource body omitted because no complete sentence fits.\n</memory_source>"),
              std::string::npos);
}

TEST_F(GetEntityToolTest, AChangeWhileReadingRetriesOnceThenGivesUp) {
    seed(std::vector{card("c1", "Note", "Short body.", 10)});
    store->insertEntity(entity("e1", "Liv"));
    link("c1", "e1");
    auto hooked = std::make_shared<HookedStore>(store);
    const GetEntityTool tool(hooked, clock);

    // The entity changes before the first consistency check of both passes.
    int salience = 0;
    hooked->beforeEntityRead = [&](const std::string& id) {
        if (id != "e1") return;
        auto e = *store->entity("e1");
        e.salience = 0.1 * ++salience;
        store->updateEntity(e);
    };
    EXPECT_EQ(tool.executeWithReceipt(R"({"name":"Liv"})", std::nullopt),
              ToolExecutionReceipt("This memory changed while it was being read. Try the lookup again."));

    // Once only: the retry succeeds.
    bool changedOnce = false;
    hooked->beforeEntityRead = [&](const std::string& id) {
        if (id != "e1" || changedOnce) return;
        changedOnce = true;
        auto e = *store->entity("e1");
        e.salience = 0.9;
        store->updateEntity(e);
    };
    const auto retried = tool.executeWithReceipt(R"({"name":"Liv"})", std::nullopt);
    EXPECT_EQ(retried.knownEntityID, "e1");

    // A source card edited after it was fetched (the entity is re-read
    // between the fetch and the source blocks), on both passes.
    hooked->beforeEntityRead = [&](const std::string& id) {
        if (id == "e1") execute("UPDATE cards SET body = body || '!' WHERE id = 'c1'");
    };
    const auto gaveUp = tool.executeWithReceipt(R"({"name":"Liv"})", std::nullopt);
    EXPECT_EQ(gaveUp.output, "Memory changed during source lookup. Try again.");
    EXPECT_EQ(gaveUp, ToolExecutionReceipt(gaveUp.output));
}

} // namespace
} // namespace vesk::agent
