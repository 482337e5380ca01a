#include "ContextConnector/Records/ConnectorRecords.h"

#include "Base/Json/Coding.h"
#include "Base/Json/JsonError.h"
#include "Base/Json/Writer.h"

#include <algorithm>

namespace vesk::connector {

namespace {

constexpr std::pair<ConnectorGrant, std::string_view> kGrantRaw[] = {
    {ConnectorGrant::profile, "profile"},
    {ConnectorGrant::memory, "memory"},
    {ConnectorGrant::activity, "activity"},
    {ConnectorGrant::write, "write"},
};
constexpr json::EnumTable<ConnectorGrant> kGrantTable{"ConnectorGrant", kGrantRaw};

struct ClientTypeRow {
    ConnectorClientType type;
    std::string_view raw;
    std::string_view title;
    std::string_view cloudProvider;
    std::string_view connection;
};

constexpr ClientTypeRow kClientTypes[] = {
    {ConnectorClientType::claudeDesktop, "claude_desktop", "Claude Desktop", "Anthropic", "Local MCP connection"},
    {ConnectorClientType::chatGPT, "chatgpt", "ChatGPT", "OpenAI", "Share a memory export"},
    {ConnectorClientType::cursor, "cursor", "Cursor", "the configured model provider", "Local MCP connection"},
    {ConnectorClientType::codex, "codex", "Codex", "OpenAI", "Local MCP connection"},
    {ConnectorClientType::generic, "generic", "Other MCP client", "the AI provider behind this client",
     "Local MCP connection"},
};

constexpr std::pair<ConnectorClientType, std::string_view> kClientTypeRaw[] = {
    {ConnectorClientType::claudeDesktop, "claude_desktop"}, {ConnectorClientType::chatGPT, "chatgpt"},
    {ConnectorClientType::cursor, "cursor"},                {ConnectorClientType::codex, "codex"},
    {ConnectorClientType::generic, "generic"},
};
constexpr json::EnumTable<ConnectorClientType> kClientTypeTable{"ConnectorClientType", kClientTypeRaw};

const ClientTypeRow& rowOf(ConnectorClientType type) {
    for (const auto& row : kClientTypes) {
        if (row.type == type) return row;
    }
    return kClientTypes[4];
}

constexpr std::pair<ConnectorDenialReason, std::string_view> kDenialRaw[] = {
    {ConnectorDenialReason::badToken, "bad_token"},
    {ConnectorDenialReason::browserOrigin, "browser_origin"},
    {ConnectorDenialReason::invalidHost, "invalid_host"},
    {ConnectorDenialReason::bodyTooLarge, "body_too_large"},
    {ConnectorDenialReason::noGrant, "no_grant"},
    {ConnectorDenialReason::privateMode, "private_mode"},
    {ConnectorDenialReason::rateLimited, "rate_limited"},
    {ConnectorDenialReason::connectorDisabled, "connector_disabled"},
    {ConnectorDenialReason::cloudPolicyUnavailable, "cloud_policy_unavailable"},
    {ConnectorDenialReason::cloudPolicyChanged, "cloud_policy_changed"},
};
constexpr json::EnumTable<ConnectorDenialReason> kDenialTable{"ConnectorDenialReason", kDenialRaw};

std::string describeInput(ConnectorInputErrorCase errorCase, const std::string& field) {
    return (errorCase == ConnectorInputErrorCase::missing ? "Missing required field: " : "Invalid value for field: ") +
           field + ".";
}

} // namespace

std::string_view toString(ConnectorGrant grant) { return kGrantTable.toString(grant); }
std::optional<ConnectorGrant> connectorGrantFromString(std::string_view raw) { return kGrantTable.fromString(raw); }
ConnectorGrantSet pairingDefaults() { return {ConnectorGrant::profile, ConnectorGrant::memory}; }

std::vector<std::string> sortedRawValues(const ConnectorGrantSet& grants) {
    std::vector<std::string> raw;
    for (ConnectorGrant grant : grants) raw.emplace_back(toString(grant));
    std::sort(raw.begin(), raw.end());
    return raw;
}

std::string_view toString(ConnectorClientType type) { return kClientTypeTable.toString(type); }
std::optional<ConnectorClientType> connectorClientTypeFromString(std::string_view raw) {
    return kClientTypeTable.fromString(raw);
}
std::string_view title(ConnectorClientType type) { return rowOf(type).title; }
std::string_view cloudProviderName(ConnectorClientType type) { return rowOf(type).cloudProvider; }
std::string_view connectionDescription(ConnectorClientType type) { return rowOf(type).connection; }
bool supportsLocalMCP(ConnectorClientType type) { return type != ConnectorClientType::chatGPT; }

std::string_view toString(ConnectorDenialReason reason) { return kDenialTable.toString(reason); }
std::optional<ConnectorDenialReason> connectorDenialReasonFromString(std::string_view raw) {
    return kDenialTable.fromString(raw);
}

void to_json(nlohmann::json& j, const ConnectorClientRecord& record) {
    j = nlohmann::json::object();
    j["id"] = record.id;
    j["name"] = record.name;
    j["type"] = std::string(toString(record.type));
    j["createdAt"] = record.createdAt;
    nlohmann::json grants = nlohmann::json::array();
    for (ConnectorGrant grant : record.grants) grants.push_back(std::string(toString(grant)));
    j["grants"] = std::move(grants);
    if (record.lastSeenAt) j["lastSeenAt"] = *record.lastSeenAt;
}

void from_json(const nlohmann::json& j, ConnectorClientRecord& record) {
    const json::Value& object = json::expectObject(j);
    record.id = json::requireString(object, "id");
    record.name = json::requireString(object, "name");
    record.type = json::requireEnum(object, "type", kClientTypeTable);
    record.createdAt = json::requireInt64(object, "createdAt");
    const auto grants = json::requireEnumList(object, "grants", kGrantTable);
    record.grants = ConnectorGrantSet(grants.begin(), grants.end());
    record.lastSeenAt = json::optionalInt64(object, "lastSeenAt");
}

ConnectorInputError::ConnectorInputError(Case errorCase, std::string field)
    : CaseError(errorCase, describeInput(errorCase, field)), field_(std::move(field)) {}

std::optional<std::string> compactAuditDetail(const nlohmann::json& object) {
    try {
        return json::write(object, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

} // namespace vesk::connector
