#include "Base/Crypto/Digest.h"
#include "Base/Crypto/HMAC.h"
#include "Base/Crypto/Hex.h"
#include "Base/System/SystemError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vesk::crypto {
namespace {

struct DigestCase {
    DigestAlgorithm algorithm;
    std::string input;
    std::string expectedHex;
};

const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

const DigestCase kDigestCases[] = {
    {DigestAlgorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestAlgorithm::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {DigestAlgorithm::sha1, kTwoBlock, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {DigestAlgorithm::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestAlgorithm::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestAlgorithm::sha256, kTwoBlock, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(CryptoDigest, OneShotKnownVectorsOverTextAndBytes) {
    for (const auto& c : kDigestCases) {
        const Bytes bytes = toBytes(c.input);
        const bool isSha1 = c.algorithm == DigestAlgorithm::sha1;
        const Bytes fromText = isSha1 ? sha1(std::string_view(c.input)) : sha256(std::string_view(c.input));
        const Bytes fromBytes = isSha1 ? sha1(ByteView(bytes)) : sha256(ByteView(bytes));
        EXPECT_EQ(hexEncode(fromText), c.expectedHex) << c.input;
        EXPECT_EQ(fromBytes, fromText) << c.input;
        EXPECT_EQ(fromText.size(), digestSize(c.algorithm));
    }
}

TEST(CryptoDigest, HasherGivesTheSameDigestHoweverTheInputIsSplit) {
    for (const auto& c : kDigestCases) {
        Hasher hasher(c.algorithm);
        // Uneven pieces, including empty ones, must not change the result.
        for (std::size_t i = 0; i < c.input.size(); i += 7) {
            hasher.update(std::string_view(c.input).substr(i, 7)).update(ByteView{});
        }
        EXPECT_EQ(hexEncode(hasher.finish()), c.expectedHex) << c.input;
    }
}

TEST(CryptoDigest, HasherMillionAsAndReuseAfterFinish) {
    Hasher hasher(DigestAlgorithm::sha256);
    const std::string chunk(1000, 'a');
    for (int i = 0; i < 1000; ++i) {
        hasher.update(chunk);
    }
    EXPECT_EQ(hexEncode(hasher.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // finish() leaves the hasher empty again, not carrying the old state.
    hasher.update("abc");
    EXPECT_EQ(hexEncode(hasher.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoDigest, DigestFileReadsTheWholeFileAcrossChunks) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vesk-digest-" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(path, std::ios::binary);
        // Larger than one read chunk, so the chunk loop is exercised.
        const std::string chunk(1000, 'a');
        for (int i = 0; i < 1000; ++i) {
            out << chunk;
        }
    }
    EXPECT_EQ(hexEncode(digestFile(DigestAlgorithm::sha1, path)), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    std::filesystem::remove(path);
    EXPECT_THROW(digestFile(DigestAlgorithm::sha256, path), vesk::SystemError);
}

struct HmacCase {
    const char* name;
    Bytes key;
    std::string data;
    std::string expectedHex;
};

TEST(CryptoHMAC, KnownVectors) {
    const HmacCase cases[] = {
        {"20-byte key", Bytes(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"short text key", toBytes("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"key longer than a block", Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"empty key and data", Bytes{}, "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexEncode(hmacSha256(ByteView(c.key), asBytes(c.data))), c.expectedHex) << c.name;
    }
    EXPECT_EQ(hmacSha256(std::string_view("Jefe"), std::string_view("what do ya want for nothing?")),
              hmacSha256(toBytes("Jefe"), toBytes("what do ya want for nothing?")));
}

TEST(CryptoBytes, ConstantTimeEquals) {
    EXPECT_TRUE(constantTimeEquals(sha256("abc"), sha256(std::string_view("abc"))));
    EXPECT_FALSE(constantTimeEquals(sha256("abc"), sha256("abd")));
    EXPECT_FALSE(constantTimeEquals(Bytes{1, 2, 3}, Bytes{1, 2}));
    EXPECT_TRUE(constantTimeEquals(ByteView{}, ByteView{}));
    EXPECT_TRUE(constantTimeEquals(std::string_view("token"), std::string_view("token")));
    EXPECT_FALSE(constantTimeEquals(std::string_view("token"), std::string_view("tokex")));
}

} // namespace
} // namespace vesk::crypto
