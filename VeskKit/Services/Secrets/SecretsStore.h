#pragma once

#include "Base/Core/Error.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::kit {

/// The one case of SecretsStore::AccessError.
enum class SecretsAccessErrorCase { providerKeysUnavailableInRelease };

inline constexpr std::pair<SecretsAccessErrorCase, std::string_view> kSecretsAccessErrorCaseRaw[] = {
    {SecretsAccessErrorCase::providerKeysUnavailableInRelease, "providerKeysUnavailableInRelease"},
};

constexpr std::string_view toString(SecretsAccessErrorCase errorCase) {
    return rawCode(kSecretsAccessErrorCaseRaw, errorCase);
}

/// The one place that answers for the API keys of outside providers. In
/// this system no provider key is available to the app: every model and
/// speech call goes through the hosted relay. So lookups find nothing,
/// storing fails, registering a development key has no effect, and nothing
/// here prompts the user or touches the keychain. The keychain accounts of
/// these providers exist only to be erased with everything else.
struct SecretsStore {
    SecretsStore() = delete;

    enum class Provider { anthropic, openai, elevenLabs, braveSearch };
    /// Every provider, in declaration order.
    static constexpr std::array<Provider, 4> kAllProviders = {Provider::anthropic, Provider::openai,
                                                              Provider::elevenLabs, Provider::braveSearch};
    /// "anthropic", "openai", "elevenlabs", "brave".
    static std::string_view toString(Provider provider);
    static std::optional<Provider> providerFromString(std::string_view raw);

    /// Where a provider key came from.
    enum class Source { devOverride, devFile, keychain, none };
    /// "devOverride", "devFile", "keychain", "none".
    static std::string_view toString(Source source);
    static std::optional<Source> sourceFromString(std::string_view raw);

    /// The one failure: `providerKeysUnavailableInRelease`, with no text
    /// meant for the user.
    class AccessError : public CaseError<SecretsAccessErrorCase> {
    public:
        AccessError();
    };

    /// False.
    static bool hasKey(Provider provider);
    /// No key.
    static std::optional<std::string> key(Provider provider);
    /// `Source::none`.
    static Source source(Provider provider);
    /// Throws AccessError and stores nothing.
    [[noreturn]] static void setKey(std::string_view key, Provider provider);
    /// Has no effect.
    static void registerDevKey(const std::optional<std::string>& key, Provider provider);
    /// Empties the cache of keys read from a development file (which nothing
    /// in this system fills).
    static void invalidateDevFileCache();
};

} // namespace vesk::kit
