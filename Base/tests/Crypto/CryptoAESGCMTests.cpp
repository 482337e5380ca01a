#include "Base/Crypto/AESGCM.h"
#include "Base/Crypto/CryptoError.h"
#include "Base/Crypto/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace vesk::crypto {
namespace {

Bytes unhex(std::string_view text) {
    auto bytes = hexDecode(text);
    if (!bytes) {
        ADD_FAILURE() << "bad hex in test: " << text;
        return {};
    }
    return *bytes;
}

AESGCM::Nonce nonceOf(std::string_view text) {
    AESGCM::Nonce nonce{};
    const Bytes bytes = unhex(text);
    std::copy_n(bytes.begin(), std::min(bytes.size(), nonce.size()), nonce.begin());
    return nonce;
}

CryptoError::Case caseOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CryptoError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "no CryptoError thrown";
    return CryptoError::Case::libraryFailure;
}

struct GcmVector {
    const char* name;
    const char* key;
    const char* nonce;
    const char* aad;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
};

constexpr const char* kKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr const char* kZeroKey = "0000000000000000000000000000000000000000000000000000000000000000";

// The published AES-256 cases of the original GCM test vectors.
const GcmVector kVectors[] = {
    {"empty", kZeroKey, "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"one zero block", kZeroKey, "000000000000000000000000", "", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"four blocks", kKey, "cafebabefacedbaddecaf888", "",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"partial block with aad", kKey, "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(CryptoAESGCM, KnownAnswerVectorsInCombinedForm) {
    for (const auto& v : kVectors) {
        const SymmetricKey key = SymmetricKey::fromBytes(unhex(v.key));
        const Bytes aad = unhex(v.aad);
        const Bytes plaintext = unhex(v.plaintext);
        const Bytes sealed = AESGCM::seal(key, plaintext, aad, nonceOf(v.nonce));
        EXPECT_EQ(hexEncode(sealed), std::string(v.nonce) + v.ciphertext + v.tag) << v.name;
        EXPECT_EQ(AESGCM::open(key, sealed, aad), plaintext) << v.name;
        // The raw-bytes overloads behave the same.
        EXPECT_EQ(AESGCM::seal(unhex(v.key), plaintext, aad, nonceOf(v.nonce)), sealed) << v.name;
        EXPECT_EQ(AESGCM::open(unhex(v.key), sealed, aad), plaintext) << v.name;
    }
}

TEST(CryptoAESGCM, RoundTripWithFreshNonces) {
    const SymmetricKey key = SymmetricKey::generate();
    const Bytes message = toBytes("frame bytes \x00\x01\x02 and more");
    const Bytes first = AESGCM::seal(key, message);
    const Bytes second = AESGCM::seal(key, message);
    EXPECT_EQ(first.size(), message.size() + AESGCM::kOverhead);
    EXPECT_NE(first, second) << "each seal must draw a new nonce";
    EXPECT_EQ(AESGCM::open(key, first), message);
    EXPECT_EQ(AESGCM::open(key, second), message);
    EXPECT_TRUE(AESGCM::open(key, AESGCM::seal(key, Bytes{})).empty());
}

TEST(CryptoAESGCM, AnyChangedByteOrAadOrKeyFailsAuthentication) {
    const SymmetricKey key = SymmetricKey::generate();
    const Bytes aad = toBytes("header");
    const Bytes sealed = AESGCM::seal(key, toBytes("attack at dawn"), aad);
    // Every position: nonce, ciphertext and tag.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes tampered = sealed;
        tampered[i] ^= 0x01;
        EXPECT_EQ(caseOf([&] { AESGCM::open(key, tampered, aad); }), CryptoError::Case::authenticationFailure)
            << "byte " << i;
    }
    EXPECT_EQ(caseOf([&] { AESGCM::open(key, sealed, toBytes("headeR")); }),
              CryptoError::Case::authenticationFailure);
    EXPECT_EQ(caseOf([&] { AESGCM::open(key, sealed); }), CryptoError::Case::authenticationFailure);
    EXPECT_EQ(caseOf([&] { AESGCM::open(SymmetricKey::generate(), sealed, aad); }),
              CryptoError::Case::authenticationFailure);
    try {
        AESGCM::open(key, sealed, toBytes("other"));
        FAIL();
    } catch (const CryptoError& e) {
        EXPECT_EQ(e.code(), "authentication_failure");
    }
    Bytes truncated(sealed.begin(), sealed.end() - 1);
    EXPECT_EQ(caseOf([&] { AESGCM::open(key, truncated, aad); }), CryptoError::Case::authenticationFailure);
}

TEST(CryptoAESGCM, MalformedInputIsNotAnAuthenticationFailure) {
    const SymmetricKey key = SymmetricKey::generate();
    // 27 bytes cannot hold a nonce and a tag; 28 can (an empty message).
    EXPECT_EQ(caseOf([&] { AESGCM::open(key, Bytes(27)); }), CryptoError::Case::malformedInput);
    EXPECT_EQ(caseOf([&] { AESGCM::open(key, Bytes{}); }), CryptoError::Case::malformedInput);
    EXPECT_EQ(caseOf([&] { AESGCM::open(key, Bytes(28)); }), CryptoError::Case::authenticationFailure);

    EXPECT_EQ(caseOf([&] { AESGCM::seal(Bytes(16), toBytes("x")); }), CryptoError::Case::invalidKeySize);
    EXPECT_EQ(caseOf([&] { AESGCM::open(Bytes(33), Bytes(40)); }), CryptoError::Case::invalidKeySize);
    // The key is checked before the box.
    EXPECT_EQ(caseOf([&] { AESGCM::open(Bytes(31), Bytes(3)); }), CryptoError::Case::invalidKeySize);
}

TEST(CryptoSymmetricKey, SizeCheckCopiesAndCodes) {
    EXPECT_EQ(caseOf([] { SymmetricKey::fromBytes(Bytes(16)); }), CryptoError::Case::invalidKeySize);
    try {
        SymmetricKey::fromBytes(Bytes{});
        FAIL();
    } catch (const CryptoError& e) {
        EXPECT_EQ(e.code(), "invalid_key_size");
    }
    const SymmetricKey a = SymmetricKey::generate();
    const SymmetricKey b = SymmetricKey::generate();
    EXPECT_NE(a, b);
    const SymmetricKey copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(SymmetricKey::fromBytes(a.rawBytes()), a);
    EXPECT_EQ(a.rawBytes().size(), 32u);
    SymmetricKey assigned = b;
    assigned = a;
    EXPECT_EQ(assigned, a);
}

} // namespace
} // namespace vesk::crypto
