#include "VeskKit/Services/Secrets/SecretsStore.h"

#include "Base/Concurrency/Guarded.h"
#include "Base/Json/Enum.h"

#include <map>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<SecretsStore::Provider, std::string_view> kProviderRaw[] = {
    {SecretsStore::Provider::anthropic, "anthropic"},
    {SecretsStore::Provider::openai, "openai"},
    {SecretsStore::Provider::elevenLabs, "elevenlabs"},
    {SecretsStore::Provider::braveSearch, "brave"},
};
constexpr json::EnumTable<SecretsStore::Provider> kProviderTable{"SecretsStore.Provider", kProviderRaw};

constexpr std::pair<SecretsStore::Source, std::string_view> kSourceRaw[] = {
    {SecretsStore::Source::devOverride, "devOverride"},
    {SecretsStore::Source::devFile, "devFile"},
    {SecretsStore::Source::keychain, "keychain"},
    {SecretsStore::Source::none, "none"},
};
constexpr json::EnumTable<SecretsStore::Source> kSourceTable{"SecretsStore.Source", kSourceRaw};

/// Keys read from a development file; nothing in this system fills it.
Guarded<std::optional<std::map<SecretsStore::Provider, std::string>>>& devFileCache() {
    static Guarded<std::optional<std::map<SecretsStore::Provider, std::string>>> cache;
    return cache;
}

} // namespace

std::string_view SecretsStore::toString(Provider provider) { return kProviderTable.toString(provider); }

std::optional<SecretsStore::Provider> SecretsStore::providerFromString(std::string_view raw) {
    return kProviderTable.fromString(raw);
}

std::string_view SecretsStore::toString(Source source) { return kSourceTable.toString(source); }

std::optional<SecretsStore::Source> SecretsStore::sourceFromString(std::string_view raw) {
    return kSourceTable.fromString(raw);
}

SecretsStore::AccessError::AccessError()
    : CaseError(Case::providerKeysUnavailableInRelease, "Provider keys are not available in this build.") {}

bool SecretsStore::hasKey(Provider) { return false; }

std::optional<std::string> SecretsStore::key(Provider) { return std::nullopt; }

SecretsStore::Source SecretsStore::source(Provider) { return Source::none; }

void SecretsStore::setKey(std::string_view, Provider) { throw AccessError(); }

void SecretsStore::registerDevKey(const std::optional<std::string>&, Provider) {}

void SecretsStore::invalidateDevFileCache() {
    devFileCache().withLock([](auto& cache) { cache.reset(); });
}

} // namespace vesk::kit
