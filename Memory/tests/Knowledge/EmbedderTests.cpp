// The hashing and sentence embedders.

#include "Memory/Knowledge/Embedder.h"
#include "Memory/Knowledge/VectorCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace vesk::memory {
namespace {

float length(const std::vector<float>& v) {
    return std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0f));
}

TEST(HashingEmbedderTest, Fnv1aOfKnownTexts) {
    EXPECT_EQ(HashingEmbedder::fnv1a(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(HashingEmbedder::fnv1a("a"), 0xaf63dc4c8601ec8cULL);
}

TEST(HashingEmbedderTest, EmptyOrPunctuationGivesZeros) {
    const HashingEmbedder embedder(256);
    for (const std::string text : {"", "?!, ..."}) {
        EXPECT_EQ(embedder.embedSync(text), std::vector<float>(256, 0.0f));
    }
}

TEST(HashingEmbedderTest, OneWordIsOneSignedBucket) {
    const HashingEmbedder embedder(256);
    const auto v = embedder.embedSync("Oslo");
    const std::uint64_t hash = HashingEmbedder::fnv1a("oslo");
    std::vector<float> expected(256, 0.0f);
    expected[hash % 256] = (hash & 0x800000000000ULL) ? -1.0f : 1.0f;
    EXPECT_EQ(v, expected);
}

TEST(HashingEmbedderTest, RepeatedWordsAddUpAndResultHasUnitLength) {
    const HashingEmbedder embedder(256);
    const auto v = embedder.embedSync("Oslo Bergen Oslo");
    EXPECT_NEAR(length(v), 1.0f, 1e-6);
    std::vector<float> raw(256, 0.0f);
    for (const std::string f : {"oslo", "bergen", "oslo", "oslo_bergen", "bergen_oslo"}) {
        const auto h = HashingEmbedder::fnv1a(f);
        raw[h % 256] += (h & 0x800000000000ULL) ? -1.0f : 1.0f;
    }
    EXPECT_EQ(v, VectorCoding::l2Normalized(raw));
    EXPECT_EQ(embedder.embedSync("OSLO bergen oslo"), v);
    EXPECT_NE(embedder.embedSync("\u00c5se"), embedder.embedSync("ase"));
}

SentenceEmbeddingProvider providerGiving(std::optional<std::vector<double>> vector, std::string* seen = nullptr) {
    return [vector, seen](std::string_view language) -> std::optional<SentenceEmbedding> {
        if (language != "en") return std::nullopt;
        return SentenceEmbedding([vector, seen](std::string_view text) {
            if (seen) *seen = std::string(text);
            return vector;
        });
    };
}

EmbeddingUnavailable::Case failure(const SentenceEmbedder& embedder, const std::string& text = "hello") {
    try {
        embedder.embed(text);
    } catch (const EmbeddingUnavailable& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no failure";
    return EmbeddingUnavailable::Case::invalidVector;
}

TEST(SentenceEmbedderTest, ThisPlatformHasNoSentenceEmbedding) {
    EXPECT_FALSE(SentenceEmbedder::isAvailable("en"));
    EXPECT_EQ(failure(SentenceEmbedder(256, "en")), EmbeddingUnavailable::Case::modelUnavailable);
}

TEST(SentenceEmbedderTest, CutsOrPadsToDimensionsThenNormalises) {
    std::vector<double> long512(512, 0.0);
    long512[0] = 3;
    long512[1] = 4;
    long512[300] = 100;
    const auto cut = SentenceEmbedder(256, "en", providerGiving(long512)).embed("x");
    ASSERT_EQ(cut.size(), 256u);
    EXPECT_FLOAT_EQ(cut[0], 0.6f);
    EXPECT_FLOAT_EQ(cut[1], 0.8f);

    const auto padded = SentenceEmbedder(256, "en", providerGiving(std::vector<double>(100, 1.0))).embed("x");
    ASSERT_EQ(padded.size(), 256u);
    EXPECT_FLOAT_EQ(padded[99], 0.1f);
    EXPECT_EQ(padded[100], 0.0f);
}

TEST(SentenceEmbedderTest, FailureCasesAndTheCharacterLimit) {
    EXPECT_EQ(failure(SentenceEmbedder(256, "nb", providerGiving(std::vector<double>{1}))),
              EmbeddingUnavailable::Case::modelUnavailable);
    EXPECT_EQ(failure(SentenceEmbedder(256, "en", providerGiving(std::nullopt))),
              EmbeddingUnavailable::Case::unsupportedInput);
    EXPECT_EQ(failure(SentenceEmbedder(256, "en", providerGiving(std::vector<double>{1, NAN}))),
              EmbeddingUnavailable::Case::invalidVector);
    EXPECT_EQ(failure(SentenceEmbedder(0, "en", providerGiving(std::vector<double>{1}))),
              EmbeddingUnavailable::Case::invalidVector);
    EXPECT_EQ(failure(SentenceEmbedder(4, "en", providerGiving(std::vector<double>{}))),
              EmbeddingUnavailable::Case::invalidVector);

    std::string seen;
    SentenceEmbedder embedder(4, "en", providerGiving(std::vector<double>{1}, &seen));
    std::string text;
    for (int i = 0; i < 2100; ++i) text += "\u00e5";
    embedder.embed(text);
    EXPECT_EQ(seen.size(), 4000u);  // 2000 characters of two bytes
    EXPECT_EQ(embedder.embed(std::vector<std::string>{"a", "b"}).size(), 2u);
}

} // namespace
} // namespace vesk::memory
