#include "AgentRuntime/Tools/GetEntityTool.h"

#include "AgentRuntime/Context/EvidenceExcerpt.h"
#include "AgentRuntime/Tools/LocaleDateText.h"
#include "AgentRuntime/Tools/MemoryToolInput.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/ClaimKey.h"
#include "Memory/Knowledge/DossierSynthesis.h"
#include "Memory/Knowledge/RelationVocabulary.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vesk::agent {

namespace {

std::string escaped(std::string_view text) { return EvidenceExcerpt::escaped(text); }

constexpr const char* kAmbiguous =
    "Identity is ambiguous: several stored subjects match this name. Ask for a company, role or exact address; do "
    "not choose a recipient from the name alone.";
constexpr const char* kNoMatch = "No matching entity in memory.";
constexpr const char* kPolicyUnavailable = "Memory output is unavailable under the current cloud content policy.";
constexpr const char* kChangedWhileReading = "This memory changed while it was being read. Try the lookup again.";
constexpr const char* kChangedDuringSources = "Memory changed during source lookup. Try again.";

std::vector<std::string> dossierSourceIds(const kit::Entity& entity) {
    if (!entity.dossierSourceIds) return {};
    try {
        const auto value = json::parse(*entity.dossierSourceIds);
        return json::decode<std::vector<std::string>>(value);
    } catch (const json::JsonError&) {
        return {};
    }
}

std::string decimalWithPoint(double value) {
    auto text = json::formatDouble(value);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

kit::CloudContentProvenance emptyIncomplete() { return kit::CloudContentProvenance({}, {}, false); }

std::optional<kit::CloudContentPolicy> readPolicy(const memory::MemoryStore& store) {
    return kit::CloudContentPolicy::decodeForOutbound(store.setting(std::string(kit::CloudContentPolicy::kSettingKey)));
}

} // namespace

GetEntityTool::GetEntityTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const Clock> clock)
    : CatalogueTool("get_entity"), store_(std::move(store)), clock_(std::move(clock)) {}

std::string GetEntityTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    return lookup(inputJSON).output;
}

ToolExecutionReceipt GetEntityTool::executeWithReceipt(std::string_view inputJSON,
                                                       const std::optional<UserGestureToken>&) const {
    return lookup(inputJSON);
}

ToolExecutionReceipt GetEntityTool::lookup(std::string_view inputJSON) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto name = stringMember(input, "name");
    if (!name) throw ToolError::badInput("missing 'name'");
    return lookup(*name, true);
}

ToolExecutionReceipt GetEntityTool::lookup(const std::string& name, bool mayRetry) const {
    const auto changed = [&](const char* message) {
        return mayRetry ? lookup(name, false) : ToolExecutionReceipt(message);
    };

    // Resolution.
    const auto found = store_->entityMatching(name);
    if (!found) {
        return ToolExecutionReceipt(store_->entityCandidates(name).size() >= 2 ? kAmbiguous : kNoMatch);
    }
    const kit::Entity entity = *found;

    // Dossier sources and policy.
    const auto sourceIds = dossierSourceIds(entity);
    const auto dossierCards = store_->currentCards(sourceIds);
    const auto policy = readPolicy(*store_);
    if (!policy) return ToolExecutionReceipt(kPolicyUnavailable);
    const std::set<std::string> distinctSourceIds(sourceIds.begin(), sourceIds.end());
    const bool dossierAllowed =
        !sourceIds.empty() && dossierCards.size() == distinctSourceIds.size() &&
        std::all_of(dossierCards.begin(), dossierCards.end(),
                    [](const kit::Card& card) { return !card.deletedAt && !card.supersededBy; }) &&
        policy->allows(memory::DossierSynthesis::provenance(entity));

    // Header.
    std::string out = "# " + escaped(entity.name) + " (" + escaped(kit::toString(entity.kind)) + ")\n";
    out += "<known_subject identity_status=\"unique_stored_match\" match_basis=\"canonical_or_recorded_alias\" />\n";
    if (!entity.aliases.empty()) {
        out += "Aliases: ";
        const auto count = std::min<std::size_t>(entity.aliases.size(), 8);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += ", ";
            out += escaped(entity.aliases[i]);
        }
        out += "\n";
    }
    bool dossierShown = false;
    if (dossierAllowed) {
        if (const auto dossier = memory::DossierSynthesis::currentDossier(entity, false)) {
            const auto trimmed = text::trimmingWhitespaceAndNewlines(*dossier);
            if (!trimmed.empty()) {
                out += escaped(trimmed) + "\n";
                dossierShown = true;
            }
        }
    }

    // Relations.
    const auto now = clock_->now().unixMillis();
    std::vector<kit::Card> relationCards;
    std::vector<kit::Entity> relationEntities;
    for (const auto& edge : store_->edgesTouching(entity.id, now, 12)) {
        if (!std::isfinite(edge.confidence) || edge.confidence < 0.6) continue;
        if (!memory::Relations::normalized(edge.rel)) continue;
        if (!edge.sourceCard) continue;
        const auto cards = store_->currentCards({*edge.sourceCard});
        if (cards.empty()) continue;
        const auto source = store_->entity(edge.src);
        if (!source || source->deletedAt) continue;
        const auto destination = store_->entity(edge.dst);
        if (!destination || destination->deletedAt) continue;
        if (memory::ClaimKey::isUnresolvedConflict(cards.front().meta)) continue;

        out += "\n<known_relation src=\"" + escaped(source->name) + "\" predicate=\"" + escaped(edge.rel) +
               "\" dst=\"" + escaped(destination->name) + "\" confidence=\"" + decimalWithPoint(edge.confidence) +
               "\" observed_at=\"" + std::to_string(edge.observedAt) + "\" valid_from=\"" +
               (edge.validFrom ? std::to_string(*edge.validFrom) : std::string("unknown")) + "\" source_ref=\"" +
               escaped(*edge.sourceCard) + "\" />\n";
        relationCards.push_back(cards.front());
        relationEntities.push_back(*source);
        relationEntities.push_back(*destination);
    }

    // Cards of the subject.
    const auto entityCards = store_->cardsForEntity(entity.id, dossierShown ? 3 : 6);

    // First consistency check: the entity and the policy are unchanged.
    const auto policy2 = readPolicy(*store_);
    const auto entity2 = store_->entity(entity.id);
    if (!entity2 || !(*entity2 == entity) || !policy2 || !(*policy2 == *policy)) return changed(kChangedWhileReading);

    // Source blocks.
    std::vector<kit::Card> sources = entityCards;
    sources.insert(sources.end(), relationCards.begin(), relationCards.end());
    std::set<std::string> seen;
    std::vector<std::string> seenOrder;
    for (const auto& card : sources) {
        if (!seen.insert(card.id).second) continue;
        seenOrder.push_back(card.id);
        std::optional<std::int64_t> latest;
        for (const auto& moment : store_->moments(store_->momentIds(card.id))) {
            if (moment.deletedAt) continue;
            latest = std::max(latest.value_or(moment.ts), moment.ts);
        }
        const auto excerpt =
            EvidenceExcerpt::xml(memory::ClaimKey::displayBody(card.body, card.meta), 100)
                .value_or("Source body omitted because no complete sentence fits.");
        out += "\n<memory_source ref=\"" + escaped(card.id) + "\" type=\"" + escaped(kit::toString(card.type)) +
               "\" date=\"" + escaped(LocaleDateText::abbreviatedDate(Date::fromUnixMillis(card.occurredAt))) +
               "\" last_observed_at=\"" + (latest ? std::to_string(*latest) : std::string("unknown")) +
               "\" recorded_at=\"" + std::to_string(card.createdAt) + "\" title=\"" + escaped(card.title) + "\">\n" +
               excerpt + "\n</memory_source>";
    }

    // Sources and provenance.
    std::vector<std::string> sourceCardIds;
    for (const auto& card : sources) sourceCardIds.push_back(card.id);
    if (dossierShown) sourceCardIds.insert(sourceCardIds.end(), sourceIds.begin(), sourceIds.end());
    auto provenance = kit::CloudContentProvenance::recorded(entity.meta).value_or(emptyIncomplete());
    for (const auto& related : relationEntities) {
        provenance = provenance.merging(kit::CloudContentProvenance::recorded(related.meta).value_or(emptyIncomplete()));
    }
    for (const auto& card : sources) provenance = provenance.merging(kit::CloudContentProvenance(card));
    if (dossierShown) provenance = provenance.merging(memory::DossierSynthesis::provenance(entity));

    // Second consistency check: every source card and the entity are unchanged.
    std::map<std::string, kit::Card> fresh;
    for (auto& card : store_->currentCards(seenOrder)) fresh.emplace(card.id, std::move(card));
    for (const auto& card : sources) {
        const auto it = fresh.find(card.id);
        if (it == fresh.end() ||
            memory::DossierSynthesis::revision(it->second) != memory::DossierSynthesis::revision(card)) {
            return changed(kChangedDuringSources);
        }
    }
    const auto entity3 = store_->entity(entity.id);
    if (!entity3 || !(*entity3 == entity)) return changed(kChangedDuringSources);

    // Result.
    ToolExecutionReceipt receipt(std::move(out));
    receipt.knownEntityID = entity.id;
    receipt.cloudContentProvenance = std::move(provenance);
    std::sort(sourceCardIds.begin(), sourceCardIds.end());
    sourceCardIds.erase(std::unique(sourceCardIds.begin(), sourceCardIds.end()), sourceCardIds.end());
    receipt.sourceCardIds = std::move(sourceCardIds);
    receipt.sourceCards = std::move(sources);
    if (dossierShown) receipt.sourceCards.insert(receipt.sourceCards.end(), dossierCards.begin(), dossierCards.end());
    receipt.sourceEntities.push_back(entity);
    receipt.sourceEntities.insert(receipt.sourceEntities.end(), relationEntities.begin(), relationEntities.end());
    return receipt;
}

} // namespace vesk::agent
