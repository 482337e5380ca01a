#include "Memory/Store/CardVectorIndex.h"

#include "Base/Concurrency/Task.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace vesk::memory {

namespace {

/// Vectors whose sum of squares lies outside this range (zero, tiny, huge
/// or not finite) are scored exactly every time: the fast score's error
/// bound holds only inside it.
constexpr float kSmallestSquares = 1e-30f;
constexpr float kLargestSquares = 1e30f;

/// Sum of squares in single precision, in index order (as the exact
/// similarity computes it).
float squares(std::span<const float> v) {
    float sum = 0;
    for (float x : v) sum += x * x;
    return sum;
}

bool isRegular(std::span<const float> v, float sumOfSquares) {
    return sumOfSquares >= kSmallestSquares && sumOfSquares <= kLargestSquares &&
           std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// The fast dot product: sixteen partial sums, which the compiler keeps in
// vector registers. Summation order differs from the exact similarity's;
// the search's headroom covers the difference.
#define VESK_DOT_BODY                                                                                        \
    float partial[16] = {};                                                                                  \
    std::size_t i = 0;                                                                                       \
    for (; i + 16 <= n; i += 16) {                                                                           \
        for (std::size_t k = 0; k < 16; ++k) partial[k] += a[i + k] * b[i + k];                             \
    }                                                                                                        \
    float sum = 0;                                                                                           \
    for (; i < n; ++i) sum += a[i] * b[i];                                                                   \
    for (float p : partial) sum += p;                                                                        \
    return sum;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2,fma"))) float dotWide(const float* a, const float* b, std::size_t n) { VESK_DOT_BODY }
#endif
float dotPlain(const float* a, const float* b, std::size_t n) { VESK_DOT_BODY }
#undef VESK_DOT_BODY

using DotFunction = float (*)(const float*, const float*, std::size_t);

DotFunction chooseDot() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return dotWide;
#endif
    return dotPlain;
}

const DotFunction kDot = chooseDot();

/// A block of at least this many values per part is scored on several
/// threads, at most this many.
constexpr std::size_t kValuesPerScoringPart = std::size_t(1) << 20;
constexpr std::size_t kScoringParts = 4;

/// A text column as text; nothing for NULL or any other type (such a card
/// identifier never matches a card).
std::optional<std::string> textAt(const Row& row, int index) {
    const DatabaseValue value = row.value(index);
    if (const auto* text = value.text()) return *text;
    return std::nullopt;
}

/// How far the fast score may stray from the exact similarity, with ample
/// room: both round a sum of `dimensions` products (and the lengths) in
/// single precision, each within about dimensions * FLT_EPSILON / 2 of the
/// true cosine inside the regular range.
double headroom(std::size_t dimensions) { return 8.0 * static_cast<double>(dimensions) * FLT_EPSILON + 1e-6; }

} // namespace

std::size_t CardVectorIndex::size() const {
    std::shared_lock lock(mutex_);
    std::size_t total = 0;
    for (const auto& [dimensions, block] : blocks_) total += block.count();
    return total;
}

void CardVectorIndex::add(std::int64_t rowID, std::string cardID, std::optional<std::span<const std::uint8_t>> blob) {
    // Only blobs of whole elements can ever match a query's byte length.
    if (!blob || blob->empty() || blob->size() % 4 != 0) {
        slots_[rowID] = Slot{0, 0, std::move(cardID)};
        return;
    }
    const std::size_t dimensions = blob->size() / 4;
    Block& block = blocks_[dimensions];
    block.dimensions = dimensions;
    const std::size_t index = block.count();
    const std::size_t start = block.values.size();
    block.values.resize(start + dimensions);
    for (std::size_t i = 0; i < dimensions; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, blob->data() + i * 4, 4);
        if constexpr (std::endian::native == std::endian::big) {
            bits = ((bits & 0xffu) << 24) | ((bits & 0xff00u) << 8) | ((bits >> 8) & 0xff00u) | (bits >> 24);
        }
        block.values[start + i] = std::bit_cast<float>(bits);
    }
    const auto vector = block.vector(index);
    const float sum = squares(vector);
    block.inverseLengths.push_back(isRegular(vector, sum) ? static_cast<float>(1.0 / std::sqrt(double(sum))) : 0.0f);
    block.cardIDs.push_back(cardID);
    block.rowIDs.push_back(rowID);
    slots_[rowID] = Slot{dimensions, index, std::move(cardID)};
}

void CardVectorIndex::remove(std::int64_t rowID) {
    const auto found = slots_.find(rowID);
    if (found == slots_.end()) return;
    const Slot slot = found->second;
    slots_.erase(found);
    if (slot.dimensions == 0) return;
    Block& block = blocks_.at(slot.dimensions);
    const std::size_t last = block.count() - 1;
    if (slot.index != last) {
        // The last vector moves into the freed place.
        std::copy_n(block.values.begin() + static_cast<std::ptrdiff_t>(last * block.dimensions), block.dimensions,
                    block.values.begin() + static_cast<std::ptrdiff_t>(slot.index * block.dimensions));
        block.inverseLengths[slot.index] = block.inverseLengths[last];
        block.cardIDs[slot.index] = std::move(block.cardIDs[last]);
        block.rowIDs[slot.index] = block.rowIDs[last];
        slots_.at(block.rowIDs[slot.index]).index = slot.index;
    }
    block.values.resize(last * block.dimensions);
    block.inverseLengths.pop_back();
    block.cardIDs.pop_back();
    block.rowIDs.pop_back();
    if (block.count() == 0) blocks_.erase(slot.dimensions);
}

void CardVectorIndex::reloadAll(Database& db) {
    blocks_.clear();
    slots_.clear();
    db.forEachRow("SELECT rowid, card_id, embedding FROM card_vectors", {}, [&](const Row& row) {
        const auto rowID = row.optionalInt64At(0);
        auto cardID = textAt(row, 1);
        if (!rowID || !cardID) return;
        add(*rowID, std::move(*cardID), row.blobViewAt(2));
    });
}

void CardVectorIndex::catchUp(Database& db) {
    if (loadedGeneration_ == 0) {
        reloadAll(db);
        return;
    }
    // Which rows the table holds now, by row id and card identifier (read
    // from the identifier's index, without the vectors). A vector written
    // again gets a new row, so an unchanged pair is an unchanged vector.
    std::unordered_map<std::int64_t, std::string> current;
    current.reserve(slots_.size() + 16);
    db.forEachRow("SELECT rowid, card_id FROM card_vectors", {}, [&](const Row& row) {
        const auto rowID = row.optionalInt64At(0);
        auto cardID = textAt(row, 1);
        if (rowID && cardID) current.emplace(*rowID, std::move(*cardID));
    });
    std::vector<std::int64_t> gone;
    for (const auto& [rowID, slot] : slots_) {
        const auto now = current.find(rowID);
        if (now == current.end() || now->second != slot.cardID) gone.push_back(rowID);
    }
    for (std::int64_t rowID : gone) remove(rowID);
    std::vector<std::int64_t> added;
    for (const auto& [rowID, cardID] : current) {
        if (!slots_.contains(rowID)) added.push_back(rowID);
    }
    if (added.size() > 256 && added.size() > current.size() / 4) {
        reloadAll(db);
        return;
    }
    for (std::int64_t rowID : added) {
        db.forEachRow("SELECT card_id, embedding FROM card_vectors WHERE rowid = ?", {rowID}, [&](const Row& row) {
            auto cardID = textAt(row, 0);
            if (cardID) add(rowID, std::move(*cardID), row.blobViewAt(1));
        });
    }
}

bool CardVectorIndex::isLoaded() const {
    std::shared_lock lock(mutex_);
    return loadedGeneration_ != 0;
}

void CardVectorIndex::follow(Database& db) {
    std::unique_lock lock(mutex_);
    if (loadedGeneration_ == 0) return;
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    if (generation == loadedGeneration_) return;
    catchUp(db);
    loadedGeneration_ = generation;
}

std::optional<std::vector<VectorTopK::Hit>> CardVectorIndex::search(Database& db, std::span<const float> query,
                                                                    int limit, const Acceptance& accepts) {
    const float querySquares = squares(query);
    if (!isRegular(query, querySquares)) return std::nullopt;
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t generation = generation_.load(std::memory_order_acquire);
        if (generation != loadedGeneration_) {
            catchUp(db);
            loadedGeneration_ = generation;
        }
    }
    std::shared_lock lock(mutex_);
    const auto found = blocks_.find(query.size());
    if (found == blocks_.end()) return std::vector<VectorTopK::Hit>{};
    const Block& block = found->second;
    const std::size_t dimensions = block.dimensions;

    // Fast scores; vectors outside the regular range get their exact score,
    // and those without a finite one (NaN here) are never hits. A large
    // block is scored in parts on a few threads: the scan is bound by
    // memory bandwidth, which one core does not exhaust.
    const float inverseQueryLength = static_cast<float>(1.0 / std::sqrt(double(querySquares)));
    const std::size_t count = block.count();
    std::vector<float> scores(count);
    const auto scoreRows = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (block.inverseLengths[i] != 0) {
                scores[i] = kDot(block.values.data() + i * dimensions, query.data(), dimensions) *
                            block.inverseLengths[i] * inverseQueryLength;
            } else {
                const double exact = VectorCoding::cosineSimilarityOfViews(query, block.vector(i));
                scores[i] = std::isfinite(exact) ? static_cast<float>(exact) : std::numeric_limits<float>::quiet_NaN();
            }
        }
    };
    const std::size_t parts = std::clamp<std::size_t>(count * dimensions / kValuesPerScoringPart, 1, kScoringParts);
    if (parts == 1) {
        scoreRows(0, count);
    } else {
        TaskGroup group;
        const std::size_t step = (count + parts - 1) / parts;
        for (std::size_t part = 1; part < parts; ++part) {
            group.spawn([&, part] { scoreRows(std::min(count, part * step), std::min(count, (part + 1) * step)); });
        }
        scoreRows(0, step);
        group.waitAll();
    }
    std::vector<std::uint32_t> order;
    order.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isnan(scores[i])) order.push_back(static_cast<std::uint32_t>(i));
    }

    // Candidates best first, a chunk at a time, until the best one left
    // cannot reach the last hit even with the headroom on both sides.
    const double room = 2 * headroom(dimensions);
    const auto better = [&](std::uint32_t x, std::uint32_t y) { return scores[x] > scores[y]; };
    std::vector<std::uint32_t> accepted;
    std::vector<float> acceptedScores;  // min-heap of the best `limit` accepted fast scores
    std::size_t done = 0;
    std::size_t chunk = std::max<std::size_t>(static_cast<std::size_t>(limit) * 2, 32);
    while (done < order.size()) {
        const std::size_t end = std::min(order.size(), done + chunk);
        const auto first = order.begin() + static_cast<std::ptrdiff_t>(done);
        const auto last = order.begin() + static_cast<std::ptrdiff_t>(end);
        if (end < order.size()) std::nth_element(first, last, order.end(), better);
        std::sort(first, last, better);
        std::vector<std::string> ids;
        ids.reserve(end - done);
        for (auto it = first; it != last; ++it) ids.push_back(block.cardIDs[*it]);
        const std::vector<bool> answers = accepts(db, ids);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (k >= answers.size() || !answers[k]) continue;
            const std::uint32_t index = *(first + static_cast<std::ptrdiff_t>(k));
            accepted.push_back(index);
            acceptedScores.push_back(scores[index]);
            std::push_heap(acceptedScores.begin(), acceptedScores.end(), std::greater<>());
            if (acceptedScores.size() > static_cast<std::size_t>(limit)) {
                std::pop_heap(acceptedScores.begin(), acceptedScores.end(), std::greater<>());
                acceptedScores.pop_back();
            }
        }
        done = end;
        if (done == order.size()) break;
        if (acceptedScores.size() == static_cast<std::size_t>(limit) &&
            double(scores[order[done]]) < double(acceptedScores.front()) - room) {
            break;
        }
        chunk *= 2;
    }

    VectorTopK top(limit);
    for (std::uint32_t index : accepted) {
        top.insert(block.cardIDs[index], VectorCoding::cosineSimilarityOfViews(query, block.vector(index)));
    }
    return top.sorted();
}

} // namespace vesk::memory
