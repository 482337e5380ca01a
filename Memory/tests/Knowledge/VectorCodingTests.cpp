// Vector coding, normalisation, cosine similarity and the bounded top-k.

#include "Memory/Knowledge/VectorCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk::memory {
namespace {

TEST(VectorCodingTest, EncodesLittleEndianFloatsAndDecodesWholeElementsOnly) {
    const auto bytes = VectorCoding::encode({1.0f, -2.5f});
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0xc0}));
    auto tenBytes = bytes;
    tenBytes.push_back(1);
    tenBytes.push_back(2);
    EXPECT_EQ(VectorCoding::decode(tenBytes), (std::vector<float>{1.0f, -2.5f}));
    EXPECT_TRUE(VectorCoding::decode({1, 2, 3}).empty());
    const std::vector<float> odd{std::numeric_limits<float>::denorm_min(), -0.0f, 3.4e38f};
    const auto back = VectorCoding::decode(VectorCoding::encode(odd));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(std::signbit(back[1]));
    EXPECT_EQ(back[0], odd[0]);
    EXPECT_EQ(back[2], odd[2]);
}

TEST(VectorCodingTest, NormalisesAndLeavesZeroVectorsAlone) {
    EXPECT_EQ(VectorCoding::l2Normalized({3, 4}), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(VectorCoding::l2Normalized({0, 0}), (std::vector<float>{0, 0}));
    EXPECT_TRUE(VectorCoding::l2Normalized({}).empty());
}

TEST(VectorCodingTest, CosineSimilarityCases) {
    const std::vector<float> v256(256, 0.5f);
    const std::vector<float> v255(255, 0.5f);
    EXPECT_EQ(VectorCoding::cosineSimilarity(v256, v255), 0);
    EXPECT_NEAR(VectorCoding::cosineSimilarity(v256, v256), 1.0, 1e-6);
    EXPECT_EQ(VectorCoding::cosineSimilarity({1, 0}, {-1, 0}), -1.0);
    EXPECT_EQ(VectorCoding::cosineSimilarity({1, 2}, {0, 0}), 0);
    EXPECT_EQ(VectorCoding::cosineSimilarity({}, {}), 0);
    // Computed in single precision, then widened.
    const double similarity = VectorCoding::cosineSimilarity({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(similarity, static_cast<double>(static_cast<float>(similarity)));
}

std::vector<std::string> ids(const VectorTopK& top) {
    std::vector<std::string> out;
    for (const auto& hit : top.sorted()) out.push_back(hit.id);
    return out;
}

TEST(VectorTopKTest, KeepsBestHitsWithSmallerIdWinningTies) {
    VectorTopK top(2);
    top.insert("a", 0.5);
    top.insert("b", 0.9);
    top.insert("c", 0.7);
    EXPECT_EQ(ids(top), (std::vector<std::string>{"b", "c"}));
    VectorTopK withD = top;
    withD.insert("d", 0.7);
    EXPECT_EQ(ids(withD), (std::vector<std::string>{"b", "c"}));
    top.insert("a2", 0.7);
    EXPECT_EQ(ids(top), (std::vector<std::string>{"b", "a2"}));
}

TEST(VectorTopKTest, IgnoresUnusableHitsAndKeepsTheBestOfMany) {
    VectorTopK none(0);
    none.insert("a", 1);
    EXPECT_TRUE(none.heap.empty());
    VectorTopK top(3);
    top.insert("nan", std::nan(""));
    top.insert("inf", std::numeric_limits<double>::infinity());
    for (int i = 0; i < 100; ++i) top.insert("id" + std::to_string(i), (i * 37 % 100) / 100.0);
    EXPECT_EQ(top.sorted().size(), 3u);
    EXPECT_EQ(top.sorted().front().similarity, 0.99);
    EXPECT_EQ(top.sorted().back().similarity, 0.97);
}

} // namespace
} // namespace vesk::memory
