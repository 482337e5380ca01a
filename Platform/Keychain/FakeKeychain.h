#pragma once

#include "Platform/Keychain/Keychain.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vesk::platform {

/// An in-memory keychain for tests: items in both domains, statuses scripted
/// per operation, and a record of every call.
///
/// Without scripts it behaves as a keychain does: reads of a missing item
/// give kItemNotFound, `update` of one gives kItemNotFound, `add` of an
/// existing one kDuplicateItem, `remove` of nothing kItemNotFound.
class FakeKeychain final : public Keychain {
public:
    enum class Operation { copyData, update, add, remove };

    struct Item {
        /// None: an item that exists but gives no value back.
        std::optional<crypto::Bytes> data;
        std::string label;
        bool accessibleAfterFirstUnlockThisDeviceOnly = false;
    };

    /// A scripted answer: calls that match every given field return
    /// `status` and change nothing. The first matching script wins.
    struct Script {
        Operation operation;
        std::optional<KeychainDomain> domain;
        std::optional<std::string> account;
        std::optional<KeychainInteraction> interaction;
        std::int32_t status;
    };

    struct Call {
        Operation operation;
        KeychainQuery query;
    };

    KeychainReadResult copyData(const KeychainQuery& query) override;
    std::int32_t update(const KeychainQuery& query, crypto::ByteView data) override;
    std::int32_t add(const KeychainQuery& query, crypto::ByteView data, std::string_view label,
                     bool accessibleAfterFirstUnlockThisDeviceOnly) override;
    std::int32_t remove(const KeychainQuery& query) override;

    /// Puts an item in place without recording a call.
    void setItem(KeychainDomain domain, const std::string& service, const std::string& account,
                 std::optional<crypto::Bytes> data, std::string label = {});
    std::optional<Item> item(KeychainDomain domain, const std::string& service, const std::string& account) const;

    void script(Script script);
    void clearScripts();

    std::vector<Call> calls() const;
    void clearCalls();

private:
    using ItemKey = std::tuple<KeychainDomain, std::string, std::string>;

    std::optional<std::int32_t> scripted(Operation operation, const KeychainQuery& query) const;
    bool matches(const ItemKey& key, const KeychainQuery& query) const;

    mutable std::mutex mutex_;
    std::map<ItemKey, Item> items_;
    std::vector<Script> scripts_;
    std::vector<Call> calls_;
};

} // namespace vesk::platform
