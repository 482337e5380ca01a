// The card half of the clean-up: pruning superseded and stale cards, the
// live-card cap, and folding repeated cards into one survivor. Nothing the
// user made or marked, and nothing such a card rolls up at any depth, is
// ever removed or absorbed.

#include "Memory/Cleanup/MemoryCleanupService.h"

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr double kTitleSimilarity = 0.8;
constexpr double kDaySeconds = 86400;

/// The cards nothing may remove or absorb: pinned, user-written, journal and
/// user-edited cards, the cards user facts rest on, and the roll-up lineage
/// of all of them, recursively. A null in a lineage list names no card and
/// is left out: one NULL in the set would make every `id NOT IN (...)` test
/// unknown, and so protect every card.
constexpr std::string_view kProtectedCards =
    "WITH RECURSIVE protected(id) AS (\n"
    "  SELECT id FROM cards WHERE pinned = 1 OR source IN ('user_explicit', 'journal')\n"
    "    OR coalesce(json_extract(CASE WHEN json_valid(meta) THEN meta END, '$.user_edited'), 0) = 1\n"
    "    OR coalesce(json_extract(CASE WHEN json_valid(meta) THEN meta END, '$.userEdited'), 0) = 1\n"
    "  UNION SELECT source_card FROM profile_facts\n"
    "    WHERE (user_edited = 1 OR origin = 'user_stated') AND source_card IS NOT NULL\n"
    "  UNION SELECT s.card_id FROM profile_fact_sources s JOIN profile_facts f ON f.id = s.fact_id\n"
    "    WHERE f.user_edited = 1 OR f.origin = 'user_stated'\n"
    "  UNION SELECT CAST(lineage.value AS TEXT) FROM protected p JOIN cards c ON c.id = p.id,\n"
    "    json_each(CASE WHEN json_valid(c.meta) THEN json_extract(c.meta, '$.rollup_source_ids') END) lineage\n"
    "    WHERE lineage.value IS NOT NULL\n"
    ")\n";

std::set<std::string> protectedCardIDs(Database& db) {
    auto ids = db.fetchTexts(std::string(kProtectedCards) + "SELECT id FROM protected");
    return {ids.begin(), ids.end()};
}

std::int64_t millisDaysBefore(Date now, std::int64_t days) {
    return Date::fromUnixSeconds(now.timeIntervalSince1970() - static_cast<double>(days) * kDaySeconds).unixMillis();
}

std::set<std::string> titleWords(const std::string& title) {
    std::set<std::string> words;
    const std::string normalized = MemoryRetentionPolicy::normalized(title);
    std::size_t start = 0;
    while (start <= normalized.size()) {
        const std::size_t end = std::min(normalized.find(' ', start), normalized.size());
        if (end > start) words.insert(normalized.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

bool similarTitles(const std::set<std::string>& a, const std::set<std::string>& b) {
    if (a.empty() && b.empty()) return true;
    std::size_t shared = 0;
    for (const auto& word : a) shared += b.count(word);
    const std::size_t all = a.size() + b.size() - shared;
    return static_cast<double>(shared) / static_cast<double>(all) >= kTitleSimilarity;
}

std::optional<std::int64_t> later(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

MemoryCleanupService::StoredCard storedCardOf(const Row& row, Card card) {
    return {std::move(card), row.optionalInt64("last_used_at"), row.int64("use_count")};
}

} // namespace

// ---- readers -----------------------------------------------------------------

std::optional<Card> MemoryCleanupService::supportedCard(const Row& row) {
    const auto type = row.optionalText("type");
    const auto source = row.optionalText("source");
    if (!type || !cardTypeFromString(*type) || !source || !cardSourceFromString(*source)) return std::nullopt;
    return decodeRecord<Card>(row);
}

std::vector<MemoryCleanupService::StoredCard> MemoryCleanupService::storedCards(Database& db) {
    std::vector<StoredCard> cards;
    db.forEachRow("SELECT * FROM cards", {}, [&](const Row& row) {
        if (auto card = supportedCard(row)) cards.push_back(storedCardOf(row, std::move(*card)));
    });
    return cards;
}

std::optional<MemoryCleanupService::StoredCard> MemoryCleanupService::storedCard(const std::string& id, Database& db) {
    std::optional<StoredCard> stored;
    db.forEachRow("SELECT * FROM cards WHERE id = ?", {id}, [&](const Row& row) {
        if (stored) return;
        if (auto card = supportedCard(row)) stored = storedCardOf(row, std::move(*card));
    });
    return stored;
}

CloudContentProvenance MemoryCleanupService::provenance(const Card& card) {
    if (auto recorded = CloudContentProvenance::recorded(card.meta)) return *recorded;
    if (auto hint = CloudContentProvenance::legacyHint(card.meta)) return *hint;
    return CloudContentProvenance({}, {}, card.source == CardSource::userExplicit || card.source == CardSource::journal);
}

// ---- pruning and the cap -------------------------------------------------------

void MemoryCleanupService::deleteCards(bool full, bool capOnly, Date now, Report& report) {
    const std::int64_t nowMillis = now.unixMillis();
    while (true) {
        checkpoint();
        const auto [cards, facts] = writer_->write([&](Database& db) -> std::pair<std::int64_t, std::int64_t> {
            const std::int64_t live =
                db.fetchInt64("SELECT count(*) FROM cards WHERE deleted_at IS NULL AND superseded_by IS NULL");
            const std::int64_t cap = std::max<std::int64_t>(0, policy_.maxActiveCards);
            const std::int64_t batch = batchSize();
            std::string condition;
            StatementArguments arguments;
            std::int64_t limit = batch;
            if (capOnly) {
                condition = "superseded_by IS NULL";
                limit = std::min(std::max<std::int64_t>(0, live - cap), batch);
            } else if (full) {
                condition = "(superseded_by IS NOT NULL OR (importance < ? AND created_at < ? AND "
                            "coalesce(last_used_at, created_at) < ?))";
                arguments = {policy_.pruneImportanceBelow, millisDaysBefore(now, policy_.pruneMinAgeDays),
                             millisDaysBefore(now, policy_.pruneUnusedForDays)};
            } else {
                condition = "superseded_by IS NOT NULL";
            }
            arguments.emplace_back(limit);
            const auto victims = db.fetchTexts(std::string(kProtectedCards) +
                                                   "SELECT id FROM cards WHERE deleted_at IS NULL AND id NOT IN "
                                                   "(SELECT id FROM protected) AND " +
                                                   condition +
                                                   " ORDER BY importance ASC, created_at ASC, use_count ASC, id DESC "
                                                   "LIMIT ?",
                                               arguments);
            if (victims.empty()) return {0, 0};
            const std::int64_t factsBefore = db.fetchInt64("SELECT count(*) FROM profile_facts");
            const std::int64_t cardsBefore = db.fetchInt64("SELECT count(*) FROM cards");
            for (const auto& id : victims) SQLiteMemoryStore::deleteCardKeepingRollups(id, nowMillis, db);
            return {cardsBefore - db.fetchInt64("SELECT count(*) FROM cards"),
                    factsBefore - db.fetchInt64("SELECT count(*) FROM profile_facts")};
        });
        report.deletedCards += static_cast<long>(cards);
        report.deletedFacts += static_cast<long>(facts);
        if (cards == 0) return;
    }
}

// ---- merging -------------------------------------------------------------------

void MemoryCleanupService::mergeCards(Date now, Report& report) {
    checkpoint();
    std::set<std::string> protectedIDs;
    std::vector<StoredCard> scanned;
    writer_->read([&](Database& db) {
        protectedIDs = protectedCardIDs(db);
        scanned = storedCards(db);
    });
    std::vector<StoredCard> cards;
    for (auto& stored : scanned) {
        if (!stored.card.deletedAt && !stored.card.supersededBy) cards.push_back(std::move(stored));
    }
    std::stable_sort(cards.begin(), cards.end(), [&](const StoredCard& a, const StoredCard& b) {
        const bool pa = protectedIDs.contains(a.card.id);
        const bool pb = protectedIDs.contains(b.card.id);
        if (pa != pb) return pa;
        if (a.card.importance != b.card.importance) return a.card.importance > b.card.importance;
        if (a.card.createdAt != b.card.createdAt) return a.card.createdAt > b.card.createdAt;
        if (a.uses != b.uses) return a.uses > b.uses;
        return a.card.id < b.card.id;
    });

    // The scan: each card joins its key's group or is paired with the first
    // group member whose title is close enough.
    struct Member {
        std::size_t index;
        std::set<std::string> words;
    };
    std::unordered_map<std::string, std::vector<Member>> groups;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const auto batch = static_cast<std::size_t>(batchSize());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (i % batch == 0) checkpoint();
        const auto key = MemoryRetentionPolicy::duplicateKey(cards[i].card);
        if (!key) continue;
        auto& group = groups[*key];
        std::set<std::string> words = titleWords(cards[i].card.title);
        if (!protectedIDs.contains(cards[i].card.id)) {
            const auto match = std::find_if(group.begin(), group.end(),
                                            [&](const Member& member) { return similarTitles(member.words, words); });
            if (match != group.end()) {
                pairs.emplace_back(match->index, i);
                continue;
            }
        }
        group.push_back({i, std::move(words)});
    }

    // The merges, each re-checked against the rows as they are now.
    std::map<std::string, StoredCard> survivors;
    const std::int64_t nowMillis = now.unixMillis();
    for (const auto& [survivorIndex, absorbedIndex] : pairs) {
        checkpoint();
        const StoredCard& scannedSurvivor = cards[survivorIndex];
        const StoredCard& absorbed = cards[absorbedIndex];
        const auto known = survivors.find(scannedSurvivor.card.id);
        const StoredCard& expected = known != survivors.end() ? known->second : scannedSurvivor;
        auto merged = writer_->write([&](Database& db) -> std::optional<StoredCard> {
            const auto survivorNow = storedCard(expected.card.id, db);
            const auto absorbedNow = storedCard(absorbed.card.id, db);
            if (!survivorNow || !absorbedNow || *survivorNow != expected || *absorbedNow != absorbed) {
                return std::nullopt;
            }
            if (protectedCardIDs(db).contains(absorbed.card.id)) return std::nullopt;
            mergeCard(*survivorNow, *absorbedNow, nowMillis, db);
            return storedCard(expected.card.id, db);
        });
        if (!merged) continue;
        survivors.insert_or_assign(merged->card.id, std::move(*merged));
        ++report.mergedCards;
    }
}

void MemoryCleanupService::mergeCard(const StoredCard& survivor, const StoredCard& absorbed, std::int64_t at,
                                     Database& db) {
    const std::string& s = survivor.card.id;
    const std::string& a = absorbed.card.id;
    for (const auto& [table, column] : {std::pair{"card_moments", "moment_id"}, {"card_entities", "entity_id"}}) {
        db.execute(std::string("INSERT OR IGNORE INTO ") + table + " SELECT ?, " + column + " FROM " + table +
                       " WHERE card_id = ?",
                   {s, a});
    }
    struct Source {
        std::string factID;
        std::string cardID;
    };
    std::vector<Source> sources;
    db.forEachRow("SELECT fact_id, card_id FROM profile_fact_sources WHERE fact_id IN "
                  "(SELECT fact_id FROM profile_fact_sources WHERE card_id = ?)",
                  {a}, [&](const Row& row) { sources.push_back({row.text("fact_id"), row.text("card_id")}); });
    db.execute("UPDATE profile_facts SET source_card = ? WHERE source_card = ?", {s, a});
    for (const auto& source : sources) {
        db.execute("INSERT OR IGNORE INTO profile_fact_sources VALUES (?, ?)",
                   {source.factID, source.cardID == a ? s : source.cardID});
    }
    db.execute("INSERT OR IGNORE INTO profile_fact_sources SELECT fact_id, ? FROM profile_fact_sources WHERE card_id = ?",
               {s, a});
    db.execute("DELETE FROM profile_fact_sources WHERE card_id = ?", {a});
    db.execute("UPDATE edges SET source_card = ? WHERE source_card = ?", {s, a});
    for (const char* table : {"task_title_claims", "derived_card_identities"}) {
        db.execute(std::string("UPDATE ") + table + " SET card_id = ? WHERE card_id = ?", {s, a});
    }
    db.execute("UPDATE cards SET superseded_by = ? WHERE superseded_by = ?", {s, a});
    SQLiteMemoryStore::rewriteRollupLineage(a, s, db);

    const CloudContentProvenance merged = provenance(survivor.card).merging(provenance(absorbed.card));
    const std::optional<std::string> meta = merged.embedded(survivor.card.meta);
    SQLiteMemoryStore::invalidateDossiers(db.fetchTexts("SELECT entity_id FROM card_entities WHERE card_id = ?", {s}),
                                          db);
    db.execute("UPDATE cards SET meta = ?, last_used_at = ?, use_count = ? WHERE id = ?",
               {meta, later(survivor.lastUsed, absorbed.lastUsed), survivor.uses + absorbed.uses, s});
    SQLiteMemoryStore::deleteCard(a, at, db);
}

} // namespace vesk::memory
