#pragma once

// The card vectors held in memory for vector search: each stored vector as
// float32 next to its card identifier, grouped by element count, kept in
// step with `card_vectors` by the store's observation of that table.
//
// A search scores every vector of the query's length with a fast dot
// product (a large block in parts on up to four threads), then settles the answer on the best candidates only: it asks the
// caller which of them may be returned (the card filters) and computes each
// accepted candidate's similarity exactly as `VectorCoding::cosineSimilarity`
// does, so the hits, their order, their ties and their similarities equal a
// full scan of the table. The fast score differs from the exact one by far
// less than the headroom the search keeps below the last hit, so no vector
// outside the candidates could have ranked among the hits.

#include "Memory/Knowledge/VectorCoding.h"
#include "Memory/SQLite/Database.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk::memory {

class CardVectorIndex {
public:
    /// Which of the card identifiers may be returned, one answer per
    /// identifier in order; read inside the search's transaction.
    using Acceptance = std::function<std::vector<bool>(Database&, const std::vector<std::string>& cardIDs)>;

    /// Marks the index out of date: the next search reloads what changed.
    /// Safe from any thread; does no I/O.
    void invalidate() noexcept { generation_.fetch_add(1, std::memory_order_acq_rel); }

    /// Catches up with the committed table read through `db` (a read
    /// transaction) once the index has been loaded; before that it does
    /// nothing. Called after every committed write to the table, so that
    /// each write's changes are seen on their own: a vector is recognised by
    /// its row id and card identifier, and only a write that removes the
    /// table's last row and adds the same card's vector again in one
    /// transaction could make an old pair stand for a new vector.
    void follow(Database& db);
    /// Whether the vectors have been loaded (by a first search).
    bool isLoaded() const;

    /// The best `limit` accepted hits for `query`, best first (greater
    /// similarity, then the smaller identifier), among the stored vectors of
    /// exactly the query's length; vectors whose similarity is not finite are
    /// left out. Runs inside the caller's read transaction on `db`, catching
    /// up with it first when the table changed. Nothing when the query's
    /// length is out of the range the fast score handles (a zero, tiny or
    /// huge query): the caller then scans the table itself. `limit` >= 1 and
    /// every element of `query` finite.
    std::optional<std::vector<VectorTopK::Hit>> search(Database& db, std::span<const float> query, int limit,
                                                       const Acceptance& accepts);

    /// Vectors held (for tests and diagnostics).
    std::size_t size() const;

private:
    /// The vectors of one element count, row-major, with what the fast score
    /// needs per vector.
    struct Block {
        std::size_t dimensions = 0;
        std::vector<float> values;
        /// 1 / length for a regular vector; 0 for one scored exactly.
        std::vector<float> inverseLengths;
        std::vector<std::string> cardIDs;
        std::vector<std::int64_t> rowIDs;

        std::size_t count() const { return cardIDs.size(); }
        std::span<const float> vector(std::size_t index) const {
            return {values.data() + index * dimensions, dimensions};
        }
    };
    /// Where a table row is held: its block (0 for a row that is not a usable
    /// vector) and its place there.
    struct Slot {
        std::size_t dimensions;
        std::size_t index;
        std::string cardID;
    };

    void catchUp(Database& db);
    void reloadAll(Database& db);
    void add(std::int64_t rowID, std::string cardID, std::optional<std::span<const std::uint8_t>> blob);
    void remove(std::int64_t rowID);

    std::atomic<std::uint64_t> generation_{1};
    mutable std::shared_mutex mutex_;
    std::uint64_t loadedGeneration_ = 0;
    std::map<std::size_t, Block> blocks_;
    std::unordered_map<std::int64_t, Slot> slots_;
};

} // namespace vesk::memory
