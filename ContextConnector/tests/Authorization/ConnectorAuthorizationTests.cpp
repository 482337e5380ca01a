#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/Authorization/ConnectorTokenVault.h"

#include "ContextConnector/tests/ConnectorTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::connector {
namespace {

using testing::token;
using Status = ConnectorClientAuthorizationLeaseStatus;

class AuthorizationIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        index.replace({{"a", token('a')}, {"b", token('b')}, {"c", token('c')}},
                      {{"a", {ConnectorGrant::profile}}, {"b", {ConnectorGrant::memory}}});
    }
    ConnectorAuthorizationIndex index;
};

TEST_F(AuthorizationIndexTest, BearerHeaderParsing) {
    struct Row {
        std::optional<std::string> header;
        std::optional<std::string> client;
    };
    const Row rows[] = {
        {"Bearer " + token('a'), "a"},
        {"bearer " + token('b'), "b"},
        {"BEARER " + token('c'), "c"},
        {"  Bearer " + token('a') + " \n", "a"},
        {"Bearer\t" + token('a'), std::nullopt},
        {"Bearer  " + token('a'), std::nullopt},
        {"Bearer", std::nullopt},
        {"Bearer ", std::nullopt},
        {"Basic " + token('a'), std::nullopt},
        {"Bearer " + token('a').substr(1), std::nullopt},
        {"Bearer " + token('a') + "a", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const ConnectorAuthentication result = index.authenticate(row.header);
        EXPECT_EQ(result.clientId, row.client) << row.header.value_or("<none>");
        EXPECT_EQ(result.candidatesExamined, 3u);
    }
}

TEST_F(AuthorizationIndexTest, LeasesFollowGenerations) {
    const auto [authentication, lease] = index.authenticateWithLease("Bearer " + token('a'));
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(lease->generation, 2u); // the first stamp of an index
    const auto leaseB = index.authenticateWithLease("Bearer " + token('b')).second;

    // The same tokens and grants keep every generation.
    index.replace({{"a", token('a')}, {"b", token('b')}, {"c", token('c')}},
                  {{"a", {ConnectorGrant::profile}}, {"b", {ConnectorGrant::memory}}});
    EXPECT_EQ(index.status(*lease), Status::current);
    // A new token for b makes only b's leases stale.
    index.replace({{"a", token('a')}, {"b", token('d')}, {"c", token('c')}},
                  {{"a", {ConnectorGrant::profile}}, {"b", {ConnectorGrant::memory}}});
    EXPECT_EQ(index.status(*lease), Status::current);
    EXPECT_EQ(index.status(*leaseB), Status::stale);

    index.updateGrants("a", {ConnectorGrant::profile});
    EXPECT_EQ(index.status(*lease), Status::current);
    index.updateGrants("a", {ConnectorGrant::memory});
    EXPECT_EQ(index.status(*lease), Status::stale);

    index.remove("a");
    EXPECT_EQ(index.status(*lease), Status::revoked);
    index.remove("nobody");
    index.replace({{"z", token('e')}}, {});
    const auto leaseZ = index.authenticateWithLease("Bearer " + token('e')).second;
    EXPECT_EQ(leaseZ->generation, 9u); // removing nothing still advanced the stamp
    EXPECT_EQ(index.tokenCandidates(), (std::vector<std::pair<std::string, std::string>>{{"z", token('e')}}));
}

TEST(ConnectorRuntimeGate, LeasesEndAtEveryChange) {
    ConnectorRuntimeGate gate(true);
    EXPECT_EQ(gate.lease(), 1u);
    gate.disable();
    EXPECT_FALSE(gate.lease().has_value());
    EXPECT_EQ(gate.enable(), 3u);
    EXPECT_EQ(gate.enable(), 3u);
    EXPECT_FALSE(gate.isCurrent(1));
    EXPECT_TRUE(gate.isCurrent(3));
}

TEST(InMemoryConnectorTokenVault, StoresReadsAndForgets) {
    InMemoryConnectorTokenVault vault;
    EXPECT_FALSE(vault.token("x").has_value());
    vault.remove("x");
    vault.store(token('a'), "x");
    EXPECT_EQ(vault.token("x"), token('a'));
    vault.remove("x");
    EXPECT_FALSE(vault.token("x").has_value());
}

} // namespace
} // namespace vesk::connector
