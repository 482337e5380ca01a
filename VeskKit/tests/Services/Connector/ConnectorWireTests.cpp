#include "VeskKit/Services/Connector/ConnectorDiscoveryFile.h"
#include "VeskKit/Services/Connector/ConnectorLineFrameReader.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include "Base/Crypto/Base64.h"
#include "Base/Json/Coding.h"
#include "Base/System/System.h"
#include "Base/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

namespace Wire = ConnectorWire;
using crypto::asBytes;
using crypto::Bytes;
using Case = ConnectorWireCryptoErrorCase;

const std::string kToken(64, 'a');
const std::string kOtherToken = std::string(63, 'b') + "c";
const Date kNow = Date::fromUnixSeconds(1'750'000'000.25);

template <class F>
Case thrownCase(F&& f) {
    try {
        f();
    } catch (const ConnectorWireCryptoError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "no ConnectorWireCryptoError thrown";
    return Case::invalidToken;
}

TEST(ConnectorWire, LabelsHaveTheirFixedLengths) {
    EXPECT_EQ(Wire::requestAssociatedData.size(), 30u);
    EXPECT_EQ(Wire::responseAssociatedDataPrefix.size(), 31u);
}

TEST(ConnectorWire, BearerTokenIsSixtyFourLowerCaseHexDigits) {
    EXPECT_TRUE(Wire::isValidBearerToken(kToken));
    EXPECT_TRUE(Wire::isValidBearerToken("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(Wire::isValidBearerToken(std::string(63, 'a')));
    EXPECT_FALSE(Wire::isValidBearerToken(std::string(65, 'a')));
    EXPECT_FALSE(Wire::isValidBearerToken(std::string(64, 'A')));
    EXPECT_FALSE(Wire::isValidBearerToken(std::string(63, 'a') + "g"));
}

TEST(ConnectorWire, SealedRequestSizesAtTheirBounds) {
    const Bytes empty = Wire::sealRequest({}, kToken, kNow);
    EXPECT_EQ(empty.size(), 28u);
    EXPECT_TRUE(Wire::openRequest(empty, kToken).empty());

    const Bytes largest(Wire::maximumRequestBytes, 'x');
    const Bytes sealed = Wire::sealRequest(largest, kToken, kNow);
    EXPECT_EQ(sealed.size(), Wire::maximumSealedRequestBytes);
    EXPECT_EQ(Wire::openRequest(sealed, kToken), largest);

    const Bytes tooLarge(Wire::maximumRequestBytes + 1, 'x');
    // The size is judged before the token.
    EXPECT_EQ(thrownCase([&] { Wire::sealRequest(tooLarge, "bad", kNow); }), Case::plaintextTooLarge);
}

TEST(ConnectorWire, OpeningRefusesImpossibleSizesBeforeTheToken) {
    EXPECT_EQ(thrownCase([&] { Wire::openRequest(Bytes(27, 0), "bad"); }), Case::invalidCiphertext);
    EXPECT_EQ(thrownCase([&] { Wire::openRequest(Bytes(65'565, 0), "bad"); }), Case::invalidCiphertext);
    EXPECT_EQ(thrownCase([&] { Wire::openRequest(Bytes(28, 0), std::string(64, 'A')); }), Case::invalidToken);
    EXPECT_EQ(thrownCase([&] { Wire::sealRequest(asBytes("{}"), std::string(63, 'a'), kNow); }), Case::invalidToken);
}

TEST(ConnectorWire, AnyChangedByteOrOtherKeyFailsAuthentication) {
    const Bytes sealed = Wire::sealRequest(asBytes(R"({"jsonrpc":"2.0"})"), kToken, kNow);
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes altered = sealed;
        altered[i] ^= 0x01;
        EXPECT_EQ(thrownCase([&] { Wire::openRequest(altered, kToken); }), Case::authenticationFailed) << i;
    }
    EXPECT_EQ(thrownCase([&] { Wire::openRequest(sealed, kOtherToken); }), Case::authenticationFailed);
}

TEST(ConnectorWire, NonceCarriesTheSealingSecondClampedToThirtyTwoBits) {
    struct Row {
        double unixSeconds;
        std::uint32_t expected;
    };
    const Row rows[] = {{-5.0, 0}, {0.9, 0}, {1'750'000'000.99, 1'750'000'000u}, {4'294'967'295.0, 4'294'967'295u},
                        {4'294'967'296.5, 4'294'967'295u}, {1e12, 4'294'967'295u}};
    for (const Row& row : rows) {
        const Bytes sealed = Wire::sealRequest({}, kToken, Date::fromUnixSeconds(row.unixSeconds));
        const std::uint32_t seconds = (std::uint32_t{sealed[0]} << 24) | (std::uint32_t{sealed[1]} << 16) |
                                      (std::uint32_t{sealed[2]} << 8) | sealed[3];
        EXPECT_EQ(seconds, row.expected) << row.unixSeconds;
    }
    // The random half differs between two seals of the same second.
    const Bytes a = Wire::sealRequest({}, kToken, kNow);
    const Bytes b = Wire::sealRequest({}, kToken, kNow);
    EXPECT_NE(*Wire::requestNonceIdentifier(a), *Wire::requestNonceIdentifier(b));
}

TEST(ConnectorWire, NonceFreshnessAtItsBoundaries) {
    const Bytes sealed = Wire::sealRequest({}, kToken, Date::fromUnixSeconds(1'000'000.0));
    struct Row {
        double nowUnixSeconds;
        bool fresh;
    };
    const Row rows[] = {{1'000'120.0, true}, {1'000'120.5, false}, {999'970.0, true},
                        {999'969.0, false},  {1'000'000.0, true}};
    for (const Row& row : rows) {
        EXPECT_EQ(Wire::requestNonceIsFresh(sealed, Date::fromUnixSeconds(row.nowUnixSeconds), 120, 30), row.fresh)
            << row.nowUnixSeconds;
    }
    EXPECT_FALSE(Wire::requestNonceIsFresh(Bytes(11, 0), kNow, 1e12, 1e12));
    EXPECT_FALSE(Wire::requestNonceIdentifier(Bytes(11, 0)).has_value());
    EXPECT_FALSE(Wire::requestNonceIsFresh(sealed, Date::fromUnixSeconds(1'000'000.0), std::nan(""), 30));
}

TEST(ConnectorWire, ResponseOpensOnlyAgainstTheRequestItAnswers) {
    const Bytes request = Wire::sealRequest(asBytes(R"({"id":1})"), kToken, kNow);
    const Bytes other = Wire::sealRequest(asBytes(R"({"id":1})"), kToken, kNow);
    const ConnectorSealedResponseEnvelope envelope{200, crypto::toBytes(R"({"result":{}})")};
    const Bytes sealed = Wire::sealResponse(envelope, kToken, request);
    EXPECT_EQ(Wire::openResponse(sealed, kToken, request), envelope);
    EXPECT_EQ(thrownCase([&] { Wire::openResponse(sealed, kToken, other); }), Case::authenticationFailed);
    EXPECT_EQ(thrownCase([&] { Wire::openResponse(sealed, kOtherToken, request); }), Case::authenticationFailed);
    EXPECT_EQ(thrownCase([&] { Wire::openResponse(Bytes(27, 0), kToken, request); }), Case::authenticationFailed);
    EXPECT_EQ(thrownCase([&] { Wire::openResponse(sealed, "short", request); }), Case::invalidToken);
    // An empty body travels as the empty Base64 text.
    EXPECT_EQ(Wire::encodeEnvelope({202, {}}), R"({"body":"","statusCode":202})");
}

TEST(ConnectorWire, ErrorResponseEchoesOnlyStringAndNumberIds) {
    struct Row {
        std::string request;
        std::string id;
    };
    const Row rows[] = {{"", "null"},
                        {"not json", "null"},
                        {R"({"id":true})", "null"},
                        {R"({"id":{"a":1}})", "null"},
                        {R"({"id":null})", "null"},
                        {R"([{"id":7}])", "null"},
                        {R"({"id":"7"})", R"("7")"},
                        {R"({"id":7})", "7"}};
    for (const Row& row : rows) {
        EXPECT_EQ(Wire::errorResponse(asBytes(row.request), -32600, Wire::requestTooLargeMessage),
                  R"({"error":{"code":-32600,"message":"The MCP request is too large."},"id":)" + row.id +
                      R"(,"jsonrpc":"2.0"})")
            << row.request;
    }
}

TEST(ConnectorWire, RequestHasIDAndSafeError) {
    EXPECT_TRUE(Wire::requestHasID(asBytes(R"({"id":null,"method":"x"})")));
    EXPECT_FALSE(Wire::requestHasID(asBytes(R"({"method":"x"})")));
    EXPECT_FALSE(Wire::requestHasID(asBytes("nope")));

    const std::string message(Wire::invalidConnectionMessage);
    auto reply = [](const std::string& code, const std::string& text) {
        return R"({"jsonrpc":"2.0","id":1,"error":{"code":)" + code + R"(,"message":")" + text + R"("}})";
    };
    EXPECT_EQ(Wire::safeError(asBytes(reply("-32000", message))), (ConnectorJSONRPCError{-32000, message}));
    EXPECT_EQ(Wire::safeError(asBytes(reply("-32600.7", message))), (ConnectorJSONRPCError{-32600, message}));
    EXPECT_FALSE(Wire::safeError(asBytes(reply("true", message))).has_value());
    EXPECT_FALSE(Wire::safeError(asBytes(reply("-32000", message.substr(0, message.size() - 1) + "!"))).has_value());
    EXPECT_FALSE(Wire::safeError(asBytes(reply("-32000", "Forbidden"))).has_value());
}

// ---- discovery file -------------------------------------------------------

TEST(ConnectorDiscoveryFile, WritesCompactSortedOwnerOnly) {
    testing::TemporaryFolder temp;
    const auto folder = temp.path() / "Orvane";
    ConnectorDiscoveryFile::write({4821, true}, folder);
    EXPECT_EQ(testing::readFile(folder / "connector.json"), R"({"enabled":true,"port":4821})");
    EXPECT_EQ(testing::modeOf(folder) & 0777, 0700u);
    EXPECT_EQ(testing::modeOf(folder / "connector.json") & 0777, 0600u);
    EXPECT_EQ(ConnectorDiscoveryFile::read(folder), (ConnectorDiscovery{4821, true}));
}

TEST(ConnectorDiscoveryFile, ReadsOnlyWellFormedSmallFiles) {
    testing::TemporaryFolder temp;
    const auto file = temp.path() / "connector.json";
    EXPECT_FALSE(ConnectorDiscoveryFile::read(temp.path()).has_value());
    struct Row {
        std::string text;
        std::optional<ConnectorDiscovery> expected;
    };
    const std::string padded = R"({"enabled":true,"port":4820,"pad":")";
    const std::vector<Row> rows = {
        {R"({"enabled":false,"port":4830,"extra":[1]})", ConnectorDiscovery{4830, false}},
        {R"({"enabled":true,"port":0})", std::nullopt},
        {R"({"enabled":true,"port":65536})", std::nullopt},
        {R"({"enabled":true,"port":65535})", ConnectorDiscovery{65535, true}},
        {R"({"port":4820})", std::nullopt},
        {R"({"enabled":1,"port":4820})", std::nullopt},
        {padded + std::string(4096 - padded.size() - 2, 'x') + "\"}", ConnectorDiscovery{4820, true}},
        {padded + std::string(4097 - padded.size() - 2, 'x') + "\"}", std::nullopt},
    };
    for (const Row& row : rows) {
        testing::writeFile(file, row.text);
        EXPECT_EQ(ConnectorDiscoveryFile::read(temp.path()), row.expected) << row.text.size();
    }
}

TEST(ConnectorDiscoveryFile, StandardLocationIsTheDataFolder) {
    platform::FakePaths paths;
    paths.dataHomePath = "/data";
    EXPECT_EQ(ConnectorDiscoveryFile::standardDataDirectory(paths), std::filesystem::path("/data/Orvane"));
}

// ---- line framing ---------------------------------------------------------

using Result = ConnectorLineFrameReadResult;

std::vector<Result> readAll(const std::string& input, std::size_t maximum = Wire::maximumRequestBytes) {
    testing::TemporaryFolder temp;
    const auto file = temp.path() / "input";
    testing::writeFile(file, input);
    FileDescriptor fd = system::open(file, O_RDONLY | O_CLOEXEC);
    ConnectorLineFrameReader reader(fd.get(), maximum);
    std::vector<Result> results;
    for (;;) {
        Result result = reader.next();
        results.push_back(result);
        if (result.kind == Result::Kind::endOfFile) break;
    }
    // Once at the end, the reader stays there.
    EXPECT_EQ(reader.next(), Result::endOfFile());
    // Reading from memory gives the same results.
    EXPECT_EQ(ConnectorLineFrameReader::readAll(input, maximum), results);
    return results;
}

TEST(ConnectorLineFrameReader, ChunkSizeFollowsTheLimit) {
    EXPECT_EQ(ConnectorLineFrameReader(0, 65'536).readChunkBytes(), 4'096u);
    EXPECT_EQ(ConnectorLineFrameReader(0, 10).readChunkBytes(), 12u);
}

TEST(ConnectorLineFrameReader, SplitsLinesAndHandlesCarriageReturns) {
    EXPECT_EQ(readAll("abc\r\n"), (std::vector{Result::line("abc"), Result::endOfFile()}));
    EXPECT_EQ(readAll("\n"), (std::vector{Result::line(""), Result::endOfFile()}));
    EXPECT_EQ(readAll("abc"), (std::vector{Result::line("abc"), Result::endOfFile()}));
    EXPECT_EQ(readAll("abc\r"), (std::vector{Result::line("abc\r"), Result::endOfFile()}));
    EXPECT_EQ(readAll(""), (std::vector{Result::endOfFile()}));
}

TEST(ConnectorLineFrameReader, LinesAtAndOverTheLimit) {
    const std::string full(65'536, 'x');
    EXPECT_EQ(readAll(full + "\n"), (std::vector{Result::line(full), Result::endOfFile()}));
    EXPECT_EQ(readAll(full + "\r\n"), (std::vector{Result::line(full), Result::endOfFile()}));
    EXPECT_EQ(readAll(full + "y\nnext\n"), (std::vector{Result::tooLarge(), Result::line("next"), Result::endOfFile()}));
    // A very long line is discarded in pieces, never kept whole.
    EXPECT_EQ(readAll(std::string(300'000, 'z') + "\r\nafter"),
              (std::vector{Result::tooLarge(), Result::line("after"), Result::endOfFile()}));
    // The end of input while an overlong line is drained.
    EXPECT_EQ(readAll(full + "yz"), (std::vector{Result::tooLarge(), Result::endOfFile()}));
    // A small limit: an overlong last line without a line feed.
    EXPECT_EQ(readAll("abcd", 3), (std::vector{Result::tooLarge(), Result::endOfFile()}));
    EXPECT_EQ(readAll("abc\r", 3), (std::vector{Result::tooLarge(), Result::endOfFile()}));
}

} // namespace
} // namespace vesk::kit
