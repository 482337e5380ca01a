#include "Platform/Keychain/FakeKeychain.h"

namespace vesk::platform {

std::optional<std::int32_t> FakeKeychain::scripted(Operation operation, const KeychainQuery& query) const {
    for (const auto& script : scripts_) {
        if (script.operation != operation) continue;
        if (script.domain && *script.domain != query.domain) continue;
        if (script.account && (!query.account || *script.account != *query.account)) continue;
        if (script.interaction && *script.interaction != query.interaction) continue;
        return script.status;
    }
    return std::nullopt;
}

bool FakeKeychain::matches(const ItemKey& key, const KeychainQuery& query) const {
    const auto& [domain, service, account] = key;
    return domain == query.domain && service == query.service && (!query.account || account == *query.account);
}

KeychainReadResult FakeKeychain::copyData(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Operation::copyData, query});
    if (auto status = scripted(Operation::copyData, query)) return {*status, std::nullopt};
    for (const auto& [key, item] : items_) {
        if (matches(key, query)) return {KeychainStatus::kSuccess, item.data};
    }
    return {KeychainStatus::kItemNotFound, std::nullopt};
}

std::int32_t FakeKeychain::update(const KeychainQuery& query, crypto::ByteView data) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Operation::update, query});
    if (auto status = scripted(Operation::update, query)) return *status;
    bool found = false;
    for (auto& [key, item] : items_) {
        if (matches(key, query)) {
            item.data = crypto::Bytes(data.begin(), data.end());
            found = true;
        }
    }
    return found ? KeychainStatus::kSuccess : KeychainStatus::kItemNotFound;
}

std::int32_t FakeKeychain::add(const KeychainQuery& query, crypto::ByteView data, std::string_view label,
                               bool accessibleAfterFirstUnlockThisDeviceOnly) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Operation::add, query});
    if (auto status = scripted(Operation::add, query)) return *status;
    if (!query.account) return KeychainStatus::kNotAvailable;
    ItemKey key{query.domain, query.service, *query.account};
    if (items_.contains(key)) return KeychainStatus::kDuplicateItem;
    items_[key] = Item{crypto::Bytes(data.begin(), data.end()), std::string(label),
                       accessibleAfterFirstUnlockThisDeviceOnly};
    return KeychainStatus::kSuccess;
}

std::int32_t FakeKeychain::remove(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Operation::remove, query});
    if (auto status = scripted(Operation::remove, query)) return *status;
    const auto removed = std::erase_if(items_, [&](const auto& entry) { return matches(entry.first, query); });
    return removed > 0 ? KeychainStatus::kSuccess : KeychainStatus::kItemNotFound;
}

void FakeKeychain::setItem(KeychainDomain domain, const std::string& service, const std::string& account,
                           std::optional<crypto::Bytes> data, std::string label) {
    std::lock_guard lock(mutex_);
    items_[{domain, service, account}] = Item{std::move(data), std::move(label), false};
}

std::optional<FakeKeychain::Item> FakeKeychain::item(KeychainDomain domain, const std::string& service,
                                                     const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find({domain, service, account});
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

void FakeKeychain::script(Script script) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
}

void FakeKeychain::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

std::vector<FakeKeychain::Call> FakeKeychain::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeKeychain::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

} // namespace vesk::platform
