#pragma once

#include "Base/Concurrency/Guarded.h"
#include "Base/Core/Error.h"
#include "Base/Crypto/Bytes.h"
#include "Platform/Keychain/Keychain.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::kit {

/// The one case of KeychainStore::KeychainError.
enum class KeychainErrorCase { unexpectedStatus };

inline constexpr std::pair<KeychainErrorCase, std::string_view> kKeychainErrorCaseRaw[] = {
    {KeychainErrorCase::unexpectedStatus, "unexpectedStatus"},
};

constexpr std::string_view toString(KeychainErrorCase errorCase) { return rawCode(kKeychainErrorCaseRaw, errorCase); }

/// The system's secrets: generic-password items of the one service
/// "com.orvane" in the keychain, by account.
///
/// - Reads never let the keychain ask the user unless `allow` is passed, and
///   only `recoverPendingAccess()` passes it. A read refused because the
///   keychain wants the user's approval marks the account as waiting
///   (`needsUserAccess()`); values obtained later with the user's approval
///   stay in memory for the rest of the process, so silent reads succeed.
/// - Every change of the set of waiting accounts is announced to the
///   observers of `accessChanged`, on the thread that made it, after the
///   store's lock is released.
/// - The data-protection keychain is preferred; the legacy one is read when
///   the first has no item, and written only when the first is unusable for
///   this app (kMissingEntitlement). A successful write removes the legacy
///   copy, so items move over as they are rewritten.
/// - A missing item reads as none; every failure is a KeychainError carrying
///   the keychain's status. No value is ever kept in a file or in the clear
///   outside the keychain.
///
/// The process's instance is `shared()`; tests make their own over a fake.
/// Safe to call from any thread; keychain calls and observers run outside
/// the lock. Two writers of one account are not serialised: the keychain's
/// own order decides which value remains.
class KeychainStore {
public:
    static constexpr std::string_view kService = "com.orvane";
    /// The label of items this store creates.
    static constexpr std::string_view kItemLabel = "Ask Tavren";
    /// The name of the notification of a change of the waiting set.
    static constexpr std::string_view kAccessChanged = "AskTavrenKeychainAccessChanged";

    /// The known accounts.
    enum class Key {
        anthropicAPIKey,
        openaiAPIKey,
        elevenLabsAPIKey,
        braveSearchAPIKey,
        hostedProxyDeviceToken,
        frameMasterKey,
    };
    /// The account of `key` ("anthropic-api-key", ...).
    static std::string_view toString(Key key);
    /// The key whose account is exactly `raw`; none for any other text.
    static std::optional<Key> keyFromString(std::string_view raw);

    using Store = platform::KeychainDomain;
    using Interaction = platform::KeychainInteraction;

    /// The one failure: `unexpectedStatus` with the keychain's status code.
    /// Two errors are equal when their status codes are.
    class KeychainError : public CaseError<KeychainErrorCase> {
    public:
        explicit KeychainError(std::int32_t status);
        std::int32_t status() const noexcept { return status_; }
        friend bool operator==(const KeychainError& a, const KeychainError& b) noexcept {
            return a.status_ == b.status_;
        }

    private:
        std::int32_t status_;
    };

    /// The outcome of erasing one store.
    struct ErasureResult {
        Store store;
        std::int32_t status;
        bool operator==(const ErasureResult&) const = default;
    };

    /// The entitlement keys of the app's own signature; none when the
    /// signing information cannot be read.
    using EntitlementsReader = std::function<std::optional<std::vector<std::string>>()>;

    /// Keeps an observer of `accessChanged` registered while it lives.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        ~Observation();
        void reset();

    private:
        friend class KeychainStore;
        struct Registry;
        Observation(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
        std::weak_ptr<Registry> registry_;
        std::uint64_t id_ = 0;
    };

    /// `entitlements` decides whether the data-protection keychain counts as
    /// unusable when erasing; without one the signature counts as unreadable
    /// (so the keychain counts as usable).
    explicit KeychainStore(std::shared_ptr<platform::Keychain> keychain, EntitlementsReader entitlements = {});
    ~KeychainStore();
    KeychainStore(const KeychainStore&) = delete;
    KeychainStore& operator=(const KeychainStore&) = delete;

    /// The process's store, over the Secret Service; made on first use.
    static KeychainStore& shared();

    // Reading.
    /// The account's value; none when the item does not exist. Throws
    /// KeychainError.
    std::optional<crypto::Bytes> dataChecked(std::string_view account, Interaction interaction);
    /// As above for a known account, without interaction.
    std::optional<crypto::Bytes> dataChecked(Key key);
    /// Read without interaction and decoded as UTF-8; none when missing or
    /// not valid UTF-8. Throws KeychainError.
    std::optional<std::string> stringChecked(Key key);
    /// Read without interaction; every failure gives none.
    std::optional<crypto::Bytes> data(Key key);
    std::optional<crypto::Bytes> data(std::string_view account);
    /// As `data`, decoded as UTF-8; invalid text gives none.
    std::optional<std::string> string(Key key);
    std::optional<std::string> string(std::string_view account);

    // Writing. Throws KeychainError, also when the silent read that comes
    // first fails (nothing is written then).
    void set(crypto::ByteView data, std::string_view account);
    void set(crypto::ByteView data, Key key);
    void setString(std::string_view text, std::string_view account);
    void setString(std::string_view text, Key key);

    // Deleting.
    /// Removes the account's item from both stores and its remembered value;
    /// never fails. (The keychain's "delete".)
    void remove(std::string_view account);
    void remove(Key key);
    /// Removes every item of the service from both stores. Throws
    /// KeychainError with the first status not accepted.
    void deleteAllChecked();
    /// As deleteAllChecked(), ignoring every failure.
    void deleteAll();

    // Access recovery.
    /// True while some account waits for the user's approval.
    bool needsUserAccess() const;
    /// Retries every waiting account (in ascending order) with `allow`;
    /// never fails.
    void recoverPendingAccess();
    /// Calls `observer` after every change of the waiting set.
    [[nodiscard]] Observation observeAccessChanged(std::function<void()> observer);

private:
    struct State {
        std::set<std::string, std::less<>> pendingAccounts;
        std::map<std::string, crypto::Bytes, std::less<>> recoveredValues;
    };

    platform::KeychainQuery query(Store store, std::optional<std::string_view> account, Interaction interaction) const;
    void record(std::string_view account, std::int32_t status);
    std::int32_t write(Store store, std::string_view account, crypto::ByteView data);
    bool dataProtectionUnusable() const;
    void postAccessChanged();

    std::shared_ptr<platform::Keychain> keychain_;
    EntitlementsReader entitlements_;
    Guarded<State> state_;
    std::shared_ptr<Observation::Registry> observers_;
};

} // namespace vesk::kit
