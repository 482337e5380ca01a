// The memory store's embeddings and vector search. Vectors are stored as
// made; the searches score by cosine similarity computed in single precision.

#include "Memory/Knowledge/VectorCoding.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <cmath>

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
    return writer_->read([&](Database& db) {
        std::string sql =
            "SELECT card_vectors.card_id, card_vectors.embedding FROM card_vectors JOIN cards ON cards.id = "
            "card_vectors.card_id WHERE cards.deleted_at IS NULL AND cards.superseded_by IS NULL AND " +
            currentCardEvidenceSQL(nowMillis());
        StatementArguments arguments;
        if (range) {
            sql += " AND cards.occurred_at BETWEEN ? AND ?";
            arguments.emplace_back(range->lowerBound);
            arguments.emplace_back(range->upperBound);
        }
        if (types && !types->empty()) {
            sql += " AND cards.type IN (" + placeholders(types->size()) + ")";
            for (CardType type : *types) arguments.emplace_back(std::string(toString(type)));
        }
        const std::size_t expectedBytes = embedding.size() * 4;
        VectorTopK top(limit);
        db.forEachRow(sql, arguments, [&](const Row& row) {
            auto id = row.optionalTextAt(0);
            auto blob = blobAt(row, 1);
            if (!id || !blob || blob->size() != expectedBytes) return;
            top.insert(std::move(*id), VectorCoding::cosineSimilarity(embedding, VectorCoding::decode(*blob)));
        });
        std::vector<CardVectorHit> hits;
        for (auto& hit : top.sorted()) hits.push_back(CardVectorHit{std::move(hit.id), hit.similarity});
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
