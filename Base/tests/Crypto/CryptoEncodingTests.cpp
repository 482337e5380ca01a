#include "Base/Crypto/Base64.h"
#include "Base/Crypto/Hex.h"
#include "Base/Crypto/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vesk::crypto {
namespace {

TEST(CryptoHex, EncodesLowerByDefaultAndUpperOnRequest) {
    const Bytes bytes{0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
    EXPECT_EQ(hexEncode(bytes), "00017f80abff");
    EXPECT_EQ(hexEncode(bytes, HexCase::upper), "00017F80ABFF");
    EXPECT_EQ(hexEncode(Bytes{}), "");
}

TEST(CryptoHex, DecodeTable) {
    struct Case {
        std::string text;
        std::optional<Bytes> expected;
    };
    const Case cases[] = {
        {"", Bytes{}},
        {"00017f80abff", Bytes{0x00, 0x01, 0x7f, 0x80, 0xab, 0xff}},
        {"00017F80ABFF", Bytes{0x00, 0x01, 0x7f, 0x80, 0xab, 0xff}},
        {"aBcD", Bytes{0xab, 0xcd}},
        {"abc", std::nullopt},   // odd length
        {"0g", std::nullopt},    // not a digit
        {"0x12", std::nullopt},  // no prefix skipped
        {"12 34", std::nullopt}, // no separators skipped
        {"12\n", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexDecode(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(CryptoBase64, StandardTable) {
    // The RFC 4648 test strings.
    const std::pair<std::string, std::string> table[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : table) {
        EXPECT_EQ(base64Encode(asBytes(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), toBytes(plain)) << encoded;
    }
    // Both characters that differ between the two alphabets.
    const Bytes high{0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64Encode(high), "+/+/");
    EXPECT_EQ(base64UrlEncode(high), "-_-_");
}

TEST(CryptoBase64, StrictDecodeRejects) {
    const char* bad[] = {
        "Zg",        // missing padding
        "Zg=",       // short padding
        "Zg===",     // too much padding
        "====",      // padding only
        "Z===",      // a lone character holds no byte
        "Zm=v",      // padding inside
        "Zm9v\n",    // whitespace is not skipped
        " Zm9v",
        "Zm9-",      // URL alphabet in the standard form
        "Zh==",      // unused bits not zero
        "Zm9=",      // unused bits not zero
    };
    for (const char* text : bad) {
        EXPECT_EQ(base64Decode(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(CryptoBase64, UrlSafeUnpadded) {
    const std::pair<std::string, std::string> table[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"},
    };
    for (const auto& [plain, encoded] : table) {
        EXPECT_EQ(base64UrlEncode(asBytes(plain)), encoded);
        EXPECT_EQ(base64UrlDecode(encoded), toBytes(plain)) << encoded;
    }
    EXPECT_EQ(base64UrlDecode("-_-_"), (Bytes{0xfb, 0xff, 0xbf}));
    for (const char* text : {"Zg==", "+/+/", "Z", "Zh", "Zm9"}) {
        EXPECT_EQ(base64UrlDecode(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(CryptoBase64, RoundTripsEveryLengthAndByteValue) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (std::size_t n = 0; n <= all.size(); n += 1) {
        const ByteView prefix(all.data(), n);
        EXPECT_EQ(base64Decode(base64Encode(prefix)), Bytes(prefix.begin(), prefix.end())) << n;
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(prefix)), Bytes(prefix.begin(), prefix.end())) << n;
    }
}

TEST(CryptoRandom, DeliversRequestedLengthsAndVaries) {
    EXPECT_TRUE(randomBytes(0).empty());
    EXPECT_EQ(randomBytes(1000).size(), 1000u);
    // 32 random bytes repeating would mean the generator is broken.
    EXPECT_NE(randomBytes(32), randomBytes(32));
    std::set<std::uint64_t> values;
    for (int i = 0; i < 16; ++i) values.insert(randomUInt64());
    EXPECT_EQ(values.size(), 16u);
}

} // namespace
} // namespace vesk::crypto
