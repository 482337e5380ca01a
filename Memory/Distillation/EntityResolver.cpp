#include "Memory/Distillation/EntityResolver.h"

#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/Store/EntityGraphStore.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <algorithm>
#include <map>
#include <set>

namespace vesk::memory {

namespace {

constexpr double kMillisecondsPerDay = 86'400'000.0;
constexpr int kContextCardLimit = 12;

/// The mail addresses among the names: lower-cased and trimmed, with exactly
/// one "@", not at either end, and no white space.
std::set<std::string> addresses(const std::vector<std::string>& names) {
    std::set<std::string> out;
    for (const auto& name : names) {
        std::string text = text::trimmingWhitespaceAndNewlines(text::lowercased(name));
        if (std::count(text.begin(), text.end(), '@') != 1 || text.front() == '@' || text.back() == '@') continue;
        bool spaced = false;
        for (std::size_t offset = 0; offset < text.size() && !spaced;) {
            const auto decoded = text::decodeScalar(text, offset);
            spaced = text::isWhitespaceOrNewline(decoded.scalar);
            offset += decoded.length;
        }
        if (!spaced) out.insert(std::move(text));
    }
    return out;
}

std::vector<std::string> namesOf(const kit::Entity& entity) {
    std::vector<std::string> names{entity.name};
    names.insert(names.end(), entity.aliases.begin(), entity.aliases.end());
    return names;
}

std::set<std::string> keysOf(const std::vector<std::string>& names) {
    std::set<std::string> keys;
    for (const auto& name : names) keys.insert(EntityNaming::normalize(name));
    return keys;
}

bool intersects(const std::set<std::string>& a, const std::set<std::string>& b) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& item) { return b.contains(item); });
}

/// Whether the candidate already shares a card with an entity named by one
/// of `keys`.
bool sharesContext(const std::string& entityId, const std::set<std::string>& keys, const EntityGraphStore& store) {
    for (const auto& card : store.cardsForEntity(entityId, kContextCardLimit)) {
        for (const auto& linkedId : store.entityIds(card.id)) {
            if (linkedId == entityId) continue;
            auto linked = store.entity(linkedId);
            if (linked && keys.contains(EntityNaming::normalize(linked->name))) return true;
        }
    }
    return false;
}

std::vector<std::string> sortedIds(std::set<std::string> ids) { return {ids.begin(), ids.end()}; }

} // namespace

EntityResolution EntityResolver::resolve(const ExtractedEntity& entity,
                                         const std::vector<std::string>& coOccurringNames,
                                         const std::optional<std::string>& appBundleId, std::int64_t at,
                                         const EntityGraphStore& store) const {
    std::vector<std::string> names{entity.name};
    names.insert(names.end(), entity.aliases.begin(), entity.aliases.end());
    const std::set<std::string> extractedAddresses = addresses(names);
    const std::set<std::string> extractedKeys = keysOf(names);
    const bool person = entity.kind == kit::EntityKind::person;

    std::map<std::string, kit::Entity> candidates;
    std::map<std::string, double> nameScores;
    std::set<std::string> conflicting;

    // True when the candidate's addresses rule it out (and it was marked).
    auto conflicts = [&](const kit::Entity& candidate) {
        if (!person) return false;
        const auto theirs = addresses(namesOf(candidate));
        if (extractedAddresses.empty() || theirs.empty() || intersects(extractedAddresses, theirs)) return false;
        conflicting.insert(candidate.id);
        return true;
    };
    auto accept = [&](const kit::Entity& candidate, bool exact) {
        candidates.insert_or_assign(candidate.id, candidate);
        double& score = nameScores[candidate.id];
        score = std::max(score, exact ? kExactNameScore : kPersonFormScore);
    };

    for (const auto& name : names) {
        for (const auto& candidate : store.entityCandidates(name)) {
            const bool exact = intersects(keysOf(namesOf(candidate)), extractedKeys);
            if (candidate.kind != entity.kind || candidate.deletedAt) continue;
            if (conflicts(candidate)) continue;
            if (person && !exact && !EntityNaming::couldBeSamePerson(candidate.name, entity.name)) continue;
            accept(candidate, exact);
        }
    }
    if (person) {
        for (const auto& form : EntityNaming::nameForms(entity.name)) {
            for (const auto& candidate : store.entityCandidates(form)) {
                if (!EntityNaming::couldBeSamePerson(candidate.name, entity.name)) continue;
                if (candidate.kind != kit::EntityKind::person || candidate.deletedAt) continue;
                if (conflicts(candidate)) continue;
                accept(candidate, intersects(keysOf(namesOf(candidate)), extractedKeys));
            }
        }
    }
    if (candidates.empty()) {
        if (conflicting.empty()) return {EntityResolution::Create{}};
        return {EntityResolution::Ambiguous{sortedIds(conflicting)}};
    }

    std::set<std::string> coOccurringKeys = keysOf(coOccurringNames);
    coOccurringKeys.erase(EntityNaming::normalize(entity.name));

    std::vector<std::pair<std::string, double>> ranked;
    for (const auto& [id, candidate] : candidates) {
        double total = nameScores[id];
        if (!coOccurringKeys.empty() && sharesContext(id, coOccurringKeys, store)) total += kCoOccurrenceScore;
        if (appBundleId) {
            auto provenance = kit::CloudContentProvenance::recorded(candidate.meta);
            if (provenance && std::find(provenance->bundleIds.begin(), provenance->bundleIds.end(), *appBundleId) !=
                                  provenance->bundleIds.end()) {
                total += kAppContextScore;
            }
        }
        if (candidate.lastSeen &&
            static_cast<double>(at - *candidate.lastSeen) / kMillisecondsPerDay <= kRecencyWindowDays) {
            total += kRecencyScore;
        }
        ranked.emplace_back(id, total);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    std::set<std::string> all;
    for (const auto& [id, score] : ranked) all.insert(id);
    if (!conflicting.empty()) {
        all.insert(conflicting.begin(), conflicting.end());
        return {EntityResolution::Ambiguous{sortedIds(all)}};
    }
    const auto& [topId, topScore] = ranked.front();
    if (ranked.size() == 1) {
        if (topScore >= kSingleCandidateThreshold) return {EntityResolution::Matched{topId, std::min(topScore, 1.0)}};
        return {EntityResolution::Ambiguous{{topId}}};
    }
    if (topScore >= kMatchThreshold && topScore - ranked[1].second >= kDecisiveMargin) {
        return {EntityResolution::Matched{topId, std::min(topScore, 1.0)}};
    }
    return {EntityResolution::Ambiguous{sortedIds(all)}};
}

} // namespace vesk::memory
