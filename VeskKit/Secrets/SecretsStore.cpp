#include "VeskKit/Secrets/SecretsStore.h"

#include "VeskKit/Concurrency/Guarded.h"

#include <map>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::array<std::pair<SecretsStore::Provider, std::string_view>, 4> kProviderRaw = {{
    {SecretsStore::Provider::anthropic, "anthropic"},
    {SecretsStore::Provider::openai, "openai"},
    {SecretsStore::Provider::elevenLabs, "elevenlabs"},
    {SecretsStore::Provider::braveSearch, "brave"},
}};

constexpr std::array<std::pair<SecretsStore::Source, std::string_view>, 4> kSourceRaw = {{
    {SecretsStore::Source::devOverride, "devOverride"},
    {SecretsStore::Source::devFile, "devFile"},
    {SecretsStore::Source::keychain, "keychain"},
    {SecretsStore::Source::none, "none"},
}};

template <class E, std::size_t N>
std::string_view toRaw(const std::array<std::pair<E, std::string_view>, N>& table, E value) noexcept {
    for (const auto& [e, raw] : table) {
        if (e == value) return raw;
    }
    return {};
}

template <class E, std::size_t N>
std::optional<E> fromRaw(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view raw) noexcept {
    for (const auto& [e, r] : table) {
        if (r == raw) return e;
    }
    return std::nullopt;
}

/// Keys read from a development file; nothing in this system fills it.
Guarded<std::optional<std::map<SecretsStore::Provider, std::string>>>& devFileCache() {
    static Guarded<std::optional<std::map<SecretsStore::Provider, std::string>>> cache;
    return cache;
}

} // namespace

std::string_view SecretsStore::toString(Provider provider) noexcept { return toRaw(kProviderRaw, provider); }

std::optional<SecretsStore::Provider> SecretsStore::providerFromString(std::string_view raw) noexcept {
    return fromRaw(kProviderRaw, raw);
}

std::string_view SecretsStore::toString(Source source) noexcept { return toRaw(kSourceRaw, source); }

std::optional<SecretsStore::Source> SecretsStore::sourceFromString(std::string_view raw) noexcept {
    return fromRaw(kSourceRaw, raw);
}

SecretsStore::AccessError::AccessError()
    : Error("providerKeysUnavailableInRelease", "Provider keys are not available in this build.") {}

bool SecretsStore::hasKey(Provider) { return false; }

std::optional<std::string> SecretsStore::key(Provider) { return std::nullopt; }

SecretsStore::Source SecretsStore::source(Provider) { return Source::none; }

void SecretsStore::setKey(std::string_view, Provider) { throw AccessError(); }

void SecretsStore::registerDevKey(const std::optional<std::string>&, Provider) {}

void SecretsStore::invalidateDevFileCache() {
    devFileCache().withLock([](auto& cache) { cache.reset(); });
}

} // namespace vesk::kit
