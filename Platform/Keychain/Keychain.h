#pragma once

#include "Base/Crypto/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {

/// The status codes of keychain operations, with the values the keychain
/// services of the other platform use, so that stored diagnostics and the
/// callers' rules keep their meaning.
struct KeychainStatus {
    KeychainStatus() = delete;

    static constexpr std::int32_t kSuccess = 0;
    /// The item is confirmed absent. Never used for a keychain that could
    /// not be asked: callers create new secrets (a new master key that
    /// orphans what the old one protected) on this status.
    static constexpr std::int32_t kItemNotFound = -25300;
    static constexpr std::int32_t kDuplicateItem = -25299;
    static constexpr std::int32_t kMissingEntitlement = -34018;
    /// The keychain is locked and the caller allowed no prompt.
    static constexpr std::int32_t kInteractionNotAllowed = -25308;
    static constexpr std::int32_t kAuthFailed = -25293;
    /// No keychain service could be reached (no session bus, no Secret
    /// Service, no keyring to write into).
    static constexpr std::int32_t kNotAvailable = -25291;
    /// The user dismissed the unlock prompt.
    static constexpr std::int32_t kUserCanceled = -128;
    /// The item exists but its value could not be had.
    static constexpr std::int32_t kDecode = -26275;
};

/// Which keychain a query addresses. `dataProtection` is the system's
/// keychain service; `legacy` is the older per-user keychain of the other
/// platform, which has no counterpart here: it holds nothing.
enum class KeychainDomain { dataProtection, legacy };

/// Whether the keychain may ask the user (to unlock it) to answer a query.
enum class KeychainInteraction { fail, allow };

/// Generic-password items of one service, by account.
struct KeychainQuery {
    KeychainDomain domain = KeychainDomain::dataProtection;
    std::string service;
    /// None matches every item of the service (for deletes).
    std::optional<std::string> account;
    KeychainInteraction interaction = KeychainInteraction::fail;
};

struct KeychainReadResult {
    std::int32_t status = KeychainStatus::kItemNotFound;
    /// The item's value; may be absent with kSuccess when the keychain gave
    /// nothing back, which callers must treat as a failed read.
    std::optional<crypto::Bytes> data;
};

/// The keychain: generic-password items addressed by service and account,
/// with the four item operations and their status codes. Implementations are
/// safe to call from any thread; a call with `allow` may block while the
/// user answers an unlock prompt.
class Keychain {
public:
    virtual ~Keychain() = default;

    /// The value of the first item matching the query.
    virtual KeychainReadResult copyData(const KeychainQuery& query) = 0;
    /// Replaces the value of every matching item; kItemNotFound when none.
    virtual std::int32_t update(const KeychainQuery& query, crypto::ByteView data) = 0;
    /// Creates an item (the query names its account). `label` is the name
    /// shown in keychain tools. `accessibleAfterFirstUnlockThisDeviceOnly`
    /// asks that the item never leave this device and be readable once the
    /// user has unlocked it after start; keychains without that notion
    /// ignore it.
    virtual std::int32_t add(const KeychainQuery& query, crypto::ByteView data, std::string_view label,
                             bool accessibleAfterFirstUnlockThisDeviceOnly) = 0;
    /// Deletes every matching item; kItemNotFound when none matched.
    virtual std::int32_t remove(const KeychainQuery& query) = 0;
};

} // namespace vesk::platform
