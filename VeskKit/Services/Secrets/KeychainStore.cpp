#include "VeskKit/Services/Secrets/KeychainStore.h"

#include "Base/Json/Enum.h"
#include "Base/Text/Unicode.h"
#include "Platform/Keychain/SecretServiceKeychain.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::kit {

namespace {

using Status = platform::KeychainStatus;

constexpr std::pair<KeychainStore::Key, std::string_view> kKeyRaw[] = {
    {KeychainStore::Key::anthropicAPIKey, "anthropic-api-key"},
    {KeychainStore::Key::openaiAPIKey, "openai-api-key"},
    {KeychainStore::Key::elevenLabsAPIKey, "elevenlabs-api-key"},
    {KeychainStore::Key::braveSearchAPIKey, "brave-search-api-key"},
    {KeychainStore::Key::hostedProxyDeviceToken, "hosted-proxy-device-token"},
    {KeychainStore::Key::frameMasterKey, "frame-master-key"},
};
constexpr json::EnumTable<KeychainStore::Key> kKeyTable{"KeychainStore.Key", kKeyRaw};

/// The entitlement keys any one of which makes the data-protection keychain
/// usable for the app.
constexpr std::array<std::string_view, 4> kKeychainEntitlements = {
    "keychain-access-groups",
    "com.apple.application-identifier",
    "application-identifier",
    "com.apple.security.application-groups",
};

std::optional<std::string> utf8(const std::optional<crypto::Bytes>& data) {
    if (!data) return std::nullopt;
    std::string text = crypto::toString(*data);
    if (!text::isValidUTF8(text)) return std::nullopt;
    return text;
}

} // namespace

std::string_view KeychainStore::toString(Key key) { return kKeyTable.toString(key); }

std::optional<KeychainStore::Key> KeychainStore::keyFromString(std::string_view raw) {
    return kKeyTable.fromString(raw);
}

KeychainStore::KeychainError::KeychainError(std::int32_t status)
    : CaseError(Case::unexpectedStatus, "The keychain answered with status " + std::to_string(status) + "."),
      status_(status) {}

struct KeychainStore::Observation::Registry {
    std::mutex mutex;
    std::uint64_t nextID = 1;
    std::map<std::uint64_t, std::function<void()>> observers;
};

KeychainStore::Observation::Observation(Observation&& other) noexcept
    : registry_(std::exchange(other.registry_, {})), id_(other.id_) {}

KeychainStore::Observation& KeychainStore::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::exchange(other.registry_, {});
        id_ = other.id_;
    }
    return *this;
}

KeychainStore::Observation::~Observation() { reset(); }

void KeychainStore::Observation::reset() {
    if (auto registry = registry_.lock()) {
        std::lock_guard lock(registry->mutex);
        registry->observers.erase(id_);
    }
    registry_.reset();
}

KeychainStore::KeychainStore(std::shared_ptr<platform::Keychain> keychain, EntitlementsReader entitlements)
    : keychain_(std::move(keychain)),
      entitlements_(std::move(entitlements)),
      observers_(std::make_shared<Observation::Registry>()) {}

KeychainStore::~KeychainStore() = default;

KeychainStore& KeychainStore::shared() {
    static KeychainStore store(std::make_shared<platform::SecretServiceKeychain>());
    return store;
}

platform::KeychainQuery KeychainStore::query(Store store, std::optional<std::string_view> account,
                                             Interaction interaction) const {
    platform::KeychainQuery q;
    q.domain = store;
    q.service = std::string(kService);
    if (account) q.account = std::string(*account);
    q.interaction = interaction;
    return q;
}

void KeychainStore::record(std::string_view account, std::int32_t status) {
    const bool changed = state_.withLock([&](State& state) {
        switch (status) {
        case Status::kSuccess:
        case Status::kItemNotFound: {
            auto found = state.pendingAccounts.find(account);
            if (found == state.pendingAccounts.end()) return false;
            state.pendingAccounts.erase(found);
            return true;
        }
        case Status::kInteractionNotAllowed:
        case Status::kAuthFailed:
        case Status::kNotAvailable:
        case Status::kUserCanceled:
            return state.pendingAccounts.emplace(account).second;
        default:
            return false;
        }
    });
    if (changed) postAccessChanged();
}

void KeychainStore::postAccessChanged() {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& [id, observer] : observers_->observers) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer();
}

std::optional<crypto::Bytes> KeychainStore::dataChecked(std::string_view account, Interaction interaction) {
    auto recovered = state_.read([&](const State& state) -> std::optional<crypto::Bytes> {
        auto found = state.recoveredValues.find(account);
        if (found == state.recoveredValues.end()) return std::nullopt;
        return found->second;
    });
    if (recovered) return recovered;

    platform::KeychainReadResult result = keychain_->copyData(query(Store::dataProtection, account, interaction));
    if (result.status == Status::kMissingEntitlement || result.status == Status::kItemNotFound) {
        result = keychain_->copyData(query(Store::legacy, account, interaction));
        if (result.status == Status::kItemNotFound) {
            record(account, Status::kItemNotFound);
            return std::nullopt;
        }
    }
    std::int32_t status = result.status;
    if (status == Status::kSuccess && !result.data) status = Status::kDecode;
    if (status != Status::kSuccess) {
        record(account, status);
        throw KeychainError(status);
    }
    if (interaction == Interaction::allow) {
        state_.withLock([&](State& state) { state.recoveredValues.insert_or_assign(std::string(account), *result.data); });
    }
    record(account, Status::kSuccess);
    return std::move(result.data);
}

std::optional<crypto::Bytes> KeychainStore::dataChecked(Key key) { return dataChecked(toString(key), Interaction::fail); }

std::optional<std::string> KeychainStore::stringChecked(Key key) { return utf8(dataChecked(key)); }

std::optional<crypto::Bytes> KeychainStore::data(Key key) { return data(toString(key)); }

std::optional<crypto::Bytes> KeychainStore::data(std::string_view account) {
    try {
        return dataChecked(account, Interaction::fail);
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

std::optional<std::string> KeychainStore::string(Key key) { return utf8(data(key)); }

std::optional<std::string> KeychainStore::string(std::string_view account) { return utf8(data(account)); }

std::int32_t KeychainStore::write(Store store, std::string_view account, crypto::ByteView data) {
    const auto q = query(store, account, Interaction::fail);
    std::int32_t status = keychain_->update(q, data);
    if (status == Status::kItemNotFound) {
        // Only an item made in the data-protection keychain carries the
        // this-device-only accessibility.
        status = keychain_->add(q, data, kItemLabel, store == Store::dataProtection);
    }
    return status;
}

void KeychainStore::set(crypto::ByteView data, std::string_view account) {
    (void)dataChecked(account, Interaction::fail);

    std::int32_t status = write(Store::dataProtection, account, data);
    auto forget = [&] {
        state_.withLock([&](State& state) {
            if (auto found = state.recoveredValues.find(account); found != state.recoveredValues.end()) {
                state.recoveredValues.erase(found);
            }
        });
    };
    if (status == Status::kMissingEntitlement) {
        status = write(Store::legacy, account, data);
        record(account, status);
        if (status != Status::kSuccess) throw KeychainError(status);
        forget();
        return;
    }
    if (status != Status::kSuccess) {
        record(account, status);
        throw KeychainError(status);
    }
    (void)keychain_->remove(query(Store::legacy, account, Interaction::fail));
    record(account, Status::kSuccess);
    forget();
}

void KeychainStore::set(crypto::ByteView data, Key key) { set(data, toString(key)); }

void KeychainStore::setString(std::string_view text, std::string_view account) { set(crypto::asBytes(text), account); }

void KeychainStore::setString(std::string_view text, Key key) { set(crypto::asBytes(text), toString(key)); }

void KeychainStore::remove(std::string_view account) {
    state_.withLock([&](State& state) {
        if (auto found = state.recoveredValues.find(account); found != state.recoveredValues.end()) {
            state.recoveredValues.erase(found);
        }
    });
    (void)keychain_->remove(query(Store::dataProtection, account, Interaction::fail));
    (void)keychain_->remove(query(Store::legacy, account, Interaction::fail));
}

void KeychainStore::remove(Key key) { remove(toString(key)); }

bool KeychainStore::dataProtectionUnusable() const {
    if (!entitlements_) return false;
    const auto keys = entitlements_();
    if (!keys) return false; // an unreadable signature proves nothing
    return std::ranges::none_of(kKeychainEntitlements, [&](std::string_view wanted) {
        return std::ranges::find(*keys, wanted) != keys->end();
    });
}

void KeychainStore::deleteAllChecked() {
    state_.withLock([](State& state) { state.recoveredValues.clear(); });
    const bool unusable = dataProtectionUnusable();
    std::vector<ErasureResult> results;
    for (Store store : {Store::dataProtection, Store::legacy}) {
        results.push_back({store, keychain_->remove(query(store, std::nullopt, Interaction::fail))});
    }
    for (const auto& result : results) {
        const bool accepted =
            result.status == Status::kSuccess || result.status == Status::kItemNotFound ||
            (result.status == Status::kMissingEntitlement && result.store == Store::dataProtection && unusable);
        if (!accepted) throw KeychainError(result.status);
    }
    state_.withLock([](State& state) { state.pendingAccounts.clear(); });
    postAccessChanged();
}

void KeychainStore::deleteAll() {
    try {
        deleteAllChecked();
    } catch (const KeychainError&) {
    }
}

bool KeychainStore::needsUserAccess() const {
    return state_.read([](const State& state) { return !state.pendingAccounts.empty(); });
}

void KeychainStore::recoverPendingAccess() {
    // std::set keeps the names in ascending order.
    const auto accounts = state_.read([](const State& state) {
        return std::vector<std::string>(state.pendingAccounts.begin(), state.pendingAccounts.end());
    });
    for (const auto& account : accounts) {
        try {
            (void)dataChecked(account, Interaction::allow);
        } catch (const KeychainError&) {
            // The read recorded its own status.
        }
    }
}

KeychainStore::Observation KeychainStore::observeAccessChanged(std::function<void()> observer) {
    std::lock_guard lock(observers_->mutex);
    const std::uint64_t id = observers_->nextID++;
    observers_->observers.emplace(id, std::move(observer));
    return Observation(observers_, id);
}

} // namespace vesk::kit
