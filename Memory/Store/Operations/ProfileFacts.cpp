// The memory store's profile facts. A fact that stops holding is ended, not
// rewritten, so the history stays in the table; the profile at a time is the
// set of facts active then. Every change also appends a profile snapshot
// when the rendered profile changed, in the same transaction, so a caller
// never sees an error for a change that was committed.

#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Memory/Knowledge/ProfileRenderer.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/SourceFence.h"
#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::int64_t kSnapshotBudgetTokens = 2000;

/// Whether the two cards were drawn from the same observation: a shared
/// moment, or moments with the same non-empty text in the same app and
/// window.
bool cardsOverlap(Database& db, const std::string& newCard, const std::string& earlierCard) {
    return db.fetchInt64(
               "SELECT EXISTS (SELECT 1 FROM card_moments a JOIN card_moments b ON a.moment_id = b.moment_id "
               "WHERE a.card_id = ? AND b.card_id = ?) OR EXISTS (SELECT 1 FROM card_moments a "
               "JOIN moments ma ON ma.id = a.moment_id JOIN card_moments b ON b.card_id = ? "
               "JOIN moments mb ON mb.id = b.moment_id WHERE a.card_id = ? AND ma.text IS NOT NULL AND ma.text != '' "
               "AND ma.text = mb.text AND ma.app_bundle_id IS mb.app_bundle_id AND ma.window_title IS mb.window_title)",
               {earlierCard, newCard, newCard, earlierCard}) != 0;
}

/// A card that may back a confirmation or a replacement: stored, live, not
/// superseded and not marked by an identity correction.
bool isUsableCard(Database& db, const std::string& id) {
    auto card = fetchRecord<Card>(db, id);
    return card && !card->deletedAt && !card->supersededBy && !SQLiteMemoryStore::isIdentityInvalidated(*card);
}

void endFact(Database& db, const std::string& id, std::int64_t at) {
    db.execute("UPDATE profile_facts SET valid_to = ?, updated_at = ? WHERE id = ?", {at, at, id});
}

} // namespace

std::vector<ProfileFact> SQLiteMemoryStore::activeProfileFacts(Database& db, std::int64_t at) {
    return fetchRecords<ProfileFact>(db,
                                     "WHERE needs_rederivation = 0 AND (valid_from IS NULL OR valid_from <= ?) AND "
                                     "(valid_to IS NULL OR valid_to > ?) ORDER BY weight DESC",
                                     {at, at});
}

void SQLiteMemoryStore::snapshotProfileIfChanged(std::int64_t at, Database& db) const {
    const std::string text = ProfileRenderer::render(activeProfileFacts(db, at), at, kSnapshotBudgetTokens, "", {}).text;
    auto latest = db.fetchOne("SELECT rendered FROM profile_snapshots ORDER BY created_at DESC, rowid DESC LIMIT 1",
                              {}, [](const Row& row) { return row.text("rendered"); });
    if (latest && *latest == text) return;
    db.execute("INSERT INTO profile_snapshots (id, created_at, rendered) VALUES (?, ?, ?)",
               {UUIDv7::generate(clock_->now()), at, text});
}

std::vector<ProfileFact> SQLiteMemoryStore::activeProfileFacts(std::int64_t at) const {
    return writer_->read([&](Database& db) { return activeProfileFacts(db, at); });
}

void SQLiteMemoryStore::upsertProfileFact(const ProfileFact& fact) {
    const auto fence = ObservedSourceFence::moments().get();
    const std::int64_t snapshotAt = fact.updatedAt.value_or(nowMillis());
    const std::int64_t now = nowMillis();
    writer_->write([&](Database& db) {
        ObservedSourceFence::validate(fence, db);
        if (fence) {
            // Under a fence the fact must rest on a card that is current now.
            if (!fact.sourceCard) throw CancellationError();
            const bool current =
                db.fetchInt64("SELECT EXISTS (SELECT 1 FROM cards WHERE id = ? AND deleted_at IS NULL AND "
                              "superseded_by IS NULL AND " +
                                  currentCardEvidenceSQL(now) + ")",
                              {*fact.sourceCard}) != 0;
            if (!current) throw CancellationError();
        }
        saveRecord(db, fact);
        snapshotProfileIfChanged(snapshotAt, db);
    });
}

bool SQLiteMemoryStore::confirmProfileFact(const ProfileFact& fact, const std::string& sourceCardId,
                                           std::int64_t at) {
    const auto fence = ObservedSourceFence::moments().get();
    return writer_->write([&](Database& db) {
        ObservedSourceFence::validate(fence, db);
        auto stored = fetchRecord<ProfileFact>(db, fact.id);
        if (!stored || !(*stored == fact) || stored->needsRederivation || stored->validTo) return false;
        if (stored->validFrom && at < *stored->validFrom) return false;
        if (stored->sourceCard && *stored->sourceCard == sourceCardId) return false;
        auto card = fetchRecord<Card>(db, sourceCardId);
        if (!isUsableCard(db, sourceCardId)) return false;
        if (stored->sourceCard) {
            auto earlier = fetchRecord<Card>(db, *stored->sourceCard);
            if (earlier && earlier->title == card->title && earlier->body == card->body) return false;
            if (cardsOverlap(db, sourceCardId, *stored->sourceCard)) return false;
        }
        ProfileFact confirmed = *stored;
        confirmed.updatedAt = at;
        confirmed.lastConfirmedAt = at;
        confirmed.evidenceCount += 1;
        updateRecord(db, confirmed);
        snapshotProfileIfChanged(at, db);
        return true;
    });
}

bool SQLiteMemoryStore::reviseObservedProfileFact(const ProfileFact& fact, const ProfileFact& replacement,
                                                  std::int64_t at) {
    const auto fence = ObservedSourceFence::moments().get();
    return writer_->write([&](Database& db) {
        ObservedSourceFence::validate(fence, db);
        auto stored = fetchRecord<ProfileFact>(db, fact.id);
        if (!stored || stored->userEdited || stored->origin == ProfileFactOrigin::userStated || stored->validTo) {
            return false;
        }
        if (stored->validFrom && at < *stored->validFrom) return false;
        if (!replacement.sourceCard || !isUsableCard(db, *replacement.sourceCard)) return false;

        // A fact flagged only because its card was superseded by the card the
        // replacement rests on is what this revision is for.
        ProfileFact compared = *stored;
        if (compared.needsRederivation && !fact.needsRederivation && compared.sourceCard) {
            auto card = fetchRecord<Card>(db, *compared.sourceCard);
            if (card && card->supersededBy == replacement.sourceCard) compared.needsRederivation = false;
        }
        if (!(compared == fact) || compared.needsRederivation) return false;

        endFact(db, stored->id, at);
        invalidateProfileDerivations({stored->id}, db);
        insertRecord(db, replacement);
        snapshotProfileIfChanged(at, db);
        return true;
    });
}

void SQLiteMemoryStore::applyProfileFact(const ProfileFact& fact, const std::vector<std::string>& retiringIDs,
                                         std::int64_t at) {
    writer_->write([&](Database& db) {
        if (!retiringIDs.empty()) {
            for (const auto& id : retiringIDs) endFact(db, id, at);
            invalidateProfileDerivations(retiringIDs, db);
        }
        saveRecord(db, fact);
        snapshotProfileIfChanged(at, db);
    });
}

std::string SQLiteMemoryStore::renderProfile(std::int64_t at, int budgetTokens) const {
    auto facts = activeProfileFacts(at);
    return ProfileRenderer::render(facts, at, budgetTokens, "", {}).text;
}

ProfileRenderer::Result SQLiteMemoryStore::renderProfile(std::int64_t at, int budgetTokens, const std::string& query,
                                                         const std::vector<ProfileCategory>& prioritizedCategories) const {
    auto facts = activeProfileFacts(at);
    return ProfileRenderer::render(facts, at, budgetTokens, query, prioritizedCategories);
}

void SQLiteMemoryStore::retireProfileFact(const std::string& id, std::int64_t at) {
    writer_->write([&](Database& db) {
        auto stored = fetchRecord<ProfileFact>(db, id);
        if (stored && !stored->validTo) {
            endFact(db, id, at);
            invalidateProfileDerivations({id}, db);
            db.execute("UPDATE profile_confirmations SET resolved_at = ?, resolution = 'no_longer' "
                       "WHERE fact_id = ? AND resolved_at IS NULL",
                       {at, id});
        }
        snapshotProfileIfChanged(at, db);
    });
}

std::vector<Card> SQLiteMemoryStore::evidenceCards(const std::string& profileFactId) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<Card>(db,
                                  "WHERE deleted_at IS NULL AND (id IN (SELECT card_id FROM profile_fact_sources "
                                  "WHERE fact_id = ?) OR id IN (SELECT source_card FROM profile_facts WHERE id = ?))",
                                  {profileFactId, profileFactId});
    });
}

} // namespace vesk::memory
