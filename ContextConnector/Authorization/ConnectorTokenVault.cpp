#include "ContextConnector/Authorization/ConnectorTokenVault.h"

#include "Base/Text/Unicode.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"

namespace vesk::connector {

namespace {

std::string accountOf(const std::string& clientId) {
    return std::string(KeychainConnectorTokenVault::accountPrefix) + clientId;
}

} // namespace

void KeychainConnectorTokenVault::store(const std::string& token, const std::string& clientId) {
    keychain_.setString(token, accountOf(clientId));
}

std::optional<std::string> KeychainConnectorTokenVault::token(const std::string& clientId) {
    try {
        const auto data = keychain_.dataChecked(accountOf(clientId), kit::KeychainStore::Interaction::fail);
        if (!data) return std::nullopt;
        std::string text(data->begin(), data->end());
        if (!text::isValidUTF8(text)) return std::nullopt;
        return text;
    } catch (const kit::KeychainStore::KeychainError&) {
        return std::nullopt;
    }
}

void KeychainConnectorTokenVault::remove(const std::string& clientId) { keychain_.remove(accountOf(clientId)); }

void InMemoryConnectorTokenVault::store(const std::string& token, const std::string& clientId) {
    tokens_.withLock([&](auto& tokens) { tokens[clientId] = token; });
}

std::optional<std::string> InMemoryConnectorTokenVault::token(const std::string& clientId) {
    return tokens_.read([&](const auto& tokens) -> std::optional<std::string> {
        const auto found = tokens.find(clientId);
        if (found == tokens.end()) return std::nullopt;
        return found->second;
    });
}

void InMemoryConnectorTokenVault::remove(const std::string& clientId) {
    tokens_.withLock([&](auto& tokens) { tokens.erase(clientId); });
}

} // namespace vesk::connector
