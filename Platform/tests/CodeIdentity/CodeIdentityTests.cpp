#include "Platform/CodeIdentity/CodeIdentity.h"

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Platform/tests/TestSupport.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vesk::platform {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

std::string sha256Hex(const std::string& bytes) { return crypto::hexEncode(crypto::sha256(bytes)); }

class CodeIdentityTest : public ::testing::Test {
protected:
    LinuxCodeIdentity identityFor(const std::string& digestLine) {
        writeFile(digest_, digestLine);
        return LinuxCodeIdentity(program_, digest_, info_, machineID_);
    }

    TemporaryFolder folder_;
    std::filesystem::path program_ = folder_.path() / "program";
    std::filesystem::path digest_ = folder_.path() / "program.sha256";
    std::filesystem::path machineID_ = folder_.path() / "machine-id";
    std::shared_ptr<const BundleInfo> info_ =
        std::make_shared<FakeBundleInfo>(nlohmann::json{{"CFBundleIdentifier", "com.orvane.Vesk"}});
    const std::string code_ = std::string("\x7f") + "ELF program bytes\n" + std::string(100000, 'x');
};

TEST_F(CodeIdentityTest, SignatureIsTheRecordedDigest) {
    writeFile(program_, code_);
    const std::string digest = sha256Hex(code_);
    struct Case {
        std::string line;
        bool valid;
    };
    const Case cases[] = {
        {digest + "\n", true},
        {digest, true},
        {digest + "  program\n", true},  // the form sha256sum writes
        {"  " + digest + "\n", true},
        {crypto::hexEncode(crypto::sha256(code_), crypto::HexCase::upper), true},
        {sha256Hex(code_ + "!") + "\n", false},
        {digest.substr(1) + "\n", false},
        {digest + "0\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identityFor(c.line).signatureValid(), c.valid) << c.line;
    }

    // A changed program no longer matches what its build recorded.
    const auto identity = identityFor(digest + "\n");
    writeFile(program_, code_ + "patched");
    EXPECT_FALSE(identity.signatureValid());
}

TEST_F(CodeIdentityTest, MissingProgramOrRecordIsInvalid) {
    writeFile(program_, code_);
    EXPECT_FALSE(LinuxCodeIdentity(program_, folder_.path() / "none.sha256", info_, machineID_).signatureValid());
    EXPECT_FALSE(LinuxCodeIdentity(folder_.path() / "gone", digest_, info_, machineID_).signatureValid());
    EXPECT_FALSE(LinuxCodeIdentity(program_, {}, info_, machineID_).signatureValid());
}

TEST_F(CodeIdentityTest, CompiledInIdentityAndInfo) {
    const auto identity = identityFor("");
    EXPECT_EQ(identity.signingIdentifier(), "com.orvane.Vesk");
    const auto fingerprint = identity.leafCertificateSHA1();
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(fingerprint->size(), 40u);
    EXPECT_EQ(*fingerprint, crypto::hexEncode(*crypto::hexDecode(*fingerprint), crypto::HexCase::upper));
    EXPECT_EQ(identity.signedInfo()->bundleIdentifier(), "com.orvane.Vesk");
}

TEST_F(CodeIdentityTest, PlatformUUIDFromTheMachineIdentifier) {
    const auto identity = identityFor("");
    EXPECT_EQ(identity.platformUUID(), std::nullopt);  // no file
    writeFile(machineID_, "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    EXPECT_EQ(identity.platformUUID(), "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4");

    for (const char* bad : {"", "3d1219c7c4c5404aaa1f6d2a48adfda", "3d1219c7c4c5404aaa1f6d2a48adfda4a",
                            "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4", "zd1219c7c4c5404aaa1f6d2a48adfda4"}) {
        EXPECT_EQ(LinuxCodeIdentity::uuidFromMachineID(bad), std::nullopt) << bad;
    }
}

TEST(CodeIdentityRunningProgram, ThisTestProgramCarriesItsBuildDigest) {
    // The build records the test program's digest beside it, as it does for
    // the app; so the running program's own code checks out.
    const LinuxCodeIdentity identity;
    EXPECT_TRUE(identity.signatureValid());
    EXPECT_EQ(identity.signedInfo()->bundleIdentifier(), "com.orvane.Vesk");
}

} // namespace
} // namespace vesk::platform
