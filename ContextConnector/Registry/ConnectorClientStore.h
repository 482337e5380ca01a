#pragma once

#include "VeskKit/Records/AuditLogEntry.h"

#include <optional>
#include <string>

namespace vesk::memory {
class UpkeepStore;
}

namespace vesk::connector {

/// What the client registry needs of the memory store: one settings value
/// and the audit log. Blocking; safe from any thread; failures throw.
class ConnectorClientStore {
public:
    virtual ~ConnectorClientStore() = default;
    virtual std::optional<std::string> setting(const std::string& key) = 0;
    virtual void setSetting(const std::string& key, const std::string& value) = 0;
    virtual void appendAudit(const kit::AuditLogEntry& entry) = 0;
};

/// The memory store's settings table and audit log.
class MemoryConnectorClientStore final : public ConnectorClientStore {
public:
    explicit MemoryConnectorClientStore(memory::UpkeepStore& store) : store_(store) {}
    std::optional<std::string> setting(const std::string& key) override;
    void setSetting(const std::string& key, const std::string& value) override;
    void appendAudit(const kit::AuditLogEntry& entry) override;

private:
    memory::UpkeepStore& store_;
};

} // namespace vesk::connector
