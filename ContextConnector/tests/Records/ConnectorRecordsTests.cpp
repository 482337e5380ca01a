#include "ContextConnector/Records/ConnectorRecords.h"
#include "ContextConnector/Records/ConnectorTools.h"
#include "ContextConnector/Setup/ConnectorSetupRenderer.h"

#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

namespace vesk::connector {
namespace {

TEST(ConnectorRecords, ToolDefinitionsAndGrants) {
    const auto& all = ConnectorToolDefinition::all();
    ASSERT_EQ(all.size(), 5u);
    const std::size_t lengths[] = {62, 221, 106, 129, 123};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, kAllConnectorToolNames[i]);
        EXPECT_EQ(all[i].inputSchemaJSON.size(), lengths[i]) << i;
        EXPECT_NO_THROW(json::parse(all[i].inputSchemaJSON));
        EXPECT_EQ(all[i].isReadOnly, all[i].name != ConnectorToolName::saveNote);
    }
    EXPECT_EQ(connectorToolNameFromString("save_note"), ConnectorToolName::saveNote);
    EXPECT_EQ(requiredGrant(ConnectorToolName::saveNote), ConnectorGrant::write);
    EXPECT_FALSE(connectorToolNameFromString("Save_Note").has_value());
    EXPECT_EQ(requiredGrant(ConnectorToolName::getPersonOrProject), ConnectorGrant::memory);
    EXPECT_FALSE(supportsLocalMCP(ConnectorClientType::chatGPT));
    EXPECT_EQ(connectionDescription(ConnectorClientType::chatGPT), "Share a memory export");
}

TEST(ConnectorRecords, ClientRecordStoredForm) {
    ConnectorClientRecord record{"id-1", "Desk", ConnectorClientType::claudeDesktop, 1000, {}, std::nullopt};
    EXPECT_EQ(json::write(json::Value(record)),
              R"({"createdAt":1000,"grants":[],"id":"id-1","name":"Desk","type":"claude_desktop"})");
    const auto read = [](const std::string& text) { return json::decode<ConnectorClientRecord>(json::parse(text)); };
    EXPECT_EQ(read(R"({"createdAt":1000,"grants":[],"id":"id-1","name":"Desk","type":"claude_desktop","lastSeenAt":null})"),
              record);
    EXPECT_EQ(read(R"({"createdAt":1,"grants":["memory","memory"],"id":"a","name":"n","type":"cursor"})").grants,
              (ConnectorGrantSet{ConnectorGrant::memory}));
    EXPECT_THROW(read(R"({"createdAt":1,"grants":["admin"],"id":"a","name":"n","type":"cursor"})"), json::JsonError);
    EXPECT_THROW(read(R"({"createdAt":1,"grants":[],"id":"a","name":"n","type":"Claude"})"), json::JsonError);
}

TEST(ConnectorRecords, InputErrorDescriptions) {
    EXPECT_STREQ(ConnectorInputError::missing("name").what(), "Missing required field: name.");
    EXPECT_STREQ(ConnectorInputError::invalid("client_type").what(), "Invalid value for field: client_type.");
    EXPECT_EQ(ConnectorInputError::invalid("a"), ConnectorInputError::invalid("a"));
    EXPECT_FALSE(ConnectorInputError::invalid("a") == ConnectorInputError::missing("a"));
}

TEST(ConnectorSetupRenderer, SnippetsPerClientType) {
    const std::string token(64, 'f');
    auto pairing = [&](ConnectorClientType type) {
        return ConnectorPairingResult{{"id", "n", type, 0, {}, std::nullopt}, token};
    };
    const std::filesystem::path folder = "/opt/Ask Tavren/bin";
    const auto claude = ConnectorSetupRenderer::render(pairing(ConnectorClientType::claudeDesktop), 4821, folder);
    EXPECT_EQ(claude.body, R"({"mcpServers":{"orvane":{"command":"\/opt\/Ask Tavren\/bin\/vesk-mcp","env":{)"
                           R"("VESK_CONNECTOR_TOKEN":")" + token + R"("}}}})");
    const auto cursor = ConnectorSetupRenderer::render(pairing(ConnectorClientType::cursor), 4821, folder);
    EXPECT_EQ(cursor.body, claude.body);
    EXPECT_NE(cursor.title, claude.title);
    EXPECT_EQ(ConnectorSetupRenderer::render(pairing(ConnectorClientType::codex), 4821, folder).body,
              "[mcp_servers.orvane]\ncommand = \"/opt/Ask Tavren/bin/vesk-mcp\"\n\n[mcp_servers.orvane.env]\n"
              "VESK_CONNECTOR_TOKEN = \"" + token + "\"");
    const auto generic = ConnectorSetupRenderer::render(pairing(ConnectorClientType::generic), 4821, folder);
    EXPECT_EQ(generic.body, "URL: http://127.0.0.1:4821/mcp\nAuthorization: Bearer " + token +
                                "\n\nStdio alternative:\n" + claude.body);
    const auto chat = ConnectorSetupRenderer::render(pairing(ConnectorClientType::chatGPT), 1, "/x");
    EXPECT_EQ(chat, ConnectorSetupRenderer::render(pairing(ConnectorClientType::chatGPT), 2, "/y"));
    EXPECT_EQ(chat.body.find(token), std::string::npos);
    // Quotes and backslashes in a path are escaped in both forms.
    const auto quoted = ConnectorSetupRenderer::render(pairing(ConnectorClientType::codex), 1, "/a\"b\\c");
    EXPECT_NE(quoted.body.find(R"(command = "/a\"b\\c/vesk-mcp")"), std::string::npos);
}

} // namespace
} // namespace vesk::connector
