#pragma once

// The stored form of an embedding vector and the vector arithmetic every
// vector comparison uses. Pure functions; sums run in single precision in
// index order so results match across platforms bit for bit.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vesk::memory {

struct VectorCoding {
    VectorCoding() = delete;

    /// Each element as 4 bytes of little-endian IEEE single precision, in
    /// order; no header. n elements give 4n bytes.
    static std::vector<std::uint8_t> encode(const std::vector<float>& vector);
    /// floor(length / 4) elements; trailing bytes are ignored. Never fails.
    static std::vector<float> decode(const std::vector<std::uint8_t>& bytes);
    /// The vector divided by its length; an empty or zero vector (or one
    /// whose sum of squares is not a number) comes back unchanged.
    static std::vector<float> l2Normalized(const std::vector<float>& vector);
    /// dot / (|a| |b|) computed in single precision and widened; 0 when
    /// either is empty, the lengths differ or either has no length.
    static double cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b);
    /// The same over views, with the same result bit for bit.
    static double cosineSimilarityOfViews(std::span<const float> a, std::span<const float> b);
};

/// The best hits of one vector search, kept in a bounded min-heap whose
/// first element is the worst kept hit. Better: greater similarity, then the
/// smaller identifier.
struct VectorTopK {
    struct Hit {
        std::string id;
        double similarity = 0;
        bool operator==(const Hit&) const = default;
    };

    int limit = 0;
    std::vector<Hit> heap;

    explicit VectorTopK(int limit) : limit(limit) {}

    /// Offers one hit: ignored for a limit of 0 or less or a similarity that
    /// is not finite; kept while there is room, else only when better than
    /// the worst kept hit. Identifiers are not deduplicated.
    void insert(std::string id, double similarity);
    /// The kept hits, best first.
    std::vector<Hit> sorted() const;

    /// Whether `x` ranks above `y`.
    static bool isBetter(const Hit& x, const Hit& y);
};

} // namespace vesk::memory
