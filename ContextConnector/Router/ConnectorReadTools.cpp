// The four tools that only read memory. Everything they show passes the
// visibility policy for the call's cloud-content policy snapshot.

#include "ContextConnector/Router/ConnectorToolRouter.h"

#include "Base/Json/Reader.h"
#include "Base/Text/Whitespace.h"
#include "ContextConnector/Router/ConnectorDigestRenderer.h"
#include "Memory/Knowledge/ClaimKey.h"
#include "Memory/Knowledge/DossierSynthesis.h"
#include "Memory/Knowledge/TextFragments.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>

namespace vesk::connector {

namespace {

using memory::joined;

constexpr std::string_view kNoSearchMatches =
    "No strong matches in the user's memory for this query. Tell the user what you searched for so they can "
    "rephrase.";
constexpr std::string_view kNoEntity =
    "No entity by that name in the user's memory. It may be spelled differently \u2014 try search_memory with the "
    "name as query.";
constexpr std::string_view kEntityChanged = "This memory changed while it was being read. Try the lookup again.";
constexpr std::string_view kNoActivity = "No recent activity summaries are available for this period.";
constexpr std::string_view kSeparator = " \u00b7 ";
constexpr std::size_t kShownAliases = 8;
constexpr std::size_t kExaminedEdges = 20;
constexpr int kEntityCardReads = 30;
constexpr std::size_t kShownEntityCards = 5;

std::string displayBody(const kit::Card& card) { return memory::ClaimKey::displayBody(card.body, card.meta); }

/// The card identifiers of a dossier's source list; none when the text is
/// missing or not a JSON array of strings.
std::vector<std::string> dossierSourceIds(const std::optional<std::string>& text) {
    if (!text) return {};
    try {
        const json::Value value = json::parse(*text);
        if (!value.is_array()) return {};
        std::vector<std::string> ids;
        for (const auto& element : value) {
            if (!element.is_string()) return {};
            ids.push_back(element.get<std::string>());
        }
        return ids;
    } catch (const std::exception&) {
        return {};
    }
}

void sortNewestFirst(std::vector<kit::Card>& cards) {
    std::stable_sort(cards.begin(), cards.end(),
                     [](const kit::Card& a, const kit::Card& b) { return a.occurredAt > b.occurredAt; });
}

} // namespace

std::string ConnectorToolRouter::profile(Date now, const kit::CloudContentPolicy& policy) const {
    const auto facts = visibility_.filter(store_->activeProfileFacts(now.unixMillis()), policy);
    std::vector<std::string> lines{"Tavren profile for the user (auto-maintained, current as of " +
                                   ConnectorDigestRenderer::day(now) + "):"};
    for (const auto& fact : facts) {
        lines.push_back("- [" + std::string(kit::toString(fact.category)) + "] " + fact.fact);
    }
    if (facts.empty()) lines.emplace_back("No profile facts are available yet.");
    return joined(lines, "\n");
}

std::string ConnectorToolRouter::searchMemory(const std::string& query, std::optional<std::int64_t> daysBack,
                                              int maximumResults, Date now,
                                              const kit::CloudContentPolicy& policy) const {
    std::optional<memory::ClosedRange> timeRange;
    if (daysBack) timeRange = range(*daysBack, now);
    const retrieval::RetrievalRequest request(query, retrieval::QueryClass::recallTopic, timeRange, std::nullopt,
                                              std::max(60, 4 * maximumResults),
                                              memory::MemoryRetrievalScope::unrestricted(), false, std::nullopt, "");
    std::vector<std::string> blocks;
    for (const auto& retrieved : retriever_.retrieve(request, now)) {
        if (static_cast<int>(blocks.size()) == maximumResults) break;
        const kit::Card& card = retrieved.card;
        if (!visibility_.allows(card, policy)) continue;
        blocks.push_back("[" + std::string(kit::toString(card.type)) + "|" +
                         ConnectorDigestRenderer::day(card.occurredAt) + "] " + card.title + "\n" + displayBody(card));
    }
    if (blocks.empty()) return std::string(kNoSearchMatches);
    return joined(blocks, "\n\n");
}

std::string ConnectorToolRouter::personOrProject(const std::string& name, Date now,
                                                 const kit::CloudContentPolicy& policy, bool mayRetry) const {
    const std::int64_t nowMillis = now.unixMillis();
    const std::optional<kit::Entity> found = store_->entityMatching(name);
    // A hidden entity reads exactly like a missing one.
    if (!found || !visibility_.allows(*found, policy)) return std::string(kNoEntity);
    const kit::Entity& entity = *found;

    std::vector<std::string> lines{"# " + entity.name, "Kind: " + std::string(kit::toString(entity.kind))};
    if (!entity.aliases.empty()) {
        const auto shownCount = static_cast<std::ptrdiff_t>(std::min(kShownAliases, entity.aliases.size()));
        const std::vector<std::string> shown(entity.aliases.begin(), entity.aliases.begin() + shownCount);
        lines.push_back("Aliases: " + joined(shown, ", "));
    }

    // The dossier only when every source card is still current and visible.
    const std::vector<std::string> sourceIds = dossierSourceIds(entity.dossierSourceIds);
    const std::string dossier =
        text::trimmingWhitespaceAndNewlines(memory::DossierSynthesis::currentDossier(entity, false).value_or(""));
    if (!dossier.empty() && !sourceIds.empty() && policy.allows(memory::DossierSynthesis::provenance(entity))) {
        const std::set<std::string> distinct(sourceIds.begin(), sourceIds.end());
        const auto sources = store_->currentCards(std::vector<std::string>(distinct.begin(), distinct.end()));
        const bool allCurrent = std::none_of(sources.begin(), sources.end(), [](const kit::Card& card) {
            return card.deletedAt.has_value() || card.supersededBy.has_value();
        });
        if (sources.size() == distinct.size() && allCurrent &&
            visibility_.filter(sources, policy).size() == sources.size()) {
            lines.emplace_back();
            lines.push_back(dossier);
        }
    }

    std::vector<std::string> relations;
    auto edges = store_->edgesTouching(entity.id, nowMillis);
    if (edges.size() > kExaminedEdges) edges.resize(kExaminedEdges);
    for (const auto& edge : edges) {
        if (!policy.isEmpty()) {
            if (!edge.sourceCard) continue;
            std::optional<kit::Card> source;
            try {
                source = store_->card(*edge.sourceCard);
            } catch (const std::exception&) {
                continue;
            }
            if (!source || !visibility_.allows(*source, policy)) continue;
        }
        const bool outgoing = edge.src == entity.id;
        const auto other = store_->entity(outgoing ? edge.dst : edge.src);
        if (!other || !visibility_.allows(*other, policy)) continue;
        relations.push_back("- " + edge.rel + (outgoing ? " \u2192 " : " \u2190 ") + other->name);
    }
    if (!relations.empty()) {
        lines.emplace_back();
        lines.emplace_back("Relationships");
        lines.insert(lines.end(), relations.begin(), relations.end());
    }

    auto cards = visibility_.filter(store_->cardsForEntity(entity.id, kEntityCardReads), policy);
    sortNewestFirst(cards);
    if (!cards.empty()) {
        lines.emplace_back();
        lines.emplace_back("Recent memories");
        for (std::size_t i = 0; i < std::min(kShownEntityCards, cards.size()); ++i) {
            const kit::Card& card = cards[i];
            lines.push_back("- " + ConnectorDigestRenderer::day(card.occurredAt) + std::string(kSeparator) +
                            card.title + ": " + displayBody(card));
        }
    }

    // The reads above are not one snapshot: answer only when the entity
    // stayed as it was, else look it up once more.
    if (store_->entity(entity.id) == found) return joined(lines, "\n");
    if (mayRetry) return personOrProject(name, now, policy, false);
    return std::string(kEntityChanged);
}

std::string ConnectorToolRouter::recentActivity(std::int64_t daysBack, Date now,
                                                const kit::CloudContentPolicy& policy) const {
    const memory::ClosedRange days = range(daysBack, now);
    const auto summaries = visibility_.filter(
        store_->cardsInRange(days, std::vector<kit::CardType>{kit::CardType::dailySummary},
                             static_cast<int>(daysBack + 5)),
        policy);
    const auto sessions = store_->sessions(days);

    struct Entry {
        std::int64_t at;
        std::string text;
    };
    std::vector<Entry> entries;
    for (const auto& card : summaries) {
        entries.push_back({card.occurredAt, "## " + ConnectorDigestRenderer::day(card.occurredAt) +
                                                std::string(kSeparator) + card.title + "\n" + displayBody(card)});
    }
    // Work sessions carry no provenance, so they show only when nothing is
    // blocked.
    if (policy.isEmpty()) {
        for (const auto& session : sessions) {
            const std::string title = session.title.value_or("");
            const std::string summary = session.summary.value_or("");
            if (title.empty() && summary.empty()) continue;
            std::string text = "## " + ConnectorDigestRenderer::internetDateTime(session.startedAt) +
                               std::string(kSeparator) + (session.title ? title : std::string("Work session"));
            if (!summary.empty()) text += "\n" + summary;
            entries.push_back({session.startedAt, std::move(text)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.at > b.at; });
    if (entries.empty()) return std::string(kNoActivity);
    std::vector<std::string> texts;
    for (auto& entry : entries) texts.push_back(std::move(entry.text));
    return joined(texts, "\n\n");
}

} // namespace vesk::connector
