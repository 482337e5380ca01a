#pragma once

#include "Base/Concurrency/Guarded.h"
#include "Base/Core/Error.h"
#include "Base/Time/Date.h"
#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/Authorization/ConnectorTokenVault.h"
#include "ContextConnector/Records/ConnectorRecords.h"
#include "ContextConnector/Registry/ConnectorClientStore.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::connector {

/// The cases of ConnectorRegistryError.
enum class ConnectorRegistryErrorCase { storedClientsUnreadable };

inline constexpr std::pair<ConnectorRegistryErrorCase, std::string_view> kConnectorRegistryErrorCaseRaw[] = {
    {ConnectorRegistryErrorCase::storedClientsUnreadable, "stored_clients_unreadable"},
};

constexpr std::string_view toString(ConnectorRegistryErrorCase errorCase) {
    return rawCode(kConnectorRegistryErrorCaseRaw, errorCase);
}

/// The stored list of paired clients could not be read. It is kept as it
/// was (and copied under `ConnectorClientRegistry::clientsBackupSettingKey`);
/// nothing overwrites it until the user resets the connector.
class ConnectorRegistryError : public CaseError<ConnectorRegistryErrorCase> {
public:
    explicit ConnectorRegistryError(Case errorCase);
};

/// A bearer header resolved to its paired client, with the lease taken at
/// authentication.
struct ConnectorResolvedClient {
    ConnectorClientRecord client;
    ConnectorClientAuthorizationLease authorizationLease;
    bool operator==(const ConnectorResolvedClient&) const = default;
};

/// Owns the list of paired MCP clients: kept in memory, stored as one
/// settings value ("connector.clients", the records without tokens), each
/// client's token in the vault, and the authorization index kept in step.
/// Pairing and revocation are audited.
///
/// The list is loaded on first use. Operations are blocking calls, safe from
/// any thread; they never hold the state lock while calling the store, the
/// vault or a callback. Changes interleave there, so every change of the list
/// advances a revision and every write is repeated until no change slipped in
/// between: the stored value ends equal to memory, and stale updates are
/// dropped rather than written over newer state. The index always changes
/// before the matching vault deletion, so an old token stops authenticating
/// first.
///
/// A stored value that cannot be read is never treated as an empty list:
/// the registry reports ConnectorRegistryError from `clients()` and from every
/// change, authenticates nobody, and leaves the value (and its backup) alone
/// until `resetClients()`.
class ConnectorClientRegistry {
public:
    static constexpr std::string_view clientsSettingKey = "connector.clients";
    static constexpr std::string_view clientsBackupSettingKey = "connector.clients.unreadable";

    using TokenGenerator = std::function<std::string()>;
    using Hook = std::function<void()>;

    ConnectorClientRegistry(std::shared_ptr<ConnectorClientStore> store, std::shared_ptr<ConnectorTokenVault> vault,
                            std::shared_ptr<ConnectorAuthorizationIndex> authorizationIndex,
                            TokenGenerator tokenGenerator = randomToken, Hook beforeMarkSeenPersist = {});

    /// 32 secure random bytes as 64 lower-case hex digits. Throws
    /// KeychainStore::KeychainError (unexpectedStatus) when the generator fails.
    static std::string randomToken();

    const std::shared_ptr<ConnectorAuthorizationIndex>& authorizationIndex() const { return authorizationIndex_; }
    const std::shared_ptr<ConnectorAuthorizationIndex>& authenticationIndex() const { return authorizationIndex_; }

    /// Every client, oldest pairing first (stable).
    std::vector<ConnectorClientRecord> clients();
    std::optional<ConnectorClientRecord> client(const std::string& id);
    ConnectorPairingResult pair(const std::string& name, ConnectorClientType type, const ConnectorGrantSet& grants,
                                Date now);
    ConnectorPairingResult regenerateToken(const std::string& clientId);
    void updateGrants(const std::string& clientId, const ConnectorGrantSet& grants);
    void revoke(const std::string& clientId, Date now);
    std::optional<ConnectorResolvedClient> resolve(const std::optional<std::string>& authorizationHeader);
    void markSeen(const std::string& clientId, Date now);

    /// After an unreadable stored list: starts over with no clients. The
    /// unreadable value stays in the backup setting. Does nothing otherwise.
    void resetClients();

private:
    enum class LoadState { notLoaded, loading, loaded };

    struct State {
        LoadState loadState = LoadState::notLoaded;
        std::uint64_t loadAttempt = 0;
        std::exception_ptr lastLoadError;
        bool storedValueUnreadable = false;
        std::vector<ConnectorClientRecord> records;
        std::uint64_t mutationRevision = 0;
    };

    void loadIfNeeded();
    void load();
    void requireWritable();
    void writeUntilStable();
    void writeList(const std::vector<ConnectorClientRecord>& records);
    void rebuildIndex();
    bool hasRecord(const std::string& id);
    bool removeRecords(const std::string& id);

    std::shared_ptr<ConnectorClientStore> store_;
    std::shared_ptr<ConnectorTokenVault> vault_;
    std::shared_ptr<ConnectorAuthorizationIndex> authorizationIndex_;
    TokenGenerator tokenGenerator_;
    Hook beforeMarkSeenPersist_;
    Guarded<State> state_;
};

} // namespace vesk::connector
