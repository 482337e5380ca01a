// A running connector for end-to-end checks with outside MCP clients: the
// real server on the first free port of 4820-4830 over the real tool router
// and a memory store in the data folder of $XDG_DATA_HOME, filled with a few
// memories; one paired client "SDK client" (the token in VESK_CONNECTOR_TOKEN,
// grants profile, memory and write). It publishes the discovery file, prints
// the port on one line, serves until its standard input ends, then stops and
// marks the connector off.

#include "Base/Time/Clock.h"
#include "ContextConnector/Authorization/ConnectorTokenVault.h"
#include "ContextConnector/Registry/ConnectorClientRegistry.h"
#include "ContextConnector/Registry/ConnectorClientStore.h"
#include "ContextConnector/Router/ConnectorToolRouter.h"
#include "ContextConnector/Server/ConnectorMCPServer.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "VeskKit/Services/Connector/ConnectorDiscoveryFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vesk;

/// A few memories one day old, with their vectors.
void populate(memory::SQLiteMemoryStore& store, const memory::Embedder& embedder, Date now) {
    struct Memory {
        const char* id;
        const char* title;
        const char* body;
    };
    const Memory memories[] = {
        {"sdk-ferry", "Ferry to Oslo", "The user takes the 07:40 ferry to Oslo on Mondays."},
        {"sdk-tea", "Tea preference", "The user prefers green tea without sugar."},
        {"sdk-garden", "Garden plans", "The user plans to plant tulips along the fence in October."},
    };
    const std::int64_t yesterday = now.unixMillis() - 86'400'000;
    for (const auto& m : memories) {
        kit::Card card;
        card.id = m.id;
        card.createdAt = yesterday;
        card.occurredAt = yesterday;
        card.type = kit::CardType::fact;
        card.title = m.title;
        card.body = m.body;
        card.importance = 0.6;
        card.source = kit::CardSource::userExplicit;
        store.insertCardAtomically(card, {}, {}, embedder.embed(card.title + " " + card.body));
    }
}

} // namespace

int main() {
    using namespace vesk::connector;
    const char* token = std::getenv("VESK_CONNECTOR_TOKEN");
    const auto folder = vesk::kit::ConnectorDiscoveryFile::standardDataDirectory();
    if (token == nullptr || !folder) return 2;

    std::int64_t port = 0;
    std::unique_ptr<ConnectorMCPServer> server;
    try {
        std::filesystem::create_directories(*folder);
        auto store = std::make_shared<vesk::memory::SQLiteMemoryStore>(
            vesk::memory::VeskDatabase::open((*folder / "vesk.db").string()));
        auto embedder = std::make_shared<vesk::memory::HashingEmbedder>(256);
        populate(*store, *embedder, vesk::SystemClock::shared()->now());

        auto registry = std::make_shared<ConnectorClientRegistry>(
            std::make_shared<MemoryConnectorClientStore>(*store), std::make_shared<InMemoryConnectorTokenVault>(),
            std::make_shared<ConnectorAuthorizationIndex>(), [token] { return std::string(token); });
        registry->pair("SDK client", ConnectorClientType::generic,
                       {ConnectorGrant::profile, ConnectorGrant::memory, ConnectorGrant::write},
                       vesk::SystemClock::shared()->now());

        auto gate = std::make_shared<ConnectorRuntimeGate>(false);
        gate->enable();
        auto router = std::make_shared<ConnectorToolRouter>(store, embedder, registry,
                                                            std::make_shared<ConnectorPrivacyState>(), gate,
                                                            std::make_shared<ConnectorRateLimiter>());
        server = std::make_unique<ConnectorMCPServer>(router, registry->authorizationIndex(), gate,
                                                      [](ConnectorDenialReason) {});
        port = server->start();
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
    server->stop();
    vesk::kit::ConnectorDiscoveryFile::write({port, false}, *folder);
    return 0;
}
