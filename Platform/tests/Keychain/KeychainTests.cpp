// The keyring set-up below opens a collection by its object path, which
// libsecret keeps behind this switch.
#define SECRET_API_SUBJECT_TO_CHANGE

#include "Platform/Keychain/FakeKeychain.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace vesk::platform {
namespace {

using Status = KeychainStatus;

crypto::Bytes bytes(std::string_view text) { return crypto::toBytes(text); }

KeychainQuery query(std::string service, std::optional<std::string> account,
                    KeychainInteraction interaction = KeychainInteraction::fail,
                    KeychainDomain domain = KeychainDomain::dataProtection) {
    return KeychainQuery{domain, std::move(service), std::move(account), interaction};
}

TEST(FakeKeychain, BehavesAsAKeychainAndAnswersScriptsFirst) {
    FakeKeychain keychain;
    const auto q = query("svc", "acct");
    EXPECT_EQ(keychain.copyData(q).status, Status::kItemNotFound);
    EXPECT_EQ(keychain.update(q, bytes("x")), Status::kItemNotFound);
    EXPECT_EQ(keychain.add(q, bytes("x"), "label", true), Status::kSuccess);
    EXPECT_EQ(keychain.add(q, bytes("y"), "label", true), Status::kDuplicateItem);
    EXPECT_EQ(keychain.copyData(q).data, bytes("x"));
    EXPECT_EQ(keychain.copyData(query("svc", "acct", KeychainInteraction::fail, KeychainDomain::legacy)).status,
              Status::kItemNotFound);

    keychain.script({FakeKeychain::Operation::copyData, std::nullopt, "acct", KeychainInteraction::fail,
                     Status::kInteractionNotAllowed});
    EXPECT_EQ(keychain.copyData(q).status, Status::kInteractionNotAllowed);
    EXPECT_EQ(keychain.copyData(query("svc", "acct", KeychainInteraction::allow)).data, bytes("x"));

    EXPECT_EQ(keychain.remove(query("svc", std::nullopt)), Status::kSuccess);
    EXPECT_FALSE(keychain.item(KeychainDomain::dataProtection, "svc", "acct"));
    EXPECT_EQ(keychain.calls().size(), 9u);
}

// ---------------------------------------------------------------------------
// The Secret Service. These tests run only inside the test command's private
// session bus (scripts/with-test-session sets VESK_TEST_SECRET_SERVICE=1), so
// they never touch a developer's own keyring. Each uses a service name of its
// own, and they take turns (SecretServiceTurn) because one locks a collection.

bool secretServiceUnderTest() {
    const char* flag = std::getenv("VESK_TEST_SECRET_SERVICE");
    return flag != nullptr && std::string_view(flag) == "1";
}

#define REQUIRE_TEST_SECRET_SERVICE()                                                                   \
    if (!secretServiceUnderTest()) GTEST_SKIP() << "needs the private keyring of scripts/with-test-session"; \
    const testing::SecretServiceTurn secretServiceTurn

std::string uniqueService(std::string_view name) {
    static std::atomic<int> counter{0};
    return "com.orvane.test." + std::string(name) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter++);
}

TEST(SecretServiceKeychain, StoresReadsReplacesAndDeletesItems) {
    REQUIRE_TEST_SECRET_SERVICE();
    SecretServiceKeychain keychain;
    const std::string service = uniqueService("roundtrip");
    const auto q = query(service, "frame-master-key");
    const crypto::Bytes binary = {0x00, 0xff, 0x10, 0x00, 0x7f};

    EXPECT_EQ(keychain.copyData(q).status, Status::kItemNotFound);
    EXPECT_EQ(keychain.update(q, binary), Status::kItemNotFound);
    ASSERT_EQ(keychain.add(q, binary, "Ask Tavren", true), Status::kSuccess);
    auto read = keychain.copyData(q);
    EXPECT_EQ(read.status, Status::kSuccess);
    EXPECT_EQ(read.data, binary);

    EXPECT_EQ(keychain.update(q, bytes("second")), Status::kSuccess);
    EXPECT_EQ(keychain.copyData(q).data, bytes("second"));
    EXPECT_EQ(keychain.copyData(query(service, "other-account")).status, Status::kItemNotFound);

    EXPECT_EQ(keychain.remove(q), Status::kSuccess);
    EXPECT_EQ(keychain.copyData(q).status, Status::kItemNotFound);
    EXPECT_EQ(keychain.remove(q), Status::kItemNotFound);
}

TEST(SecretServiceKeychain, AnEmptyValueIsAValue) {
    REQUIRE_TEST_SECRET_SERVICE();
    SecretServiceKeychain keychain;
    const auto q = query(uniqueService("empty"), "token");
    ASSERT_EQ(keychain.add(q, crypto::Bytes{}, "Ask Tavren", true), Status::kSuccess);
    auto read = keychain.copyData(q);
    EXPECT_EQ(read.status, Status::kSuccess);
    EXPECT_EQ(read.data, crypto::Bytes{});
    keychain.remove(q);
}

TEST(SecretServiceKeychain, DeletingAServiceLeavesOtherServicesAlone) {
    REQUIRE_TEST_SECRET_SERVICE();
    SecretServiceKeychain keychain;
    const std::string mine = uniqueService("erase");
    const std::string other = uniqueService("keep");
    ASSERT_EQ(keychain.add(query(mine, "a"), bytes("1"), "Ask Tavren", true), Status::kSuccess);
    ASSERT_EQ(keychain.add(query(mine, "b"), bytes("2"), "Ask Tavren", true), Status::kSuccess);
    ASSERT_EQ(keychain.add(query(other, "a"), bytes("3"), "Ask Tavren", true), Status::kSuccess);

    EXPECT_EQ(keychain.remove(query(mine, std::nullopt)), Status::kSuccess);

    EXPECT_EQ(keychain.copyData(query(mine, "a")).status, Status::kItemNotFound);
    EXPECT_EQ(keychain.copyData(query(mine, "b")).status, Status::kItemNotFound);
    EXPECT_EQ(keychain.copyData(query(other, "a")).data, bytes("3"));
    EXPECT_EQ(keychain.remove(query(mine, std::nullopt)), Status::kItemNotFound);
    keychain.remove(query(other, std::nullopt));
}

TEST(SecretServiceKeychain, TheLegacyDomainHoldsNothingAndIsNeverWritten) {
    REQUIRE_TEST_SECRET_SERVICE();
    SecretServiceKeychain keychain;
    const std::string service = uniqueService("legacy");
    const auto legacy = query(service, "a", KeychainInteraction::fail, KeychainDomain::legacy);
    ASSERT_EQ(keychain.add(query(service, "a"), bytes("modern"), "Ask Tavren", true), Status::kSuccess);

    EXPECT_EQ(keychain.copyData(legacy).status, Status::kItemNotFound);
    EXPECT_EQ(keychain.remove(legacy), Status::kItemNotFound);
    EXPECT_EQ(keychain.update(legacy, bytes("x")), Status::kNotAvailable);
    EXPECT_EQ(keychain.add(legacy, bytes("x"), "Ask Tavren", false), Status::kNotAvailable);
    EXPECT_EQ(keychain.copyData(query(service, "a")).data, bytes("modern"));
    keychain.remove(query(service, std::nullopt));
}

/// A keyring of its own, made and unlocked with a password through the
/// keyring daemon's own interface (the standard interface would prompt), so
/// a test can lock it without disturbing the tests that use the default one.
class LockableCollection {
public:
    LockableCollection() {
        GError* error = nullptr;
        service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        check(error);
        connection_ = g_dbus_proxy_get_connection(G_DBUS_PROXY(service_));
        GVariant* opened = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                                g_variant_new("(sv)", "plain", g_variant_new_string("")));
        GVariant* output = nullptr;
        const char* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        session_ = session;
        g_variant_unref(output);
        g_variant_unref(opened);

        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string("vesk lock test"));
        GVariant* created = call("/org/freedesktop/secrets", kInternalInterface, "CreateWithMasterPassword",
                                 g_variant_new("(@a{sv}@(oayays))", g_variant_builder_end(&properties), password()));
        const char* path = nullptr;
        g_variant_get(created, "(&o)", &path);
        path_ = path;
        g_variant_unref(created);
        collection_ = secret_collection_new_for_dbus_path_sync(service_, path_.c_str(), SECRET_COLLECTION_NONE,
                                                               nullptr, &error);
        check(error);
    }
    ~LockableCollection() {
        unlock();
        GError* error = nullptr;
        secret_collection_delete_sync(collection_, nullptr, &error);
        if (error != nullptr) g_error_free(error);
        g_object_unref(collection_);
        g_object_unref(service_);
    }

    void store(const std::string& service, const std::string& account, std::string_view value) {
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
        static const SecretSchema schema = {
            "com.orvane.GenericPassword", SECRET_SCHEMA_NONE,
            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        GError* error = nullptr;
        SecretItem* item = secret_item_create_sync(collection_, &schema, attributes, "vesk lock test", secret,
                                                   SECRET_ITEM_CREATE_NONE, nullptr, &error);
        secret_value_unref(secret);
        g_hash_table_unref(attributes);
        check(error);
        g_object_unref(item);
    }

    void lock() {
        GList* objects = g_list_append(nullptr, collection_);
        GError* error = nullptr;
        secret_service_lock_sync(service_, objects, nullptr, nullptr, &error);
        g_list_free(objects);
        check(error);
    }

    void unlock() {
        g_variant_unref(call("/org/freedesktop/secrets", kInternalInterface, "UnlockWithMasterPassword",
                             g_variant_new("(o@(oayays))", path_.c_str(), password())));
    }

private:
    static constexpr const char* kInternalInterface = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

    static void check(GError* error) {
        if (error != nullptr) {
            std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("keyring set-up: " + message);
        }
    }

    GVariant* password() const {
        static const char kPassword[] = "vesk-lock-test";
        return g_variant_new("(o@ay@ays)", session_.c_str(),
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, sizeof kPassword - 1, 1),
                             "text/plain");
    }

    GVariant* call(const char* path, const char* interface, const char* method, GVariant* arguments) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.secrets", path, interface, method,
                                                      arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        check(error);
        return reply;
    }

    SecretService* service_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    SecretCollection* collection_ = nullptr;
    std::string session_;
    std::string path_;
};

TEST(SecretServiceKeychain, ALockedKeyringIsNeverReadAsMissingNorUnlockedSilently) {
    REQUIRE_TEST_SECRET_SERVICE();
    SecretServiceKeychain keychain;
    LockableCollection collection;
    const std::string service = uniqueService("locked");
    collection.store(service, "frame-master-key", "master");
    collection.lock();

    EXPECT_EQ(keychain.copyData(query(service, "frame-master-key")).status, Status::kInteractionNotAllowed);
    EXPECT_EQ(keychain.update(query(service, "frame-master-key"), bytes("x")), Status::kInteractionNotAllowed);
    EXPECT_EQ(keychain.remove(query(service, "frame-master-key")), Status::kInteractionNotAllowed);
    // With a prompt allowed the keyring asks; no prompt can be shown in the
    // test session, which the service reports as a dismissed prompt.
    EXPECT_EQ(keychain.copyData(query(service, "frame-master-key", KeychainInteraction::allow)).status,
              Status::kUserCanceled);

    collection.unlock();
    auto read = keychain.copyData(query(service, "frame-master-key"));
    EXPECT_EQ(read.status, Status::kSuccess);
    EXPECT_EQ(read.data, bytes("master")); // the silent attempts changed nothing
}

TEST(SecretServiceKeychain, NoSessionBusIsNotAvailableRatherThanNotFound) {
    // Runs in a fresh child process whose bus address leads nowhere: the
    // process-wide bus connection of this one stays untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vesk-test-bus", 1);
            SecretServiceKeychain keychain;
            const auto q = query("com.orvane.test.nobus", "a");
            const bool ok = keychain.copyData(q).status == Status::kNotAvailable &&
                            keychain.remove(q) == Status::kNotAvailable &&
                            keychain.add(q, bytes("x"), "Ask Tavren", true) == Status::kNotAvailable;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vesk::platform
