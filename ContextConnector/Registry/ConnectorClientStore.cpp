#include "ContextConnector/Registry/ConnectorClientStore.h"

#include "Memory/Store/UpkeepStore.h"

namespace vesk::connector {

std::optional<std::string> MemoryConnectorClientStore::setting(const std::string& key) { return store_.setting(key); }

void MemoryConnectorClientStore::setSetting(const std::string& key, const std::string& value) {
    store_.setSetting(key, value);
}

void MemoryConnectorClientStore::appendAudit(const kit::AuditLogEntry& entry) { store_.appendAudit(entry); }

} // namespace vesk::connector
