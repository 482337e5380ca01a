// The profile-fact half of the clean-up (merging repeated facts, the fact
// cap) and the weekly disk reclaim.

#include "Memory/Cleanup/MemoryCleanupService.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Memory/Knowledge/MemoryScope.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Schema/RecordMappings.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr char kKeySeparator[] = "\x1f";

bool isProtected(const ProfileFact& fact) { return fact.userEdited || fact.origin == ProfileFactOrigin::userStated; }

std::optional<std::int64_t> later(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

/// Whether `candidate` may absorb `fact`: the same source card (or neither
/// names one), or equal provenance of two live source cards in the same scope.
bool factsMatch(const MemoryCleanupService::StoredFact& candidate, const MemoryCleanupService::StoredFact& fact) {
    if (candidate.fact.sourceCard == fact.fact.sourceCard) return true;
    return candidate.provenance && fact.provenance && *candidate.provenance == *fact.provenance &&
           candidate.scope == fact.scope;
}

std::int64_t fileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

} // namespace

MemoryCleanupService::StoredFact MemoryCleanupService::storedFact(const Row& row, Database& db) {
    StoredFact stored{decodeRecord<ProfileFact>(row), row.int64("use_count"), row.optionalInt64("last_used_at"),
                      std::nullopt, std::nullopt};
    if (!stored.fact.sourceCard) return stored;
    std::optional<Card> card;
    db.forEachRow("SELECT * FROM cards WHERE id = ?", {*stored.fact.sourceCard}, [&](const Row& cardRow) {
        if (!card) card = supportedCard(cardRow);
    });
    if (!card) return stored;
    if (!card->deletedAt && !card->supersededBy) stored.provenance = provenance(*card);
    if (const auto meta = parsedMetadataObject(card->meta)) {
        const auto scope = meta->find(std::string(MemoryScopeMetadata::kMetadataKey));
        if (scope != meta->end()) stored.scope = json::write(*scope, json::WriteOptions::canonical());
    }
    return stored;
}

void MemoryCleanupService::mergeFacts(Date now, Report& report) {
    checkpoint();
    const std::int64_t nowMillis = now.unixMillis();
    std::vector<StoredFact> facts = writer_->read([&](Database& db) {
        std::vector<StoredFact> read;
        db.forEachRow("SELECT * FROM profile_facts WHERE valid_to IS NULL AND needs_rederivation = 0 AND "
                      "(valid_from IS NULL OR valid_from <= ?)",
                      {nowMillis}, [&](const Row& row) { read.push_back(storedFact(row, db)); });
        return read;
    });
    std::stable_sort(facts.begin(), facts.end(), [](const StoredFact& a, const StoredFact& b) {
        if (isProtected(a.fact) != isProtected(b.fact)) return isProtected(a.fact);
        if (a.fact.weight != b.fact.weight) return a.fact.weight > b.fact.weight;
        const std::int64_t ua = a.fact.updatedAt.value_or(0), ub = b.fact.updatedAt.value_or(0);
        if (ua != ub) return ua > ub;
        if (a.uses != b.uses) return a.uses > b.uses;
        return a.fact.id < b.fact.id;
    });

    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    std::map<std::string, StoredFact> survivors;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        checkpoint();
        const StoredFact& fact = facts[i];
        const std::string key = std::string(toString(fact.fact.category)) + kKeySeparator +
                                MemoryRetentionPolicy::normalized(fact.fact.fact);
        auto& group = groups[key];
        if (isProtected(fact.fact)) {
            group.push_back(i);
            continue;
        }
        const auto match = std::find_if(group.begin(), group.end(),
                                        [&](std::size_t member) { return factsMatch(facts[member], fact); });
        if (match == group.end()) {
            group.push_back(i);
            continue;
        }
        const StoredFact& candidate = facts[*match];
        const auto known = survivors.find(candidate.fact.id);
        const StoredFact& expected = known != survivors.end() ? known->second : candidate;
        auto merged = writer_->write([&](Database& db) -> std::optional<StoredFact> {
            const std::string select = "SELECT * FROM profile_facts WHERE id = ?";
            std::optional<StoredFact> survivorNow, absorbedNow;
            db.forEachRow(select, {expected.fact.id}, [&](const Row& row) { survivorNow = storedFact(row, db); });
            db.forEachRow(select, {fact.fact.id}, [&](const Row& row) { absorbedNow = storedFact(row, db); });
            if (!survivorNow || !absorbedNow || *survivorNow != expected || *absorbedNow != fact) return std::nullopt;
            if (isProtected(absorbedNow->fact)) return std::nullopt;
            const std::string& s = expected.fact.id;
            const std::string& a = fact.fact.id;
            db.execute("INSERT OR IGNORE INTO profile_fact_sources SELECT ?, card_id FROM profile_fact_sources "
                       "WHERE fact_id = ?",
                       {s, a});
            db.execute("UPDATE profile_confirmations SET fact_id = ? WHERE fact_id = ?", {s, a});
            db.execute("UPDATE profile_facts SET use_count = use_count + ?, last_used_at = ?, "
                       "evidence_count = max(evidence_count, ?) WHERE id = ?",
                       {fact.uses, later(expected.lastUsed, fact.lastUsed), fact.fact.evidenceCount, s});
            db.execute("DELETE FROM profile_facts WHERE id = ?", {a});
            db.execute("DELETE FROM profile_snapshots");
            std::optional<StoredFact> reread;
            db.forEachRow(select, {s}, [&](const Row& row) { reread = storedFact(row, db); });
            return reread;
        });
        if (!merged) continue;
        survivors.insert_or_assign(merged->fact.id, std::move(*merged));
        ++report.mergedFacts;
    }
}

void MemoryCleanupService::capFacts(Date now, Report& report) {
    const std::int64_t nowMillis = now.unixMillis();
    while (true) {
        checkpoint();
        const std::int64_t removed = writer_->write([&](Database& db) -> std::int64_t {
            const std::int64_t live = db.fetchInt64(
                "SELECT count(*) FROM profile_facts WHERE (valid_to IS NULL OR valid_to > ?) AND "
                "needs_rederivation = 0 AND (valid_from IS NULL OR valid_from <= ?)",
                {nowMillis, nowMillis});
            const std::int64_t cap = std::max<std::int64_t>(0, policy_.maxProfileFacts);
            const std::int64_t limit = std::min(batchSize(), std::max<std::int64_t>(0, live - cap));
            const auto victims = db.fetchTexts(
                "SELECT id FROM profile_facts WHERE user_edited = 0 AND origin != 'user_stated' AND "
                "(valid_to IS NULL OR valid_to > ?) AND needs_rederivation = 0 AND "
                "(valid_from IS NULL OR valid_from <= ?) "
                "ORDER BY weight ASC, updated_at ASC, use_count ASC, id DESC LIMIT ?",
                {nowMillis, nowMillis, limit});
            for (const auto& id : victims) {
                db.execute("DELETE FROM profile_confirmations WHERE fact_id = ?", {id});
                db.execute("DELETE FROM profile_facts WHERE id = ?", {id});
            }
            if (!victims.empty()) db.execute("DELETE FROM profile_snapshots");
            return static_cast<std::int64_t>(victims.size());
        });
        report.deletedFacts += static_cast<long>(removed);
        if (removed == 0) return;
    }
}

std::int64_t MemoryCleanupService::allocatedBytes(Database& db) {
    const auto file = mainDatabaseFile(db);
    if (!file || file->empty()) return 0;
    return fileSize(*file) + fileSize(*file + "-wal") + fileSize(*file + "-shm");
}

std::int64_t MemoryCleanupService::reclaimDisk() {
    checkpoint();
    return writer_->writeWithoutTransaction([](Database& db) {
        checkCancellation();
        const std::int64_t before = allocatedBytes(db);
        db.checkpoint(Database::CheckpointMode::truncate, "main");
        db.execute("VACUUM");
        checkCancellation();
        db.checkpoint(Database::CheckpointMode::truncate, "main");
        return std::max<std::int64_t>(0, before - allocatedBytes(db));
    });
}

} // namespace vesk::memory
