#pragma once

#include "Base/Concurrency/Guarded.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {
class KeychainStore;
}

namespace vesk::connector {

/// One bearer token per paired client id. Tokens live only here: never in
/// settings, logs, audit entries or traces.
///
/// Safe to call from any thread.
class ConnectorTokenVault {
public:
    virtual ~ConnectorTokenVault() = default;
    /// Stores (or replaces) the client's token. Throws the store's error.
    virtual void store(const std::string& token, const std::string& clientId) = 0;
    /// The client's token; none when it has none or it cannot be read.
    virtual std::optional<std::string> token(const std::string& clientId) = 0;
    /// Forgets the client's token; never fails.
    virtual void remove(const std::string& clientId) = 0;
};

/// The keychain: one generic-password item per client, account
/// "connector-client-token.<client id>". Reads never prompt the user.
class KeychainConnectorTokenVault final : public ConnectorTokenVault {
public:
    static constexpr std::string_view accountPrefix = "connector-client-token.";

    explicit KeychainConnectorTokenVault(kit::KeychainStore& keychain) : keychain_(keychain) {}

    void store(const std::string& token, const std::string& clientId) override;
    std::optional<std::string> token(const std::string& clientId) override;
    void remove(const std::string& clientId) override;

private:
    kit::KeychainStore& keychain_;
};

/// Tokens in memory, where no keychain is wanted.
class InMemoryConnectorTokenVault final : public ConnectorTokenVault {
public:
    explicit InMemoryConnectorTokenVault(std::map<std::string, std::string> tokens = {})
        : tokens_(std::move(tokens)) {}

    void store(const std::string& token, const std::string& clientId) override;
    std::optional<std::string> token(const std::string& clientId) override;
    void remove(const std::string& clientId) override;

private:
    Guarded<std::map<std::string, std::string>> tokens_;
};

} // namespace vesk::connector
