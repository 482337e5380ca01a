#include "Memory/Knowledge/VectorCoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vesk::memory {

namespace {

std::uint32_t toLittleEndian(std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) return value;
    return ((value & 0xffu) << 24) | ((value & 0xff00u) << 8) | ((value >> 8) & 0xff00u) | (value >> 24);
}

} // namespace

std::vector<std::uint8_t> VectorCoding::encode(const std::vector<float>& vector) {
    std::vector<std::uint8_t> bytes(vector.size() * 4);
    for (std::size_t i = 0; i < vector.size(); ++i) {
        const std::uint32_t bits = toLittleEndian(std::bit_cast<std::uint32_t>(vector[i]));
        std::memcpy(bytes.data() + i * 4, &bits, 4);
    }
    return bytes;
}

std::vector<float> VectorCoding::decode(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> vector(bytes.size() / 4);
    for (std::size_t i = 0; i < vector.size(); ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, bytes.data() + i * 4, 4);
        vector[i] = std::bit_cast<float>(toLittleEndian(bits));
    }
    return vector;
}

std::vector<float> VectorCoding::l2Normalized(const std::vector<float>& vector) {
    if (vector.empty()) return vector;
    float sum = 0;
    for (float x : vector) sum += x * x;
    if (!(sum > 0)) return vector;
    const float length = std::sqrt(sum);
    std::vector<float> out(vector.size());
    for (std::size_t i = 0; i < vector.size(); ++i) out[i] = vector[i] / length;
    return out;
}

double VectorCoding::cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b) {
    return cosineSimilarityOfViews(a, b);
}

double VectorCoding::cosineSimilarityOfViews(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || a.size() != b.size()) return 0;
    float dot = 0;
    float squaresA = 0;
    float squaresB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        squaresA += a[i] * a[i];
        squaresB += b[i] * b[i];
    }
    if (!(squaresA > 0) || !(squaresB > 0)) return 0;
    const float similarity = dot / (std::sqrt(squaresA) * std::sqrt(squaresB));
    return static_cast<double>(similarity);
}

bool VectorTopK::isBetter(const Hit& x, const Hit& y) {
    if (x.similarity != y.similarity) return x.similarity > y.similarity;
    return x.id < y.id;
}

void VectorTopK::insert(std::string id, double similarity) {
    if (limit <= 0 || !std::isfinite(similarity)) return;
    Hit hit{std::move(id), similarity};
    if (heap.size() < static_cast<std::size_t>(limit)) {
        heap.push_back(std::move(hit));
        std::size_t index = heap.size() - 1;
        while (index > 0) {
            const std::size_t parent = (index - 1) / 2;
            if (!isBetter(heap[parent], heap[index])) break;  // parent is not better: heap holds
            std::swap(heap[parent], heap[index]);
            index = parent;
        }
        return;
    }
    if (!isBetter(hit, heap.front())) return;
    heap.front() = std::move(hit);
    std::size_t index = 0;
    for (;;) {
        const std::size_t left = 2 * index + 1;
        const std::size_t right = left + 1;
        if (left >= heap.size()) break;
        std::size_t worse = left;
        if (right < heap.size() && isBetter(heap[left], heap[right])) worse = right;
        if (!isBetter(heap[index], heap[worse])) break;
        std::swap(heap[index], heap[worse]);
        index = worse;
    }
}

std::vector<VectorTopK::Hit> VectorTopK::sorted() const {
    std::vector<Hit> out = heap;
    std::sort(out.begin(), out.end(), isBetter);
    return out;
}

} // namespace vesk::memory
