#include "TaskRuntime/Digests/TaskDigests.h"

#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

TEST(TaskDigestsTest, SHA256IsLowerCaseHexOfTheExactBytes) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // No normalisation: the composed and decomposed forms of one letter differ.
    EXPECT_NE(sha256Hex("\xC3\xA9"), sha256Hex("e\xCC\x81"));
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(sha256Hex(crypto::ByteView(bytes)), sha256Hex("abc"));
}

TEST(TaskDigestsTest, CanonicalJSONSortsKeysAndLeavesSlashesAlone) {
    const json::Value document = json::parse(R"({"b":[2,1],"a":{"url":"https://x.example/a","n":900.0}})");
    EXPECT_EQ(canonicalJSON(document), R"({"a":{"n":900,"url":"https://x.example/a"},"b":[2,1]})");
    EXPECT_EQ(canonicalSHA256(document), sha256Hex(canonicalJSON(document)));
}

} // namespace
} // namespace vesk::tasks
