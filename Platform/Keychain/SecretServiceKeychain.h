#pragma once

#include "Platform/Keychain/Keychain.h"

#include <string>

namespace vesk::platform {

/// The keychain over the Secret Service of the session bus (libsecret).
///
/// Items are stored under a schema of our own (attributes "service" and
/// "account"), in the default collection; searches look in every collection
/// and see locked items too, so a locked keyring never reads as "not found".
///
/// Statuses:
/// - no session bus, no Secret Service, or no default collection to write
///   into: kNotAvailable;
/// - a locked item or collection with `fail`: kInteractionNotAllowed. It is
///   never unlocked silently;
/// - a locked one with `allow`: the Secret Service's unlock prompt; a
///   dismissed prompt (or one that could not be shown) gives kUserCanceled;
/// - kItemNotFound only when the service answered that nothing matches;
/// - an item whose value the service would not hand out: kDecode;
/// - any other failure of the service: kNotAvailable, never kItemNotFound.
/// The `legacy` domain holds nothing: reads and deletes give kItemNotFound
/// and writes kNotAvailable. Nothing is ever kept in a file or in memory
/// here as a fallback.
class SecretServiceKeychain final : public Keychain {
public:
    /// The schema name stored with every item ("xdg:schema").
    static constexpr std::string_view kSchemaName = "com.orvane.GenericPassword";

    KeychainReadResult copyData(const KeychainQuery& query) override;
    std::int32_t update(const KeychainQuery& query, crypto::ByteView data) override;
    std::int32_t add(const KeychainQuery& query, crypto::ByteView data, std::string_view label,
                     bool accessibleAfterFirstUnlockThisDeviceOnly) override;
    std::int32_t remove(const KeychainQuery& query) override;
};

} // namespace vesk::platform
