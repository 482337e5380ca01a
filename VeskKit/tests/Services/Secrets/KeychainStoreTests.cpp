#include "Platform/Keychain/FakeKeychain.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/tests/TestSupport.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::kit {
namespace {

using platform::FakeKeychain;
using platform::KeychainDomain;
using platform::KeychainInteraction;
using Status = platform::KeychainStatus;
using Operation = FakeKeychain::Operation;
using Key = KeychainStore::Key;

crypto::Bytes bytes(std::string_view text) { return crypto::toBytes(text); }

template <class F>
std::optional<std::int32_t> thrownStatus(F&& f) {
    try {
        f();
    } catch (const KeychainStore::KeychainError& error) {
        return error.status();
    }
    return std::nullopt;
}

class KeychainStoreTest : public ::testing::Test {
protected:
    KeychainStoreTest() { observation_ = store_->observeAccessChanged([this] { ++posts_; }); }

    void put(KeychainDomain domain, const std::string& account, std::optional<crypto::Bytes> data) {
        fake_->setItem(domain, "com.orvane", account, std::move(data));
    }
    std::optional<crypto::Bytes> stored(KeychainDomain domain, const std::string& account) const {
        auto item = fake_->item(domain, "com.orvane", account);
        if (!item) return std::nullopt;
        return item->data;
    }
    /// Silent reads of `account` in the data-protection keychain answer `status`.
    void refuseSilently(const std::string& account, std::int32_t status,
                        KeychainDomain domain = KeychainDomain::dataProtection) {
        fake_->script({Operation::copyData, domain, account, KeychainInteraction::fail, status});
    }
    std::vector<Operation> operations() const {
        std::vector<Operation> out;
        for (const auto& call : fake_->calls()) out.push_back(call.operation);
        return out;
    }

    std::shared_ptr<FakeKeychain> fake_ = std::make_shared<FakeKeychain>();
    std::unique_ptr<KeychainStore> store_ = std::make_unique<KeychainStore>(fake_);
    KeychainStore::Observation observation_;
    int posts_ = 0;
};

TEST(KeychainStoreKey, AccountsAreTheSixKnownNames) {
    const std::pair<Key, const char*> cases[] = {
        {Key::anthropicAPIKey, "anthropic-api-key"},
        {Key::openaiAPIKey, "openai-api-key"},
        {Key::elevenLabsAPIKey, "elevenlabs-api-key"},
        {Key::braveSearchAPIKey, "brave-search-api-key"},
        {Key::hostedProxyDeviceToken, "hosted-proxy-device-token"},
        {Key::frameMasterKey, "frame-master-key"},
    };
    for (const auto& [key, raw] : cases) {
        EXPECT_EQ(KeychainStore::toString(key), raw);
        EXPECT_EQ(KeychainStore::keyFromString(raw), key);
    }
    EXPECT_FALSE(KeychainStore::keyFromString("frameMasterKey"));
    EXPECT_FALSE(KeychainStore::keyFromString("Frame-Master-Key"));
    EXPECT_FALSE(KeychainStore::keyFromString("connector-client-token.x"));
}

TEST_F(KeychainStoreTest, AMissingItemReadsAsNoneAfterAskingBothStores) {
    EXPECT_EQ(store_->dataChecked("frame-master-key", KeychainInteraction::fail), std::nullopt);
    auto calls = fake_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].query.domain, KeychainDomain::dataProtection);
    EXPECT_EQ(calls[1].query.domain, KeychainDomain::legacy);
    EXPECT_EQ(calls[0].query.service, "com.orvane");
    EXPECT_EQ(calls[0].query.account, "frame-master-key");
    EXPECT_EQ(calls[0].query.interaction, KeychainInteraction::fail);
    EXPECT_FALSE(store_->needsUserAccess());
    EXPECT_EQ(posts_, 0);
}

TEST_F(KeychainStoreTest, ReadStatusesMapToResultsAndWaitingAccounts) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> dataProtection; // none: the item is there
        std::optional<std::int32_t> legacy;         // none: nothing scripted
        std::optional<std::int32_t> thrown;         // none: the read succeeds
        bool waiting;
    };
    const Case cases[] = {
        {"present", std::nullopt, std::nullopt, std::nullopt, false},
        {"locked, no prompt allowed", Status::kInteractionNotAllowed, std::nullopt, Status::kInteractionNotAllowed, true},
        {"authorisation failed", Status::kAuthFailed, std::nullopt, Status::kAuthFailed, true},
        {"no keychain service", Status::kNotAvailable, std::nullopt, Status::kNotAvailable, true},
        {"prompt dismissed", Status::kUserCanceled, std::nullopt, Status::kUserCanceled, true},
        {"undecodable", Status::kDecode, std::nullopt, Status::kDecode, false},
        {"another status", Status::kDuplicateItem, std::nullopt, Status::kDuplicateItem, false},
        {"no entitlement, legacy empty", Status::kMissingEntitlement, std::nullopt, std::nullopt, false},
        {"no entitlement, legacy locked", Status::kMissingEntitlement, Status::kInteractionNotAllowed,
         Status::kInteractionNotAllowed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeKeychain>();
        fake->setItem(KeychainDomain::dataProtection, "com.orvane", "a", bytes("value"));
        if (c.dataProtection) {
            fake->script({Operation::copyData, KeychainDomain::dataProtection, "a", std::nullopt, *c.dataProtection});
        }
        if (c.legacy) fake->script({Operation::copyData, KeychainDomain::legacy, "a", std::nullopt, *c.legacy});
        KeychainStore store(fake);
        int posts = 0;
        auto observation = store.observeAccessChanged([&] { ++posts; });

        EXPECT_EQ(thrownStatus([&] { store.dataChecked("a", KeychainInteraction::fail); }), c.thrown);
        EXPECT_EQ(store.needsUserAccess(), c.waiting);
        EXPECT_EQ(posts, c.waiting ? 1 : 0);
    }
}

TEST_F(KeychainStoreTest, AnItemThatGivesNoValueIsADecodeFailure) {
    put(KeychainDomain::dataProtection, "frame-master-key", std::nullopt);
    EXPECT_EQ(thrownStatus([&] { store_->dataChecked(Key::frameMasterKey); }), Status::kDecode);
    EXPECT_EQ(store_->data(Key::frameMasterKey), std::nullopt);
}

TEST_F(KeychainStoreTest, ARepeatedRefusalPostsOnceAndSuccessClearsTheWait) {
    put(KeychainDomain::dataProtection, "a", bytes("v"));
    refuseSilently("a", Status::kInteractionNotAllowed);

    EXPECT_EQ(thrownStatus([&] { store_->dataChecked("a", KeychainInteraction::fail); }), Status::kInteractionNotAllowed);
    EXPECT_EQ(thrownStatus([&] { store_->dataChecked("a", KeychainInteraction::fail); }), Status::kInteractionNotAllowed);
    EXPECT_TRUE(store_->needsUserAccess());
    EXPECT_EQ(posts_, 1);

    fake_->clearScripts();
    EXPECT_EQ(store_->dataChecked("a", KeychainInteraction::fail), bytes("v"));
    EXPECT_FALSE(store_->needsUserAccess());
    EXPECT_EQ(posts_, 2);
}

TEST_F(KeychainStoreTest, RecoveryRetriesWaitingAccountsInOrderWithAPromptAndRemembersTheValues) {
    put(KeychainDomain::dataProtection, "b-account", bytes("bee"));
    put(KeychainDomain::dataProtection, "a-account", bytes("ay"));
    put(KeychainDomain::dataProtection, "c-account", bytes("sea"));
    for (const char* account : {"b-account", "a-account", "c-account"}) {
        refuseSilently(account, Status::kInteractionNotAllowed);
        EXPECT_TRUE(thrownStatus([&] { store_->dataChecked(account, KeychainInteraction::fail); }));
    }
    // The user dismisses the prompt for one of them.
    fake_->script({Operation::copyData, KeychainDomain::dataProtection, "c-account", KeychainInteraction::allow,
                   Status::kUserCanceled});
    fake_->clearCalls();
    posts_ = 0;

    store_->recoverPendingAccess();

    std::vector<std::string> retried;
    for (const auto& call : fake_->calls()) {
        EXPECT_EQ(call.query.interaction, KeychainInteraction::allow);
        retried.push_back(*call.query.account);
    }
    EXPECT_THAT(retried, ::testing::ElementsAre("a-account", "b-account", "c-account"));
    EXPECT_EQ(posts_, 2); // a and b left the waiting set; c stays
    EXPECT_TRUE(store_->needsUserAccess());

    // The keychain still refuses silent reads, but the approved values are remembered.
    fake_->clearCalls();
    EXPECT_EQ(store_->dataChecked("a-account", KeychainInteraction::fail), bytes("ay"));
    EXPECT_EQ(store_->string("b-account"), "bee");
    EXPECT_TRUE(operations().empty());
    EXPECT_EQ(store_->data("c-account"), std::nullopt);
}

TEST_F(KeychainStoreTest, SetPassesUpAFailedSilentReadAndWritesNothing) {
    refuseSilently("frame-master-key", Status::kInteractionNotAllowed);
    EXPECT_EQ(thrownStatus([&] { store_->set(bytes("new"), Key::frameMasterKey); }), Status::kInteractionNotAllowed);
    for (auto op : operations()) EXPECT_EQ(op, Operation::copyData);
    EXPECT_EQ(stored(KeychainDomain::dataProtection, "frame-master-key"), std::nullopt);
}

TEST_F(KeychainStoreTest, SetCreatesTheItemAndMovesALegacyCopyOver) {
    put(KeychainDomain::legacy, "hosted-proxy-device-token", bytes("old"));
    EXPECT_EQ(store_->stringChecked(Key::hostedProxyDeviceToken), "old");

    store_->setString("new", Key::hostedProxyDeviceToken);

    auto item = fake_->item(KeychainDomain::dataProtection, "com.orvane", "hosted-proxy-device-token");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data, bytes("new"));
    EXPECT_EQ(item->label, "Ask Tavren");
    EXPECT_TRUE(item->accessibleAfterFirstUnlockThisDeviceOnly);
    EXPECT_FALSE(fake_->item(KeychainDomain::legacy, "com.orvane", "hosted-proxy-device-token"));
    EXPECT_EQ(store_->stringChecked(Key::hostedProxyDeviceToken), "new");

    store_->setString("newer", Key::hostedProxyDeviceToken); // an update of the existing item
    EXPECT_EQ(stored(KeychainDomain::dataProtection, "hosted-proxy-device-token"), bytes("newer"));
}

TEST_F(KeychainStoreTest, WithoutTheEntitlementSetWritesTheLegacyKeychain) {
    fake_->script({Operation::copyData, KeychainDomain::dataProtection, std::nullopt, std::nullopt,
                   Status::kMissingEntitlement});
    fake_->script({Operation::update, KeychainDomain::dataProtection, std::nullopt, std::nullopt,
                   Status::kMissingEntitlement});

    store_->setString("token", "connector-client-token.x");

    auto item = fake_->item(KeychainDomain::legacy, "com.orvane", "connector-client-token.x");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data, bytes("token"));
    EXPECT_FALSE(item->accessibleAfterFirstUnlockThisDeviceOnly);
    EXPECT_EQ(store_->string("connector-client-token.x"), "token");

    fake_->script({Operation::update, KeychainDomain::legacy, std::nullopt, std::nullopt, Status::kNotAvailable});
    EXPECT_EQ(thrownStatus([&] { store_->setString("again", "connector-client-token.x"); }), Status::kNotAvailable);
    EXPECT_TRUE(store_->needsUserAccess());
}

TEST_F(KeychainStoreTest, AFailedWriteIsRecordedAndThrown) {
    fake_->script({Operation::add, KeychainDomain::dataProtection, std::nullopt, std::nullopt,
                   Status::kInteractionNotAllowed});
    EXPECT_EQ(thrownStatus([&] { store_->setString("x", "a"); }), Status::kInteractionNotAllowed);
    EXPECT_TRUE(store_->needsUserAccess());
    EXPECT_EQ(posts_, 1);
}

TEST_F(KeychainStoreTest, WritingOrDeletingForgetsARecoveredValue) {
    put(KeychainDomain::dataProtection, "a", bytes("approved"));
    refuseSilently("a", Status::kInteractionNotAllowed);
    EXPECT_TRUE(thrownStatus([&] { store_->dataChecked("a", KeychainInteraction::fail); }));
    store_->recoverPendingAccess();
    EXPECT_EQ(store_->data("a"), bytes("approved"));

    fake_->clearScripts();
    store_->setString("written", "a");
    EXPECT_EQ(store_->string("a"), "written");

    refuseSilently("a", Status::kInteractionNotAllowed);
    store_->recoverPendingAccess(); // nothing waits: nothing is retried
    EXPECT_EQ(store_->data("a"), std::nullopt);
    fake_->clearScripts();
    store_->recoverPendingAccess();
    EXPECT_EQ(store_->data("a"), bytes("written"));

    store_->remove("a");
    EXPECT_EQ(store_->data("a"), std::nullopt);
}

TEST_F(KeychainStoreTest, DeletingAMissingAccountSucceedsQuietly) {
    store_->remove(Key::openaiAPIKey);
    auto calls = fake_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, Operation::remove);
    EXPECT_EQ(calls[0].query.domain, KeychainDomain::dataProtection);
    EXPECT_EQ(calls[1].query.domain, KeychainDomain::legacy);
    EXPECT_EQ(posts_, 0);
}

TEST_F(KeychainStoreTest, StringReadsRefuseInvalidText) {
    put(KeychainDomain::dataProtection, "hosted-proxy-device-token", crypto::Bytes{0xff, 0xfe});
    EXPECT_EQ(store_->stringChecked(Key::hostedProxyDeviceToken), std::nullopt);
    EXPECT_EQ(store_->string(Key::hostedProxyDeviceToken), std::nullopt);
    EXPECT_EQ(store_->data(Key::hostedProxyDeviceToken), (crypto::Bytes{0xff, 0xfe}));
}

TEST(KeychainStoreErase, AcceptsAMissingEntitlementOnlyWhenTheSignatureShowsIt) {
    using Entitlements = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::optional<Entitlements> reader; // none: no reader at all
        bool accepted;
    };
    const Case cases[] = {
        {"signed without keychain entitlements", Entitlements(std::vector<std::string>{"com.apple.security.app-sandbox"}),
         true},
        {"signed without any entitlements", Entitlements(std::vector<std::string>{}), true},
        {"holds an application identifier", Entitlements(std::vector<std::string>{"application-identifier"}), false},
        {"holds keychain groups", Entitlements(std::vector<std::string>{"keychain-access-groups"}), false},
        {"signature unreadable", Entitlements(std::nullopt), false},
        {"no signature reader", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeKeychain>();
        fake->script({Operation::remove, KeychainDomain::dataProtection, std::nullopt, std::nullopt,
                      Status::kMissingEntitlement});
        KeychainStore::EntitlementsReader reader;
        if (c.reader) reader = [value = *c.reader] { return value; };
        KeychainStore store(fake, reader);

        EXPECT_EQ(thrownStatus([&] { store.deleteAllChecked(); }),
                  c.accepted ? std::nullopt : std::optional<std::int32_t>(Status::kMissingEntitlement));
    }
}

TEST_F(KeychainStoreTest, EraseRemovesEverythingAndEmptiesTheWaitingSet) {
    put(KeychainDomain::dataProtection, "frame-master-key", bytes("k"));
    put(KeychainDomain::legacy, "openai-api-key", bytes("o"));
    fake_->setItem(KeychainDomain::dataProtection, "com.other", "x", bytes("kept"));
    refuseSilently("waiting", Status::kInteractionNotAllowed);
    EXPECT_TRUE(thrownStatus([&] { store_->dataChecked("waiting", KeychainInteraction::fail); }));
    posts_ = 0;
    fake_->clearCalls();

    store_->deleteAllChecked();

    auto calls = fake_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].query.domain, KeychainDomain::dataProtection);
    EXPECT_EQ(calls[1].query.domain, KeychainDomain::legacy);
    EXPECT_EQ(calls[0].query.account, std::nullopt);
    EXPECT_EQ(calls[0].query.service, "com.orvane");
    EXPECT_FALSE(fake_->item(KeychainDomain::dataProtection, "com.orvane", "frame-master-key"));
    EXPECT_FALSE(fake_->item(KeychainDomain::legacy, "com.orvane", "openai-api-key"));
    EXPECT_TRUE(fake_->item(KeychainDomain::dataProtection, "com.other", "x"));
    EXPECT_FALSE(store_->needsUserAccess());
    EXPECT_EQ(posts_, 1);

    store_->deleteAllChecked(); // nothing left: "not found" is accepted
}

TEST_F(KeychainStoreTest, AFailedEraseKeepsTheWaitingSetButForgetsRecoveredValues) {
    put(KeychainDomain::dataProtection, "a", bytes("approved"));
    refuseSilently("a", Status::kInteractionNotAllowed);
    refuseSilently("w", Status::kInteractionNotAllowed);
    EXPECT_TRUE(thrownStatus([&] { store_->dataChecked("a", KeychainInteraction::fail); }));
    EXPECT_TRUE(thrownStatus([&] { store_->dataChecked("w", KeychainInteraction::fail); }));
    store_->recoverPendingAccess(); // "a" is remembered; "w" has no item and leaves too
    refuseSilently("w2", Status::kInteractionNotAllowed);
    EXPECT_TRUE(thrownStatus([&] { store_->dataChecked("w2", KeychainInteraction::fail); }));
    fake_->script({Operation::remove, KeychainDomain::legacy, std::nullopt, std::nullopt,
                   Status::kInteractionNotAllowed});
    posts_ = 0;

    EXPECT_EQ(thrownStatus([&] { store_->deleteAllChecked(); }), Status::kInteractionNotAllowed);
    EXPECT_TRUE(store_->needsUserAccess());
    EXPECT_EQ(posts_, 0);
    EXPECT_EQ(store_->data("a"), std::nullopt); // the keychain still refuses; nothing is remembered

    store_->deleteAll(); // the same, without a throw
}

// The real Secret Service, inside the test command's private keyring only.
TEST(KeychainStoreSecretService, SetsReadsAndDeletesThroughTheSecretService) {
    const char* flag = std::getenv("VESK_TEST_SECRET_SERVICE");
    if (flag == nullptr || std::string_view(flag) != "1") {
        GTEST_SKIP() << "needs the private keyring of scripts/with-test-session";
    }
    const platform::testing::SecretServiceTurn turn;
    KeychainStore store(std::make_shared<platform::SecretServiceKeychain>());
    const crypto::Bytes masterKey = {0x00, 0x01, 0xfe, 0xff};

    store.set(masterKey, Key::frameMasterKey);
    store.setString("device-token", Key::hostedProxyDeviceToken);
    EXPECT_EQ(store.dataChecked(Key::frameMasterKey), masterKey);
    EXPECT_EQ(store.stringChecked(Key::hostedProxyDeviceToken), "device-token");

    store.setString("rotated", Key::hostedProxyDeviceToken);
    EXPECT_EQ(store.stringChecked(Key::hostedProxyDeviceToken), "rotated");

    store.remove(Key::hostedProxyDeviceToken);
    EXPECT_EQ(store.stringChecked(Key::hostedProxyDeviceToken), std::nullopt);
    EXPECT_EQ(store.dataChecked(Key::frameMasterKey), masterKey);

    store.deleteAllChecked();
    EXPECT_EQ(store.dataChecked(Key::frameMasterKey), std::nullopt);
    EXPECT_FALSE(store.needsUserAccess());
}

} // namespace
} // namespace vesk::kit
