#include "ContextConnector/Registry/ConnectorClientRegistry.h"

#include "ContextConnector/tests/ConnectorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vesk::connector {
namespace {

using testing::FakeClientStore;
using testing::token;

const std::string kKey(ConnectorClientRegistry::clientsSettingKey);
const Date kNow = Date::fromUnixMillis(1'750'000'000'000);

class RegistryTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClientStore> store = std::make_shared<FakeClientStore>();
    std::shared_ptr<InMemoryConnectorTokenVault> vault = std::make_shared<InMemoryConnectorTokenVault>();
    std::shared_ptr<ConnectorAuthorizationIndex> index = std::make_shared<ConnectorAuthorizationIndex>();
    std::atomic<int> tokensIssued = 0;

    std::unique_ptr<ConnectorClientRegistry> makeRegistry(ConnectorClientRegistry::Hook hook = {}) {
        return std::make_unique<ConnectorClientRegistry>(
            store, vault, index, [this] { return token(static_cast<char>('a' + tokensIssued++)); }, std::move(hook));
    }
};

TEST_F(RegistryTest, PairingStoresTokenListIndexAndAudit) {
    auto registry = makeRegistry();
    EXPECT_TRUE(registry->clients().empty());
    const auto paired = registry->pair("  " + std::string(100, 'n') + "\n", ConnectorClientType::codex,
                                       {ConnectorGrant::memory, ConnectorGrant::activity}, kNow);
    EXPECT_EQ(paired.client.name, std::string(80, 'n'));
    EXPECT_EQ(paired.client.createdAt, 1'750'000'000'000);
    EXPECT_EQ(paired.token, token('a'));
    EXPECT_EQ(vault->token(paired.client.id), token('a'));
    // The token is never part of the stored list.
    const std::string stored = *store->stored(kKey);
    EXPECT_EQ(stored.find(token('a')), std::string::npos);
    EXPECT_EQ(stored, R"([{"createdAt":1750000000000,"grants":["memory","activity"],"id":")" + paired.client.id +
                          R"(","name":")" + std::string(80, 'n') + R"(","type":"codex"}])");
    EXPECT_EQ(registry->resolve("Bearer " + token('a'))->client, paired.client);

    const auto audit = store->state.read([](const auto& s) { return s.audit; });
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].event, "connector_client_paired");
    EXPECT_EQ(audit[0].detail, R"({"client":")" + std::string(80, 'n') + R"(","client_id":")" + paired.client.id +
                                   R"(","grants":["activity","memory"],"type":"codex"})");
    EXPECT_EQ(audit[0].detail->find(token('a')), std::string::npos);
}

TEST_F(RegistryTest, PairingRefusesBadInputBeforeAnyChange) {
    store->failReads = true;
    auto registry = makeRegistry();
    EXPECT_EQ(
        ([&] {
            try {
                registry->pair("x", ConnectorClientType::chatGPT, {}, kNow);
            } catch (const ConnectorInputError& e) {
                return e.field();
            }
            return std::string();
        })(),
        "client_type");
    store->failReads = false;
    EXPECT_THROW(registry->pair(" \n\t", ConnectorClientType::generic, {}, kNow), ConnectorInputError);
    EXPECT_EQ(tokensIssued, 0);
}

TEST_F(RegistryTest, FailedAuditUndoesThePairing) {
    auto registry = makeRegistry();
    store->failAudit = true;
    EXPECT_THROW(registry->pair("Desk", ConnectorClientType::cursor, {}, kNow), std::runtime_error);
    EXPECT_TRUE(registry->clients().empty());
    EXPECT_EQ(store->stored(kKey), "[]");
    EXPECT_EQ(index->count(), 0u);
    EXPECT_FALSE(registry->resolve("Bearer " + token('a')).has_value());
}

TEST_F(RegistryTest, RevokeAndFailedNarrowingCutAccessAtOnce) {
    auto registry = makeRegistry();
    const auto first = registry->pair("one", ConnectorClientType::cursor, {ConnectorGrant::profile,
                                                                          ConnectorGrant::memory}, kNow);
    const auto second = registry->pair("two", ConnectorClientType::cursor, {ConnectorGrant::profile}, kNow);

    store->failWrites = true;
    EXPECT_THROW(registry->updateGrants(first.client.id, {ConnectorGrant::profile}), std::runtime_error);
    EXPECT_FALSE(registry->resolve("Bearer " + first.token).has_value());
    EXPECT_FALSE(vault->token(first.client.id).has_value());
    // A failed widening changes nothing.
    EXPECT_THROW(registry->updateGrants(second.client.id, {ConnectorGrant::write}), std::runtime_error);
    EXPECT_EQ(registry->client(second.client.id)->grants, (ConnectorGrantSet{ConnectorGrant::profile}));
    store->failWrites = false;

    registry->revoke(second.client.id, kNow);
    EXPECT_FALSE(registry->resolve("Bearer " + second.token).has_value());
    EXPECT_FALSE(registry->client(second.client.id).has_value());
    registry->revoke("unknown", kNow);
    const auto audit = store->state.read([](const auto& s) { return s.audit; });
    EXPECT_EQ(audit.back().event, "connector_client_revoked");
    EXPECT_EQ(audit.size(), 3u);
}

TEST_F(RegistryTest, MarkSeenAtMostOnceAMinute) {
    auto registry = makeRegistry();
    const auto paired = registry->pair("one", ConnectorClientType::generic, {}, kNow);
    registry->markSeen(paired.client.id, kNow);
    EXPECT_EQ(registry->client(paired.client.id)->lastSeenAt, kNow.unixMillis());
    const std::size_t writes = store->state.read([](const auto& s) { return s.writes.size(); });
    registry->markSeen(paired.client.id, Date::fromUnixMillis(kNow.unixMillis() + 59'999));
    EXPECT_EQ(store->state.read([](const auto& s) { return s.writes.size(); }), writes);
    registry->markSeen(paired.client.id, Date::fromUnixMillis(kNow.unixMillis() + 60'000));
    EXPECT_EQ(registry->client(paired.client.id)->lastSeenAt, kNow.unixMillis() + 60'000);
}

TEST_F(RegistryTest, ConcurrentPairingsBothEndInTheStoredList) {
    auto registry = makeRegistry();
    std::thread other([&] { registry->pair("a", ConnectorClientType::generic, {}, kNow); });
    registry->pair("b", ConnectorClientType::generic, {}, kNow);
    other.join();
    auto reloaded = makeRegistry();
    EXPECT_EQ(reloaded->clients().size(), 2u);
}

TEST_F(RegistryTest, AnUnreadableStoredListIsKeptAndNeverOverwritten) {
    const std::string unreadable =
        R"([{"createdAt":1,"grants":["admin"],"id":"kept","name":"Old","type":"cursor"}])";
    store->setSetting(kKey, unreadable);
    vault->store(token('z'), "kept");
    auto registry = makeRegistry();

    EXPECT_THROW(registry->clients(), ConnectorRegistryError);
    EXPECT_THROW(registry->pair("New", ConnectorClientType::cursor, {}, kNow), ConnectorRegistryError);
    EXPECT_FALSE(registry->resolve("Bearer " + token('z')).has_value());
    // The value stays as it was, with a copy beside it.
    EXPECT_EQ(store->stored(kKey), unreadable);
    EXPECT_EQ(store->stored(std::string(ConnectorClientRegistry::clientsBackupSettingKey)), unreadable);

    registry->resetClients();
    EXPECT_TRUE(registry->clients().empty());
    EXPECT_EQ(store->stored(kKey), "[]");
    EXPECT_EQ(store->stored(std::string(ConnectorClientRegistry::clientsBackupSettingKey)), unreadable);
    EXPECT_NO_THROW(registry->pair("New", ConnectorClientType::cursor, {}, kNow));
}

TEST_F(RegistryTest, AFailedLoadIsRetried) {
    store->failReads = true;
    auto registry = makeRegistry();
    EXPECT_THROW(registry->clients(), std::runtime_error);
    store->failReads = false;
    EXPECT_TRUE(registry->clients().empty());
}

} // namespace
} // namespace vesk::connector
