// Questions to the user about profile facts ("is this still true?"), and
// applying the user's answer to the fact. An answer is applied at most once:
// the resolve reads and closes the question in one write transaction, and
// its profile snapshot is taken in that same transaction.

#include "Base/Identifiers/UUIDv7.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/SourceFence.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>

namespace vesk::memory {

using namespace kit;

namespace {

bool storeProfileConfirmation(Database& db, const ProfileConfirmation& confirmation,
                              const std::optional<ProfileFact>& expectedFact,
                              const std::optional<std::vector<Moment>>& fence) {
    ObservedSourceFence::validate(fence, db);
    if (expectedFact) {
        if (confirmation.factId != expectedFact->id) return false;
        auto stored = fetchRecord<ProfileFact>(db, expectedFact->id);
        if (!stored || !(*stored == *expectedFact) || stored->needsRederivation || stored->validTo) return false;
        if (stored->validFrom && *stored->validFrom > confirmation.createdAt) return false;
    }
    const bool asked = db.fetchInt64("SELECT COUNT(*) FROM profile_confirmations WHERE fact_id = ? AND "
                                     "proposed_fact = ? AND resolved_at IS NULL",
                                     {confirmation.factId, confirmation.proposedFact}) > 0;
    if (asked) return false;
    insertRecord(db, confirmation);
    return true;
}

} // namespace

void SQLiteMemoryStore::recordProfileConfirmation(const ProfileConfirmation& confirmation) {
    const auto fence = ObservedSourceFence::moments().get();
    writer_->write([&](Database& db) { storeProfileConfirmation(db, confirmation, std::nullopt, fence); });
}

bool SQLiteMemoryStore::recordProfileConfirmation(const ProfileConfirmation& confirmation,
                                                  const ProfileFact& expectedFact) {
    const auto fence = ObservedSourceFence::moments().get();
    return writer_->write(
        [&](Database& db) { return storeProfileConfirmation(db, confirmation, expectedFact, fence); });
}

std::optional<ProfileConfirmation> SQLiteMemoryStore::pendingProfileConfirmation() const {
    const std::int64_t now = nowMillis();
    return writer_->read([&](Database& db) {
        return db.fetchOne("SELECT profile_confirmations.* FROM profile_confirmations JOIN profile_facts ON "
                           "profile_facts.id = profile_confirmations.fact_id WHERE profile_confirmations.resolved_at "
                           "IS NULL AND profile_facts.needs_rederivation = 0 AND (profile_facts.valid_to IS NULL OR "
                           "profile_facts.valid_to > ?) ORDER BY profile_confirmations.created_at ASC LIMIT 1",
                           {now}, decodeRecord<ProfileConfirmation>);
    });
}

void SQLiteMemoryStore::resolveProfileConfirmation(const std::string& id, ProfileConfirmation::Resolution resolution,
                                                   std::int64_t at) {
    writer_->write([&](Database& db) {
        auto question = fetchRecord<ProfileConfirmation>(db, id);
        auto fact = question && !question->resolvedAt ? fetchRecord<ProfileFact>(db, question->factId) : std::nullopt;
        if (fact) {
            switch (resolution) {
            case ProfileConfirmation::Resolution::stillTrue: {
                ProfileFact kept = *fact;
                kept.updatedAt = at;
                kept.lastConfirmedAt = at;
                kept.evidenceCount += 1;
                kept.userEdited = true;
                kept.origin = ProfileFactOrigin::userStated;
                kept.needsRederivation = false;
                updateRecord(db, kept);
                break;
            }
            case ProfileConfirmation::Resolution::noLonger: {
                db.execute("UPDATE profile_facts SET valid_to = ?, updated_at = ? WHERE id = ?", {at, at, fact->id});
                invalidateProfileDerivations({fact->id}, db);
                ProfileFact stated;
                stated.id = UUIDv7::generate(clock_->now());
                stated.category = fact->category;
                stated.fact = question->proposedFact;
                stated.weight = std::max(fact->weight, ProfileConfirmation::kMinimumReplacementWeight);
                stated.validFrom = at;
                stated.updatedAt = at;
                stated.userEdited = true;
                stated.lastConfirmedAt = at;
                stated.evidenceCount = 1;
                stated.origin = ProfileFactOrigin::userStated;
                insertRecord(db, stated);
                break;
            }
            case ProfileConfirmation::Resolution::dismissed:
                break;
            }
            db.execute("UPDATE profile_confirmations SET resolved_at = ?, resolution = ? WHERE id = ?",
                       {at, std::string(toString(resolution)), id});
        }
        snapshotProfileIfChanged(at, db);
    });
}

} // namespace vesk::memory
