#include "Platform/Keychain/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

namespace vesk::platform {

namespace {

const SecretSchema kSchema = {
    "com.orvane.GenericPassword",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr const char* kContentType = "application/octet-stream";

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error != nullptr) g_error_free(error);
    }
    GError** out() {
        if (error != nullptr) g_clear_error(&error);
        return &error;
    }
};

template <class T>
struct ObjectDeleter {
    void operator()(T* object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using Ref = std::unique_ptr<T, ObjectDeleter<T>>;

struct ValueDeleter {
    void operator()(SecretValue* value) const noexcept {
        if (value != nullptr) secret_value_unref(value);
    }
};
using Value = std::unique_ptr<SecretValue, ValueDeleter>;

struct TableDeleter {
    void operator()(GHashTable* table) const noexcept {
        if (table != nullptr) g_hash_table_unref(table);
    }
};
using Attributes = std::unique_ptr<GHashTable, TableDeleter>;

/// The items of a search, each owning its reference.
using Items = std::vector<Ref<SecretItem>>;

/// The status of a failed call. Only an answer of the service that the
/// object does not exist reads as "not found"; everything else that is not
/// a lock is "not available", so a broken keyring never passes for an empty
/// one.
std::int32_t statusOf(const GError* error) {
    if (error == nullptr) return KeychainStatus::kNotAvailable;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED: return KeychainStatus::kInteractionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT: return KeychainStatus::kItemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS: return KeychainStatus::kDuplicateItem;
        default: return KeychainStatus::kNotAvailable;
        }
    }
    if (error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_ACCESS_DENIED) {
        return KeychainStatus::kAuthFailed;
    }
    return KeychainStatus::kNotAvailable;
}

Attributes attributesOf(const KeychainQuery& query) {
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(query.service.c_str()));
    if (query.account) g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(query.account->c_str()));
    return table;
}

bool hasNul(const KeychainQuery& query) {
    auto has = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    return has(query.service) || (query.account && has(*query.account));
}

/// The service with an open session, or the status of why not.
std::int32_t connect(Ref<SecretService>& service) {
    ErrorHolder error;
    service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!service) return statusOf(error.error);
    return KeychainStatus::kSuccess;
}

std::int32_t search(SecretService* service, const KeychainQuery& query, Items& items) {
    ErrorHolder error;
    Attributes attributes = attributesOf(query);
    GList* found = secret_service_search_sync(service, &kSchema, attributes.get(), SECRET_SEARCH_ALL, nullptr,
                                              error.out());
    if (error.error != nullptr) return statusOf(error.error);
    for (GList* at = found; at != nullptr; at = at->next) {
        items.emplace_back(static_cast<SecretItem*>(at->data));
    }
    g_list_free(found);
    return KeychainStatus::kSuccess;
}

/// Connects and finds the items of `query`: kItemNotFound when there are
/// none, the failure's status when the service could not be asked.
std::int32_t findItems(const KeychainQuery& query, Ref<SecretService>& service, Items& items) {
    if (auto status = connect(service); status != KeychainStatus::kSuccess) return status;
    if (auto status = search(service.get(), query, items); status != KeychainStatus::kSuccess) return status;
    return items.empty() ? KeychainStatus::kItemNotFound : KeychainStatus::kSuccess;
}

/// Makes `object` (an item or a collection) usable: already unlocked, or
/// unlocked through the service's prompt when the caller allows one.
std::int32_t ensureUnlocked(SecretService* service, gpointer object, bool locked, KeychainInteraction interaction) {
    if (!locked) return KeychainStatus::kSuccess;
    if (interaction == KeychainInteraction::fail) return KeychainStatus::kInteractionNotAllowed;
    ErrorHolder error;
    GList* objects = g_list_append(nullptr, object);
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service, objects, nullptr, &unlocked, error.out());
    g_list_free(objects);
    g_list_free_full(unlocked, g_object_unref);
    if (error.error != nullptr) return statusOf(error.error);
    // Nothing unlocked and no error: the prompt was dismissed or could not
    // be shown.
    return count > 0 ? KeychainStatus::kSuccess : KeychainStatus::kUserCanceled;
}

Value valueOf(crypto::ByteView data) {
    return Value(secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()),
                                  kContentType));
}

} // namespace

KeychainReadResult SecretServiceKeychain::copyData(const KeychainQuery& query) {
    if (query.domain == KeychainDomain::legacy) return {KeychainStatus::kItemNotFound, std::nullopt};
    if (hasNul(query)) return {KeychainStatus::kItemNotFound, std::nullopt};
    Ref<SecretService> service;
    Items items;
    if (auto status = findItems(query, service, items); status != KeychainStatus::kSuccess) {
        return {status, std::nullopt};
    }

    // The first match, preferring one that is readable without a prompt.
    SecretItem* item = items.front().get();
    for (const auto& candidate : items) {
        if (!secret_item_get_locked(candidate.get())) {
            item = candidate.get();
            break;
        }
    }
    if (auto status = ensureUnlocked(service.get(), item, secret_item_get_locked(item), query.interaction);
        status != KeychainStatus::kSuccess) {
        return {status, std::nullopt};
    }
    ErrorHolder error;
    if (!secret_item_load_secret_sync(item, nullptr, error.out())) return {statusOf(error.error), std::nullopt};
    Value value(secret_item_get_secret(item));
    if (!value) return {KeychainStatus::kDecode, std::nullopt};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (bytes == nullptr && length > 0) return {KeychainStatus::kDecode, std::nullopt};
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return {KeychainStatus::kSuccess, crypto::Bytes(begin, begin + length)};
}

std::int32_t SecretServiceKeychain::update(const KeychainQuery& query, crypto::ByteView data) {
    if (query.domain == KeychainDomain::legacy) return KeychainStatus::kNotAvailable;
    if (hasNul(query)) return KeychainStatus::kItemNotFound;
    Ref<SecretService> service;
    Items items;
    if (auto status = findItems(query, service, items); status != KeychainStatus::kSuccess) return status;
    Value value = valueOf(data);
    for (const auto& item : items) {
        if (auto status = ensureUnlocked(service.get(), item.get(), secret_item_get_locked(item.get()),
                                         query.interaction);
            status != KeychainStatus::kSuccess) {
            return status;
        }
        ErrorHolder error;
        if (!secret_item_set_secret_sync(item.get(), value.get(), nullptr, error.out())) {
            return statusOf(error.error);
        }
    }
    return KeychainStatus::kSuccess;
}

std::int32_t SecretServiceKeychain::add(const KeychainQuery& query, crypto::ByteView data, std::string_view label,
                                        bool /*accessibleAfterFirstUnlockThisDeviceOnly: items never leave the
                                                keyring of this user on this machine*/) {
    if (query.domain == KeychainDomain::legacy) return KeychainStatus::kNotAvailable;
    if (!query.account || hasNul(query)) return KeychainStatus::kNotAvailable;
    Ref<SecretService> service;
    if (auto status = connect(service); status != KeychainStatus::kSuccess) return status;
    ErrorHolder error;
    Ref<SecretCollection> collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                      SECRET_COLLECTION_NONE, nullptr, error.out()));
    // No default keyring: making one needs a new password from the user,
    // which is not ours to ask for here.
    if (!collection) return error.error != nullptr ? statusOf(error.error) : KeychainStatus::kNotAvailable;
    if (auto status = ensureUnlocked(service.get(), collection.get(), secret_collection_get_locked(collection.get()),
                                     query.interaction);
        status != KeychainStatus::kSuccess) {
        return status;
    }
    Attributes attributes = attributesOf(query);
    Value value = valueOf(data);
    const std::string labelText(label);
    Ref<SecretItem> item(secret_item_create_sync(collection.get(), &kSchema, attributes.get(), labelText.c_str(),
                                                 value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
    if (!item) return statusOf(error.error);
    return KeychainStatus::kSuccess;
}

std::int32_t SecretServiceKeychain::remove(const KeychainQuery& query) {
    if (query.domain == KeychainDomain::legacy) return KeychainStatus::kItemNotFound;
    if (hasNul(query)) return KeychainStatus::kItemNotFound;
    Ref<SecretService> service;
    Items items;
    if (auto status = findItems(query, service, items); status != KeychainStatus::kSuccess) return status;
    // Delete what can be deleted; report the first item that could not be.
    std::int32_t result = KeychainStatus::kSuccess;
    for (const auto& item : items) {
        std::int32_t status = ensureUnlocked(service.get(), item.get(), secret_item_get_locked(item.get()),
                                             query.interaction);
        if (status == KeychainStatus::kSuccess) {
            ErrorHolder error;
            if (!secret_item_delete_sync(item.get(), nullptr, error.out())) status = statusOf(error.error);
        }
        // An item that vanished meanwhile is as good as deleted.
        if (status != KeychainStatus::kSuccess && status != KeychainStatus::kItemNotFound &&
            result == KeychainStatus::kSuccess) {
            result = status;
        }
    }
    return result;
}

} // namespace vesk::platform
