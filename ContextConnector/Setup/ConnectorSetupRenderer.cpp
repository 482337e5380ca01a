#include "ContextConnector/Setup/ConnectorSetupRenderer.h"

#include "Base/Json/Coding.h"

namespace vesk::connector::ConnectorSetupRenderer {

namespace {

std::string jsonConfiguration(const std::string& relay, const std::string& token) {
    try {
        const json::Value configuration{
            {"mcpServers", json::Value{{"orvane", json::Value{{"command", relay},
                                                               {"env", json::Value{{"VESK_CONNECTOR_TOKEN", token}}}}}}}};
        return json::write(configuration, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return {};
    }
}

std::string tomlString(const std::string& text) {
    try {
        return json::write(json::Value(text), json::WriteOptions::canonicalUnescapedSlashes());
    } catch (const json::JsonError&) {
        return "\"\"";
    }
}

} // namespace

std::filesystem::path relayPath(const std::filesystem::path& applicationFolder) {
    return applicationFolder / "vesk-mcp";
}

ConnectorSetupSnippet render(const ConnectorPairingResult& pairing, std::int64_t port,
                             const std::filesystem::path& applicationFolder) {
    const std::string relay = relayPath(applicationFolder).string();
    const std::string& token = pairing.token;
    const std::string configuration = jsonConfiguration(relay, token);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    const std::string headerLine = "Authorization: Bearer " + token;

    switch (pairing.client.type) {
    case ConnectorClientType::claudeDesktop:
        return {"Claude Desktop configuration", configuration,
                "Paste this into claude_desktop_config.json, then restart Claude Desktop."};
    case ConnectorClientType::chatGPT:
        return {"Use an export with ChatGPT", "Settings \u2192 Privacy & Data \u2192 Export",
                "This version of Tavren supports local MCP. ChatGPT's cloud connection requires a separate remote or "
                "tunnel setup. Export your memory, then choose which files to add to ChatGPT."};
    case ConnectorClientType::cursor:
        return {"Cursor MCP configuration", configuration,
                "Add this as a local MCP server in Cursor, then restart the MCP connection."};
    case ConnectorClientType::codex:
        return {"Codex MCP configuration",
                "[mcp_servers.orvane]\ncommand = " + tomlString(relay) +
                    "\n\n[mcp_servers.orvane.env]\nVESK_CONNECTOR_TOKEN = " + tomlString(token),
                "Add this to ~/.codex/config.toml without replacing your other settings, then restart Codex. The "
                "connection works on this Mac while Tavren is running."};
    case ConnectorClientType::generic:
        break;
    }
    return {"Generic MCP configuration", "URL: " + address + "\n" + headerLine + "\n\nStdio alternative:\n" + configuration,
            "The HTTP endpoint is local to this Mac and is available only while Tavren is running."};
}

} // namespace vesk::connector::ConnectorSetupRenderer
