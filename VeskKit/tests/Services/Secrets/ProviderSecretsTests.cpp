#include "VeskKit/Services/Secrets/SecretsStore.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

using Provider = SecretsStore::Provider;
using Source = SecretsStore::Source;

TEST(ProviderSecrets, NoProviderKeyIsEverAvailable) {
    for (Provider provider : SecretsStore::kAllProviders) {
        SCOPED_TRACE(std::string(SecretsStore::toString(provider)));
        EXPECT_THROW(SecretsStore::setKey("sk-live-123", provider), SecretsStore::AccessError);
        SecretsStore::registerDevKey(std::string("dev-key"), provider);
        EXPECT_FALSE(SecretsStore::hasKey(provider));
        EXPECT_EQ(SecretsStore::key(provider), std::nullopt);
        EXPECT_EQ(SecretsStore::source(provider), Source::none);
    }
    SecretsStore::invalidateDevFileCache();
    EXPECT_FALSE(SecretsStore::hasKey(Provider::openai));
}

TEST(ProviderSecrets, TheRefusalCarriesItsCaseAndNoUserText) {
    try {
        SecretsStore::setKey("", Provider::anthropic);
        FAIL() << "setKey returned";
    } catch (const SecretsStore::AccessError& error) {
        EXPECT_EQ(error.code(), "providerKeysUnavailableInRelease");
    }
}

TEST(ProviderSecrets, RawValues) {
    const std::pair<Provider, const char*> providers[] = {
        {Provider::anthropic, "anthropic"},
        {Provider::openai, "openai"},
        {Provider::elevenLabs, "elevenlabs"},
        {Provider::braveSearch, "brave"},
    };
    std::size_t index = 0;
    for (const auto& [provider, raw] : providers) {
        EXPECT_EQ(SecretsStore::kAllProviders[index++], provider);
        EXPECT_EQ(SecretsStore::toString(provider), raw);
        EXPECT_EQ(SecretsStore::providerFromString(raw), provider);
    }
    EXPECT_FALSE(SecretsStore::providerFromString("braveSearch"));
    EXPECT_FALSE(SecretsStore::providerFromString("elevenLabs"));

    const std::pair<Source, const char*> sources[] = {
        {Source::devOverride, "devOverride"},
        {Source::devFile, "devFile"},
        {Source::keychain, "keychain"},
        {Source::none, "none"},
    };
    for (const auto& [source, raw] : sources) {
        EXPECT_EQ(SecretsStore::toString(source), raw);
        EXPECT_EQ(SecretsStore::sourceFromString(raw), source);
    }
    EXPECT_FALSE(SecretsStore::sourceFromString("dev_override"));
}

} // namespace
} // namespace vesk::kit
