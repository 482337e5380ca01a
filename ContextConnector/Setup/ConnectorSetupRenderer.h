#pragma once

#include "ContextConnector/Records/ConnectorRecords.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vesk::connector {

/// The ready-to-paste setup text for a newly paired client.
struct ConnectorSetupSnippet {
    std::string title;
    std::string body;
    std::string note;
    bool operator==(const ConnectorSetupSnippet&) const = default;
};

/// Renders the setup text for a pairing: a stdio configuration that starts
/// the relay with the client's token in its environment, a plain HTTP
/// endpoint with its bearer header, or (ChatGPT) advice to use an export.
/// Pure; never fails. The text holds the token; nothing here stores it.
namespace ConnectorSetupRenderer {

/// The relay's path: on this platform the relay is installed beside the
/// application's executables, so it is `applicationFolder`/"vesk-mcp".
std::filesystem::path relayPath(const std::filesystem::path& applicationFolder);

ConnectorSetupSnippet render(const ConnectorPairingResult& pairing, std::int64_t port,
                             const std::filesystem::path& applicationFolder);

} // namespace ConnectorSetupRenderer

} // namespace vesk::connector
