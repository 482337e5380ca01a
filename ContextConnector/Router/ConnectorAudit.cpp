// The router's audit records and developer trace events.

#include "ContextConnector/Router/ConnectorToolRouter.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Text/Characters.h"
#include "ContextConnector/Router/ConnectorDigestRenderer.h"
#include "VeskKit/Records/AuditLogEntry.h"

#include <nlohmann/json.hpp>

namespace vesk::connector {

namespace {

constexpr std::size_t kQueryPreviewCharacters = 80;
constexpr std::string_view kSeparator = " \u00b7 ";

} // namespace

void ConnectorToolRouter::auditAccess(const ConnectorClientRecord& client, const std::string& tool,
                                      const std::optional<std::string>& query, const std::string& result,
                                      const std::vector<std::string>& categories, const std::string& event, Date now,
                                      Date started, const std::map<std::string, std::string>& additionalDetail) {
    json::Value detail = json::Value::object();
    detail["client_id"] = client.id;
    detail["client"] = client.name;
    detail["tool"] = tool;
    detail["result_tokens"] = ConnectorDigestRenderer::estimatedTokens(result);
    if (query) detail["query_preview"] = text::prefix(redactor_.redact(*query).text, kQueryPreviewCharacters);
    for (const auto& [key, value] : additionalDetail) detail[key] = value;

    store_->appendAudit(kit::AuditLogEntry(UUIDv7::generate(clock_->now()), now.unixMillis(), event, std::nullopt,
                                           categories, compactAuditDetail(detail)));
    recordDiagnostic(event == "connector_write" ? "Connector write" : "Connector access",
                     client.name + std::string(kSeparator) + tool, clock_->now().timeIntervalSince(started));
}

void ConnectorToolRouter::auditNamedDenial(const std::optional<ConnectorClientRecord>& client,
                                           const std::string& reason, const std::string& tool, Date now,
                                           Date started) {
    json::Value detail = json::Value::object();
    detail["reason"] = reason;
    detail["tool"] = tool;
    if (client) {
        detail["client_id"] = client->id;
        detail["client"] = client->name;
    }
    try {
        store_->appendAudit(kit::AuditLogEntry(UUIDv7::generate(clock_->now()), now.unixMillis(),
                                               "connector_denied", std::nullopt, {}, compactAuditDetail(detail)));
    } catch (const std::exception&) {
        // A refusal stays a refusal when its record cannot be kept.
    }
    recordDiagnostic("Connector denied", tool + std::string(kSeparator) + reason,
                     clock_->now().timeIntervalSince(started));
}

void ConnectorToolRouter::recordDiagnostic(const std::string& title, const std::string& detail,
                                           double duration) const {
    if (!diagnostics_) return;
    diagnostics_->record(kit::DeveloperTraceEvent(clock_->now(), kit::DeveloperTraceStage::connector, title, detail,
                                                  {{"duration_ms", duration * 1000.0}}));
}

} // namespace vesk::connector
