// The one way out of a tool call: redaction, token fitting, the re-checks
// and the access record.

#include "ContextConnector/Router/ConnectorToolRouter.h"

#include "ContextConnector/Router/ConnectorDigestRenderer.h"

#include <algorithm>

namespace vesk::connector {

ConnectorCallResult ConnectorToolRouter::finish(const std::string& text, bool isError, std::int64_t budget,
                                                const ConnectorClientRecord& client, std::uint64_t lease,
                                                const ConnectorClientAuthorizationLease& clientLease,
                                                const std::optional<kit::CloudContentPolicy>& policySnapshot,
                                                const std::string& tool, const std::optional<std::string>& query,
                                                const std::string& event, Date now, Date started,
                                                const std::map<std::string, std::string>& additionalDetail) {
    const auto refuse = [&](const std::optional<ConnectorClientRecord>& who, ConnectorDenialReason reason) {
        auditNamedDenial(who, std::string(toString(reason)), tool, clock_->now(), started);
        return ConnectorCallResult{std::string(denialMessage(reason)), true};
    };

    const kit::Redactor::Result redacted = redactor_.redact(text);
    const std::string delivered =
        ConnectorDigestRenderer::fitText(redacted.text, std::max<std::int64_t>(budget - 24, 1));

    if (!runtimeGate_->isCurrent(lease)) return refuse(client, ConnectorDenialReason::connectorDisabled);
    if (privacy_->isPrivateMode()) return refuse(client, ConnectorDenialReason::privateMode);

    std::optional<ConnectorClientRecord> currentRecord;
    try {
        currentRecord = registry_->client(client.id);
    } catch (const std::exception&) {
        currentRecord.reset();
    }
    if (!currentRecord) return refuse(std::nullopt, ConnectorDenialReason::badToken);
    if (const auto known = connectorToolNameFromString(tool);
        known && !currentRecord->grants.contains(requiredGrant(*known))) {
        return refuse(currentRecord, ConnectorDenialReason::noGrant);
    }

    try {
        auditAccess(client, tool, query, delivered, redacted.report.categories(), event, now, started,
                    additionalDetail);
    } catch (const std::exception&) {
        return {std::string(ConnectorMessages::internalError), true};
    }
    if (afterFinalAudit_) afterFinalAudit_();

    if (policySnapshot) {
        std::optional<kit::CloudContentPolicy> stored;
        try {
            stored = kit::CloudContentPolicy::decodeForOutbound(
                store_->setting(std::string(kit::CloudContentPolicy::kSettingKey)));
        } catch (const std::exception&) {
            stored.reset();
        }
        if (!stored || *stored != *policySnapshot) return refuse(client, ConnectorDenialReason::cloudPolicyChanged);
    }

    if (!runtimeGate_->isCurrent(lease)) return {std::string(ConnectorMessages::connectorDisabled), true};
    switch (registry_->authorizationIndex()->status(clientLease)) {
    case ConnectorClientAuthorizationLeaseStatus::current: return {delivered, isError};
    case ConnectorClientAuthorizationLeaseStatus::revoked: return {std::string(ConnectorMessages::badToken), true};
    case ConnectorClientAuthorizationLeaseStatus::stale: break;
    }
    return {std::string(ConnectorMessages::noGrant), true};
}

} // namespace vesk::connector
