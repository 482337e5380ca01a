#pragma once

#include "Base/Core/Error.h"
#include "Base/Json/Value.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::connector {

/// What a paired client may reach. Stored and sent as its raw value.
enum class ConnectorGrant { profile, memory, activity, write };

using ConnectorGrantSet = std::set<ConnectorGrant>;

inline constexpr std::array<ConnectorGrant, 4> kAllConnectorGrants = {ConnectorGrant::profile, ConnectorGrant::memory,
                                                                     ConnectorGrant::activity, ConnectorGrant::write};

std::string_view toString(ConnectorGrant grant);
std::optional<ConnectorGrant> connectorGrantFromString(std::string_view raw);
/// The selection the pairing sheet starts with: profile and memory.
ConnectorGrantSet pairingDefaults();
/// The raw values of `grants`, sorted ascending as texts.
std::vector<std::string> sortedRawValues(const ConnectorGrantSet& grants);

/// The kind of outside MCP client, with the texts the settings show for it.
enum class ConnectorClientType { claudeDesktop, chatGPT, cursor, codex, generic };

inline constexpr std::array<ConnectorClientType, 5> kAllConnectorClientTypes = {
    ConnectorClientType::claudeDesktop, ConnectorClientType::chatGPT, ConnectorClientType::cursor,
    ConnectorClientType::codex, ConnectorClientType::generic};

std::string_view toString(ConnectorClientType type);
std::optional<ConnectorClientType> connectorClientTypeFromString(std::string_view raw);
std::string_view title(ConnectorClientType type);
std::string_view cloudProviderName(ConnectorClientType type);
std::string_view connectionDescription(ConnectorClientType type);
/// False for ChatGPT only, which cannot be paired.
bool supportsLocalMCP(ConnectorClientType type);

/// One paired client. Never holds its token.
///
/// JSON: "id", "name", "type" (raw value), "createdAt" (Unix ms), "grants"
/// (raw values; a repeated value reads once) and "lastSeenAt" (Unix ms, left
/// out when absent, missing or null reads as absent). An unknown grant or
/// type makes the whole object unreadable.
struct ConnectorClientRecord {
    std::string id;
    std::string name;
    ConnectorClientType type = ConnectorClientType::generic;
    std::int64_t createdAt = 0;
    ConnectorGrantSet grants;
    std::optional<std::int64_t> lastSeenAt;

    bool operator==(const ConnectorClientRecord&) const = default;
};

void to_json(nlohmann::json& j, const ConnectorClientRecord& record);
void from_json(const nlohmann::json& j, ConnectorClientRecord& record);

/// What pairing or token regeneration hands back, once: the record and the
/// new bearer token.
struct ConnectorPairingResult {
    ConnectorClientRecord client;
    std::string token;
    bool operator==(const ConnectorPairingResult&) const = default;
};

/// The outcome of one tool call as the client sees it.
struct ConnectorCallResult {
    std::string text;
    bool isError = false;
    bool operator==(const ConnectorCallResult&) const = default;
};

/// Why a connector request was refused; the raw value is the audited code.
enum class ConnectorDenialReason {
    badToken,
    browserOrigin,
    invalidHost,
    bodyTooLarge,
    noGrant,
    privateMode,
    rateLimited,
    connectorDisabled,
    cloudPolicyUnavailable,
    cloudPolicyChanged,
};

std::string_view toString(ConnectorDenialReason reason);
std::optional<ConnectorDenialReason> connectorDenialReasonFromString(std::string_view raw);

/// The fixed texts a client receives with a refusal.
namespace ConnectorMessages {
/// The wire's own text, so the application and the relay send the same words.
inline constexpr std::string_view badToken = kit::ConnectorWire::invalidConnectionMessage;
inline constexpr std::string_view privateMode =
    "The user has Tavren in private mode right now. Respect their privacy and try again later.";
inline constexpr std::string_view noGrant =
    "The user has not granted this AI access to that part of their memory. They can change this in Tavren \u2192 "
    "Settings.";
inline constexpr std::string_view rateLimited = "Rate limit exceeded \u2014 wait a minute and try again.";
inline constexpr std::string_view connectorDisabled =
    "The Tavren connector is turned off. The user can enable it again in Tavren \u2192 Settings.";
inline constexpr std::string_view cloudPolicyUnavailable =
    "Tavren could not verify the user's cloud-sharing policy, so no personal context was shared. The user can "
    "review Privacy settings and try again.";
inline constexpr std::string_view cloudPolicyChanged =
    "The user's cloud-sharing policy changed during this request, so no personal context was shared. Try again.";
inline constexpr std::string_view internalError =
    "Tavren could not complete this request. The user can check the app is running and try again.";
inline constexpr std::string_view appNotRunning = kit::ConnectorWire::appNotRunningMessage;
inline constexpr std::string_view writeLimit =
    "Write limit reached for today. Ask the user to save this directly in Tavren.";
} // namespace ConnectorMessages

/// The `detail` text of a connector audit record: compact, keys sorted, "/"
/// escaped; nothing when the object cannot be written.
std::optional<std::string> compactAuditDetail(const nlohmann::json& object);

/// The cases of ConnectorInputError.
enum class ConnectorInputErrorCase { missing, invalid };

inline constexpr std::pair<ConnectorInputErrorCase, std::string_view> kConnectorInputErrorCaseRaw[] = {
    {ConnectorInputErrorCase::missing, "missing"},
    {ConnectorInputErrorCase::invalid, "invalid"},
};

constexpr std::string_view toString(ConnectorInputErrorCase errorCase) {
    return rawCode(kConnectorInputErrorCaseRaw, errorCase);
}

/// A missing or invalid input field. `what()` is its description
/// ("Missing required field: name."); equality compares case and field.
class ConnectorInputError : public CaseError<ConnectorInputErrorCase> {
public:
    ConnectorInputError(Case errorCase, std::string field);
    static ConnectorInputError missing(std::string field) { return {Case::missing, std::move(field)}; }
    static ConnectorInputError invalid(std::string field) { return {Case::invalid, std::move(field)}; }

    const std::string& field() const noexcept { return field_; }
    std::string errorDescription() const { return what(); }
    friend bool operator==(const ConnectorInputError& a, const ConnectorInputError& b) noexcept {
        return a.errorCase() == b.errorCase() && a.field_ == b.field_;
    }

private:
    std::string field_;
};

} // namespace vesk::connector
