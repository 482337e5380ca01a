#include "Base/tests/TestSupport.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticsAccess.h"

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Platform/CodeIdentity/FakeCodeIdentity.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace vesk::kit {
namespace {

using Access = DeveloperDiagnosticsAccess;

constexpr std::string_view kUUID = "0F8E2B7A-3C4D-4E5F-8A9B-1C2D3E4F5A6B";
// SHA-256 of the domain text followed by the lower-case UUID.
constexpr std::string_view kHash = "c55f9c2ed80c7d8b2ced855bd4c4a31c2702d91c0bf49cb4974b2af6768d322e";

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST(DiagnosticsAccessDeviceHash, NormalisesTheUUIDBeforeHashing) {
    EXPECT_EQ(Access::deviceHash(lower(kUUID)), kHash);
    EXPECT_EQ(Access::deviceHash(std::string(kUUID) + "\n"), kHash);
    EXPECT_EQ(Access::deviceHash(" \t" + std::string(kUUID) + "\r\n"), kHash);

    for (std::optional<std::string> bad : std::initializer_list<std::optional<std::string>>{
             std::nullopt, "", "not a uuid", "0F8E2B7A3C4D4E5F8A9B1C2D3E4F5A6B", "0F8E2B7A-3C4D-4E5F-8A9B-1C2D3E4F5A6",
             "0F8E2B7A-3C4D-4E5F-8A9B-1C2D3E4F5A6G", "0F8E2B7A 3C4D-4E5F-8A9B-1C2D3E4F5A6B"}) {
        EXPECT_EQ(Access::deviceHash(bad), std::nullopt) << bad.value_or("<absent>");
    }
}

struct Facts {
    bool debug = false;
    bool valid = true;
    std::optional<std::string> identifier = std::string(Access::kRequiredSigningIdentifier);
    std::optional<std::string> fingerprint = std::string(Access::kRequiredLeafCertificateSHA1);
    std::optional<std::string> signedHash = std::string(kHash);
    std::optional<std::string> currentHash = std::string(kHash);
};

bool resolve(const Facts& f) {
    return Access::resolve(f.debug, f.valid, f.identifier, f.fingerprint, f.signedHash, f.currentHash);
}

TEST(DiagnosticsAccessResolve, DecisionTable) {
    struct Case {
        const char* name;
        Facts facts;
        bool expected;
    };
    const Case cases[] = {
        {"release copy for this machine", {}, true},
        {"debug build with nothing else", {true, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, true},
        {"invalid signature", {.valid = false}, false},
        {"no signing identifier", {.identifier = std::nullopt}, false},
        {"another signing identifier", {.identifier = "com.orvane.Other"}, false},
        {"identifier in other case", {.identifier = "com.orvane.vesk"}, false},
        {"no fingerprint", {.fingerprint = std::nullopt}, false},
        {"fingerprint in lower case", {.fingerprint = lower(Access::kRequiredLeafCertificateSHA1)}, true},
        {"another fingerprint", {.fingerprint = std::string(40, 'A')}, false},
        {"no signed hash", {.signedHash = std::nullopt}, false},
        {"no current hash", {.currentHash = std::nullopt}, false},
        {"signed hash in upper case", {.signedHash = upper(kHash), .currentHash = upper(kHash)}, false},
        {"signed hash of 63 characters", {.signedHash = std::string(kHash.substr(1)), .currentHash = std::string(kHash.substr(1))}, false},
        {"signed hash of 65 characters", {.signedHash = std::string(kHash) + "0", .currentHash = std::string(kHash) + "0"}, false},
        {"another machine", {.currentHash = std::string(64, '0')}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve(c.facts), c.expected) << c.name;
    }
}

std::shared_ptr<const platform::BundleInfo> info(const nlohmann::json& keys) {
    return std::make_shared<platform::FakeBundleInfo>(keys);
}

platform::FakeCodeIdentity::Facts releaseCopy() {
    return platform::FakeCodeIdentity::Facts{
        .signatureValid = true,
        .signedInfo = info({{"CFBundleIdentifier", "com.orvane.Vesk"}, {Access::kSignedDeviceHashKey, kHash}}),
        .leafCertificateSHA1 = std::string(Access::kRequiredLeafCertificateSHA1),
        .signingIdentifier = std::string(Access::kRequiredSigningIdentifier),
        .platformUUID = std::string(kUUID),
    };
}

TEST(DiagnosticsAccessAuthorize, ReleaseCopyNamedForThisMachine) {
    platform::FakeCodeIdentity identity(releaseCopy());
    EXPECT_TRUE(Access::authorize(identity, false));

    auto otherMachine = releaseCopy();
    otherMachine.platformUUID = "11111111-2222-4333-8444-555555555555";
    EXPECT_FALSE(Access::authorize(platform::FakeCodeIdentity(otherMachine), false));

    auto withoutKey = releaseCopy();
    withoutKey.signedInfo = info({{"CFBundleIdentifier", "com.orvane.Vesk"}});
    EXPECT_FALSE(Access::authorize(platform::FakeCodeIdentity(withoutKey), false));
    EXPECT_TRUE(Access::authorize(platform::FakeCodeIdentity(withoutKey), true));
}

TEST(DiagnosticsAccessAuthorize, FailedSignatureStopsBeforeAnythingElseIsRead) {
    auto facts = releaseCopy();
    facts.signatureValid = false;
    platform::FakeCodeIdentity identity(facts);
    EXPECT_FALSE(Access::authorize(identity, true));
    EXPECT_EQ(identity.questions(), (std::vector<std::string>{"signatureValid"}));
}

TEST(DiagnosticsAccessAuthorize, ForeignBundleIdentifierIsRefusedBeforeTheCertificate) {
    auto facts = releaseCopy();
    facts.signedInfo = info({{"CFBundleIdentifier", "com.example.Other"}, {Access::kSignedDeviceHashKey, kHash}});
    platform::FakeCodeIdentity identity(facts);
    EXPECT_FALSE(Access::authorize(identity, true));
    EXPECT_EQ(identity.questions(), (std::vector<std::string>{"signatureValid", "signedInfo"}));
}

TEST(DiagnosticsAccessAuthorize, DebugBuildStillNeedsItsOwnCodeInfoAndKey) {
    auto noChain = releaseCopy();
    noChain.leafCertificateSHA1 = std::nullopt;
    EXPECT_FALSE(Access::authorize(platform::FakeCodeIdentity(noChain), true));

    auto noInfo = releaseCopy();
    noInfo.signedInfo = nullptr;
    EXPECT_FALSE(Access::authorize(platform::FakeCodeIdentity(noInfo), true));

    // With those, nothing else matters in a debug build.
    auto bare = releaseCopy();
    bare.signingIdentifier = std::nullopt;
    bare.platformUUID = std::nullopt;
    bare.leafCertificateSHA1 = std::string(40, 'F');
    EXPECT_TRUE(Access::authorize(platform::FakeCodeIdentity(bare), true));
    EXPECT_FALSE(Access::authorize(platform::FakeCodeIdentity(bare), false));
}

/// A program, its recorded digest, its Info keys and a machine identifier
/// in a fresh folder, read through this build's own code identity.
class DiagnosticsAccessOnThisPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = tmp_.path();
        write(program(), "program bytes");
        write(folder_ / "program.sha256", crypto::hexEncode(crypto::sha256(std::string("program bytes"))) + "\n");
        write(folder_ / "machine-id", "0f8e2b7a3c4d4e5f8a9b1c2d3e4f5a6b\n");
    }
    std::filesystem::path program() const { return folder_ / "program"; }

    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    platform::LinuxCodeIdentity identity(const nlohmann::json& info) {
        write(folder_ / "Info.json", info.dump());
        return platform::LinuxCodeIdentity(program(), folder_ / "program.sha256",
                                           std::make_shared<platform::LinuxBundleInfo>(folder_ / "Info.json"),
                                           folder_ / "machine-id");
    }

    vesk::testing::TemporaryFolder tmp_{"vesk-access"};
    std::filesystem::path folder_;
};

TEST_F(DiagnosticsAccessOnThisPlatform, DebugBuildPassesAndReleaseNeedsThisMachine) {
    const nlohmann::json plain{{"CFBundleIdentifier", "com.orvane.Vesk"}};
    EXPECT_TRUE(Access::authorize(identity(plain), true));
    EXPECT_FALSE(Access::authorize(identity(plain), false));

    // The machine identifier 0f8e2b7a... is the UUID whose hash is kHash.
    nlohmann::json named = plain;
    named[std::string(Access::kSignedDeviceHashKey)] = kHash;
    EXPECT_TRUE(Access::authorize(identity(named), false));
    named[std::string(Access::kSignedDeviceHashKey)] = std::string(64, 'a');
    EXPECT_FALSE(Access::authorize(identity(named), false));

    EXPECT_FALSE(Access::authorize(identity({{"CFBundleIdentifier", "com.example.App"}}), true));
}

TEST_F(DiagnosticsAccessOnThisPlatform, ChangedProgramIsRefusedEvenInADebugBuild) {
    write(program(), "program bytes, patched");
    EXPECT_FALSE(Access::authorize(identity({{"CFBundleIdentifier", "com.orvane.Vesk"}}), true));
}

} // namespace
} // namespace vesk::kit
