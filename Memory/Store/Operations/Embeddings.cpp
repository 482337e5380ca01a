// The memory store's embeddings and vector search. Vectors are stored as
// made; the searches score by cosine similarity computed in single precision.

#include "Memory/Knowledge/VectorCoding.h"
#include "Memory/Store/Operations/CardFilters.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

void storeVector(DatabaseWriter& writer, const std::string& table, const std::string& idColumn, const std::string& id,
                 const std::vector<float>& embedding) {
    // An empty vector is an empty blob, written as a literal: a bound empty
    // blob would reach SQLite as NULL.
    const std::string base = "INSERT OR REPLACE INTO " + table + " (" + idColumn + ", embedding, dims) VALUES ";
    writer.write([&](Database& db) {
        if (embedding.empty()) {
            db.execute(base + "(?, X'', 0)", {id});
        } else {
            db.execute(base + "(?, ?, ?)",
                       {id, VectorCoding::encode(embedding), static_cast<std::int64_t>(embedding.size())});
        }
    });
}

/// The blob of a stored vector, or nothing for NULL (or a non-blob value).
std::optional<DatabaseValue::Blob> blobAt(const Row& row, int index) {
    DatabaseValue value = row.value(index);
    if (const auto* blob = value.blob()) return *blob;
    return std::nullopt;
}

/// Every stored vector of the query's length scored exactly, through SQL:
/// for queries the in-memory index leaves to the caller (a zero, tiny or
/// huge query, whose similarities are 0 or not finite by the same rules).
std::vector<VectorTopK::Hit> scanCardVectors(Database& db, const std::vector<float>& embedding, int limit,
                                             const std::string& filter, const StatementArguments& arguments) {
    const std::size_t expectedBytes = embedding.size() * 4;
    VectorTopK top(limit);
    db.forEachRow("SELECT card_vectors.card_id, card_vectors.embedding FROM card_vectors JOIN cards ON cards.id = "
                  "card_vectors.card_id WHERE " + filter,
                  arguments, [&](const Row& row) {
                      auto id = row.optionalTextAt(0);
                      auto blob = blobAt(row, 1);
                      if (!id || !blob || blob->size() != expectedBytes) return;
                      top.insert(std::move(*id),
                                 VectorCoding::cosineSimilarity(embedding, VectorCoding::decode(*blob)));
                  });
    return top.sorted();
}

} // namespace

void SQLiteMemoryStore::storeCardEmbedding(const std::string& cardId, const std::vector<float>& embedding) {
    storeVector(*writer_, "card_vectors", "card_id", cardId, embedding);
}

void SQLiteMemoryStore::storeEntityEmbedding(const std::string& entityId, const std::vector<float>& embedding) {
    storeVector(*writer_, "entity_vectors", "entity_id", entityId, embedding);
}

std::vector<CardVectorHit> SQLiteMemoryStore::searchCardsByVector(
    const std::vector<float>& embedding, int limit, const std::optional<ClosedRange>& range,
    const std::optional<std::vector<kit::CardType>>& types) const {
    if (limit < 1 || embedding.empty()) return {};
    if (!std::all_of(embedding.begin(), embedding.end(), [](float x) { return std::isfinite(x); })) return {};
    // The conditions a card must meet, after "WHERE" on `cards`.
    std::string filter = "cards.deleted_at IS NULL AND cards.superseded_by IS NULL AND " +
                         currentCardEvidenceSQL(nowMillis());
    StatementArguments filterArguments;
    appendCardFilters(filter, filterArguments, range, types);
    const auto accepts = [&](Database& db, const std::vector<std::string>& ids) {
        StatementArguments arguments = filterArguments;
        for (const auto& id : ids) arguments.emplace_back(id);
        std::set<std::string> passing;
        db.forEachRow("SELECT cards.id FROM cards WHERE " + filter + " AND cards.id IN (" + placeholders(ids.size()) +
                          ")",
                      arguments, [&](const Row& row) {
                          if (auto id = row.optionalTextAt(0)) passing.insert(std::move(*id));
                      });
        std::vector<bool> answers;
        answers.reserve(ids.size());
        for (const auto& id : ids) answers.push_back(passing.contains(id));
        return answers;
    };
    return writer_->read([&](Database& db) {
        auto found = cardVectors_->search(db, embedding, limit, accepts);
        if (!found) found = scanCardVectors(db, embedding, limit, filter, filterArguments);
        std::vector<CardVectorHit> hits;
        hits.reserve(found->size());
        for (auto& hit : *found) hits.push_back(CardVectorHit{std::move(hit.id), hit.similarity});
        return hits;
    });
}

std::vector<EntityVectorHit> SQLiteMemoryStore::searchEntitiesByVector(const std::vector<float>& embedding,
                                                                       int limit) const {
    auto hits = writer_->read([&](Database& db) {
        std::vector<EntityVectorHit> scored;
        db.forEachRow(
            "SELECT entity_vectors.entity_id, entity_vectors.embedding FROM entity_vectors JOIN entities ON "
            "entities.id = entity_vectors.entity_id WHERE entities.deleted_at IS NULL",
            {}, [&](const Row& row) {
                auto id = row.optionalTextAt(0);
                auto blob = blobAt(row, 1);
                if (!id || !blob) return;
                scored.push_back(
                    EntityVectorHit{std::move(*id), VectorCoding::cosineSimilarity(embedding, VectorCoding::decode(*blob))});
            });
        return scored;
    });
    std::stable_sort(hits.begin(), hits.end(),
                     [](const EntityVectorHit& a, const EntityVectorHit& b) { return a.similarity > b.similarity; });
    hits.resize(std::min(hits.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return hits;
}

} // namespace vesk::memory
