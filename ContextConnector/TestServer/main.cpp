// A running connector for end-to-end checks with outside MCP clients: the
// real server on the first free port of 4820-4830, one paired client (the
// token in VESK_CONNECTOR_TOKEN, grants profile and write) and the small
// fake tool router of the unit tests. It publishes the discovery file in
// the data folder of $XDG_DATA_HOME, prints the port on one line, serves
// until its standard input ends, then stops and marks the connector off.

#include "ContextConnector/Server/ConnectorMCPServer.h"
#include "ContextConnector/Testing/FakeToolRouter.h"
#include "VeskKit/Services/Connector/ConnectorDiscoveryFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    using namespace vesk::connector;
    const char* token = std::getenv("VESK_CONNECTOR_TOKEN");
    const auto folder = vesk::kit::ConnectorDiscoveryFile::standardDataDirectory();
    if (token == nullptr || !folder) return 2;

    auto index = std::make_shared<ConnectorAuthorizationIndex>();
    index->replace({{"sdk-client", token}}, {{"sdk-client", {ConnectorGrant::profile, ConnectorGrant::write}}});
    auto gate = std::make_shared<ConnectorRuntimeGate>(false);
    gate->enable();
    ConnectorMCPServer server(std::make_shared<testing::FakeToolRouter>(index), index, gate,
                              [](ConnectorDenialReason) {});
    std::int64_t port = 0;
    try {
        port = server.start();
        vesk::kit::ConnectorDiscoveryFile::write({port, true}, *folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "connector-test-server: %s\n", e.what());
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(port));
    std::fflush(stdout);

    char scratch[256];
    while (::read(0, scratch, sizeof scratch) > 0) {
    }
    server.stop();
    vesk::kit::ConnectorDiscoveryFile::write({port, false}, *folder);
    return 0;
}
