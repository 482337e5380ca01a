#include "Memory/Knowledge/Embedder.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Memory/Knowledge/TextFragments.h"
#include "Memory/Knowledge/VectorCoding.h"

#include <algorithm>
#include <cmath>

namespace vesk::memory {

namespace {

constexpr std::size_t kSentenceCharacterLimit = 2000;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uint64_t kSignBit = 0x800000000000ULL;

} // namespace

EmbeddingUnavailable::EmbeddingUnavailable(Case errorCase)
    : CaseError(errorCase, "No embedding is available: " + std::string(toString(errorCase)) + ".") {}

std::vector<std::vector<float>> Embedder::embed(const std::vector<std::string>& texts) const {
    std::vector<std::vector<float>> vectors;
    vectors.reserve(texts.size());
    for (const auto& text : texts) vectors.push_back(embed(text));
    return vectors;
}

std::uint64_t HashingEmbedder::fnv1a(std::string_view text) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash;
}

std::vector<float> HashingEmbedder::embedSync(std::string_view text) const {
    std::vector<float> vector(static_cast<std::size_t>(std::max(dimensions_, 0)), 0.0f);
    if (vector.empty()) return vector;
    const std::vector<std::string> tokens = alphanumericRuns(text::lowercased(text));
    if (tokens.empty()) return vector;
    std::vector<std::string> features = tokens;
    for (std::size_t i = 1; i < tokens.size(); ++i) features.push_back(tokens[i - 1] + "_" + tokens[i]);
    for (const auto& feature : features) {
        const std::uint64_t hash = fnv1a(feature);
        const std::size_t bucket = hash % static_cast<std::uint64_t>(vector.size());
        vector[bucket] += (hash & kSignBit) ? -1.0f : 1.0f;
    }
    return VectorCoding::l2Normalized(vector);
}

std::optional<SentenceEmbedding> noSentenceEmbeddings(std::string_view) { return std::nullopt; }

bool SentenceEmbedder::isAvailable(std::string_view language, const SentenceEmbeddingProvider& provider) {
    return provider(language).has_value();
}

std::vector<float> SentenceEmbedder::embed(const std::string& text) const {
    checkCancellation();
    auto embedding = provider_(language_);
    if (!embedding) throw EmbeddingUnavailable(EmbeddingUnavailable::Case::modelUnavailable);
    auto raw = (*embedding)(text::prefix(text, kSentenceCharacterLimit));
    if (!raw) throw EmbeddingUnavailable(EmbeddingUnavailable::Case::unsupportedInput);
    if (dimensions_ < 1 || raw->empty() ||
        std::any_of(raw->begin(), raw->end(), [](double x) { return !std::isfinite(x); })) {
        throw EmbeddingUnavailable(EmbeddingUnavailable::Case::invalidVector);
    }
    std::vector<float> vector(static_cast<std::size_t>(dimensions_), 0.0f);
    for (std::size_t i = 0; i < vector.size() && i < raw->size(); ++i) vector[i] = static_cast<float>((*raw)[i]);
    return VectorCoding::l2Normalized(vector);
}

} // namespace vesk::memory
