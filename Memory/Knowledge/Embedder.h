#pragma once

// Text embeddings: fixed-length single-precision vectors computed from text.
// The composition root picks the sentence embedder when the system offers a
// sentence embedding for the language, else the hashing embedder; both give
// 256 elements there.

#include "Base/Core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::memory {

/// The cases of EmbeddingUnavailable.
enum class EmbeddingUnavailableCase {
    /// The system has no sentence embedding for the language.
    modelUnavailable,
    /// The sentence embedding returned no vector for the text.
    unsupportedInput,
    /// The vector is empty or not finite, or `dimensions` is below 1.
    invalidVector,
};

inline constexpr std::pair<EmbeddingUnavailableCase, std::string_view> kEmbeddingUnavailableCaseRaw[] = {
    {EmbeddingUnavailableCase::modelUnavailable, "modelUnavailable"},
    {EmbeddingUnavailableCase::unsupportedInput, "unsupportedInput"},
    {EmbeddingUnavailableCase::invalidVector, "invalidVector"},
};

constexpr std::string_view toString(EmbeddingUnavailableCase errorCase) {
    return rawCode(kEmbeddingUnavailableCaseRaw, errorCase);
}

/// Why an embedder gave no vector.
class EmbeddingUnavailable : public vesk::CaseError<EmbeddingUnavailableCase> {
public:
    explicit EmbeddingUnavailable(Case errorCase);
    bool operator==(const EmbeddingUnavailable& other) const { return errorCase() == other.errorCase(); }
};

/// Computes a vector of `dimensions()` elements from a text.
class Embedder {
public:
    virtual ~Embedder() = default;
    virtual int dimensions() const = 0;
    /// The vector of one text; throws on failure (no partial vector).
    virtual std::vector<float> embed(const std::string& text) const = 0;
    /// The texts one after another, in order; the first failure ends the call.
    std::vector<std::vector<float>> embed(const std::vector<std::string>& texts) const;
};

/// A self-contained embedder that hashes words and neighbouring word pairs
/// into signed buckets, then normalises. Never fails for a positive
/// dimension count.
class HashingEmbedder final : public Embedder {
public:
    explicit HashingEmbedder(int dimensions) : dimensions_(dimensions) {}
    int dimensions() const override { return dimensions_; }
    std::vector<float> embed(const std::string& text) const override { return embedSync(text); }
    using Embedder::embed;

    /// Tokens: the lower-cased letter, mark and number runs; features: the
    /// tokens, then "a_b" for each neighbouring pair. Each feature adds its
    /// sign to its bucket. No tokens give the zero vector, unnormalised.
    std::vector<float> embedSync(std::string_view text) const;
    /// 64-bit FNV-1a of the UTF-8 bytes.
    static std::uint64_t fnv1a(std::string_view text);

private:
    int dimensions_;
};

/// The system's sentence embedding of one language: the vector of a text,
/// or nothing when it gives none.
using SentenceEmbedding = std::function<std::optional<std::vector<double>>(std::string_view text)>;
/// The sentence embedding for a language, or nothing when the system has
/// none. This platform offers none, so `noSentenceEmbeddings` is the
/// production provider and the sentence embedder reports the model as
/// unavailable.
using SentenceEmbeddingProvider = std::function<std::optional<SentenceEmbedding>(std::string_view language)>;

/// The provider of a system without sentence embeddings.
std::optional<SentenceEmbedding> noSentenceEmbeddings(std::string_view language);

/// An embedder over the system's sentence embedding: at most 2000
/// characters go to the model; its vector is cut or zero-padded to
/// `dimensions()` and normalised.
class SentenceEmbedder final : public Embedder {
public:
    SentenceEmbedder(int dimensions, std::string language,
                     SentenceEmbeddingProvider provider = noSentenceEmbeddings)
        : dimensions_(dimensions), language_(std::move(language)), provider_(std::move(provider)) {}

    /// Whether the provider has a sentence embedding for the language.
    static bool isAvailable(std::string_view language, const SentenceEmbeddingProvider& provider = noSentenceEmbeddings);

    int dimensions() const override { return dimensions_; }
    const std::string& language() const { return language_; }
    /// Throws CancellationError when the task is cancelled, else
    /// EmbeddingUnavailable as documented on its cases.
    std::vector<float> embed(const std::string& text) const override;
    using Embedder::embed;

private:
    int dimensions_;
    std::string language_;
    SentenceEmbeddingProvider provider_;
};

} // namespace vesk::memory
