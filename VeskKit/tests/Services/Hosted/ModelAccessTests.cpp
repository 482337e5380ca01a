#include "VeskKit/Services/Hosted/ModelAccess.h"

#include "VeskKit/tests/Services/Hosted/HostedRelayTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

using testing::bundleWith;
using testing::TestKeychain;
using Upstream = ModelAccess::HostedUpstream;

ModelAccess accessWith(const nlohmann::json& info, TestKeychain& keychain) {
    return ModelAccess(bundleWith(info), keychain.store);
}

TEST(ModelAccess, RelayAddressRules) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://relay.example.com", true},
        {"https://relay.example.com/base/", true},
        {"HTTPS://relay.example.com:8443/", true},
        {"http://localhost:8080/", true},
        {"http://LOCALHOST/", true},
        {"HTTP://127.0.0.1:9000", true},
        {"http://[::1]:9000/", true},
        {"http://relay.example.com/", false},
        {"http://127.0.0.2/", false},
        {"http://[::2]/", false},
        {"ftp://relay.example.com/", false},
        {"https://relay.example.com/?a=b", false},
        {"https://relay.example.com/?", false},
        {"https://relay.example.com/#top", false},
        {"https://user@relay.example.com/", false},
        {"https://user:secret@relay.example.com/", false},
        {"relay.example.com", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto url = ModelAccess::validatedProxyURL(c.text);
        EXPECT_EQ(url.has_value(), c.accepted) << c.text;
    }
}

TEST(ModelAccess, TheRelayComesOnlyFromTheBundle) {
    TestKeychain keychain;
    EXPECT_TRUE(accessWith({{"VeskHostedProxyURL", "https://relay.example.com/"}}, keychain).isHostedProxyAvailable());
    for (const nlohmann::json& info : {nlohmann::json::object(), nlohmann::json{{"VeskHostedProxyURL", 42}},
                                       nlohmann::json{{"VeskHostedProxyURL", "http://relay.example.com/"}},
                                       nlohmann::json{{"vesk.models.hostedProxyURL", "https://relay.example.com/"}}}) {
        auto access = accessWith(info, keychain);
        EXPECT_FALSE(access.hostedProxyURL()) << info.dump();
        EXPECT_FALSE(access.isHostedProxyAvailable());
        EXPECT_FALSE(access.usesHostedProxy());
        EXPECT_FALSE(access.isCloudAvailable());
        for (CloudModelProvider provider : kAllCloudModelProviders) {
            EXPECT_FALSE(access.usesHostedProxy(provider));
            EXPECT_FALSE(access.isCloudAvailable(provider));
        }
    }
}

TEST(ModelAccess, TheModeIsAlwaysTheRelay) {
    TestKeychain keychain;
    auto access = accessWith({{"VeskHostedProxyURL", "https://relay.example.com/"}}, keychain);
    access.setSelectedMode(ModelAccessMode::ownKey);
    EXPECT_EQ(access.selectedMode(), ModelAccessMode::included);
    EXPECT_FALSE(access.allowsDirectProviderCredentials());
    EXPECT_TRUE(access.usesHostedProxy(CloudModelProvider::anthropic));
    EXPECT_TRUE(access.isCloudAvailable(CloudModelProvider::openAI));

    EXPECT_EQ(toString(ModelAccessMode::included), "included");
    EXPECT_EQ(toString(ModelAccessMode::ownKey), "own_key");
    EXPECT_EQ(modelAccessModeFromString("own_key"), ModelAccessMode::ownKey);
    EXPECT_FALSE(modelAccessModeFromString("ownKey"));
    EXPECT_EQ(kAllModelAccessModes[0], ModelAccessMode::included);
}

TEST(ModelAccess, RoutesCarryTheStoredToken) {
    TestKeychain keychain;
    keychain.putToken("device-token");
    auto access = accessWith({{"VeskHostedProxyURL", "https://relay.example.com/base"}}, keychain);

    auto openAI = access.hostedRoute(Upstream::openAI);
    ASSERT_TRUE(openAI);
    EXPECT_EQ(openAI->base.string(), "https://relay.example.com/base/u/openai");
    EXPECT_EQ(openAI->token, "device-token");
    EXPECT_EQ(access.hostedRoute(Upstream::anthropic)->base.string(), "https://relay.example.com/base/u/anthropic");
    EXPECT_EQ(access.hostedProxyDeviceToken(), "device-token");
}

TEST(ModelAccess, NoUsableTokenMeansNoRoute) {
    struct Case {
        const char* name;
        std::function<void(TestKeychain&)> arrange;
    };
    const Case cases[] = {
        {"no item", [](TestKeychain&) {}},
        {"an empty token", [](TestKeychain& k) { k.putToken(""); }},
        {"bytes that are not text",
         [](TestKeychain& k) {
             k.fake->setItem(platform::KeychainDomain::dataProtection, "com.orvane", testing::kTokenAccount,
                             crypto::Bytes{0xc3, 0x28});
         }},
        {"a locked keychain",
         [](TestKeychain& k) {
             k.putToken("device-token");
             k.fake->script({platform::FakeKeychain::Operation::copyData, std::nullopt, std::nullopt, std::nullopt,
                             platform::KeychainStatus::kInteractionNotAllowed});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestKeychain keychain;
        c.arrange(keychain);
        auto access = accessWith({{"VeskHostedProxyURL", "https://relay.example.com/"}}, keychain);
        EXPECT_EQ(access.hostedProxyDeviceToken(), std::nullopt);
        EXPECT_EQ(access.hostedRoute(Upstream::openAI), std::nullopt);
    }

    TestKeychain withoutRelay;
    withoutRelay.putToken("device-token");
    auto access = accessWith(nlohmann::json::object(), withoutRelay);
    EXPECT_EQ(access.hostedProxyDeviceToken(), std::nullopt);
    EXPECT_EQ(access.hostedRoute(Upstream::anthropic), std::nullopt);
}

} // namespace
} // namespace vesk::kit
