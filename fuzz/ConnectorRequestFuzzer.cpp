// Feeds arbitrary bytes to what the connector reads from outside: the relay's
// line framing, the loopback listener's HTTP parser and, for every request
// the parser accepts, the MCP transport's JSON-RPC decoding. Any outcome but
// a frame, a refusal or an answer is a finding.

#include <nlohmann/json.hpp>
#include "ContextConnector/HTTP/ConnectorHTTPParser.h"
#include "ContextConnector/MCP/MCPHTTP.h"
#include "ContextConnector/MCP/MCPServer.h"
#include "VeskKit/Services/Connector/ConnectorLineFrameReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using namespace vesk::connector;

struct Fixture {
    mcp::StatelessHTTPServerTransport transport{std::vector<std::shared_ptr<const mcp::RequestValidator>>{
        std::make_shared<mcp::AcceptHeaderValidator>(), std::make_shared<mcp::ContentTypeValidator>(),
        std::make_shared<mcp::ProtocolVersionValidator>()}};
    std::shared_ptr<mcp::MCPServer> server =
        std::make_shared<mcp::MCPServer>(mcp::ServerInfo{"fuzz", "Fuzz", "1"}, "", vesk::json::Value::object());

    Fixture() {
        // A handler that reads its parameters the way the router does.
        server->setHandler("tools/call", [](const vesk::json::Value& params, const mcp::RequestContext&) {
            (void)params.find("name");
            return vesk::json::Value::object();
        });
        server->start(transport);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto frames = vesk::kit::ConnectorLineFrameReader::readAll(bytes, 1024);
    if (frames.empty()) std::abort(); // every read ends with an end-of-file result

    const auto parsed = ConnectorHTTPParser::parse(bytes);
    if (parsed.kind == ConnectorHTTPParser::ParseResult::Kind::request) {
        (void)fixture.transport.handleRequest(parsed.request);
    }
    return 0;
}
