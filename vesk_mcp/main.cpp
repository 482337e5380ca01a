// vesk-mcp: the stdio relay between an MCP client and the application's
// loopback connector. No arguments; the client's token in the environment;
// exit status 0 in every case and nothing on standard error.

#include "Base/Time/Clock.h"
#include "Platform/Http/CurlHttpClient.h"
#include "vesk_mcp/Relay/VeskMCPShim.h"

#include <csignal>

int main() {
    // A client that closes its end must not kill the relay mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        vesk::platform::CurlHttpClient::Configuration configuration;
        configuration.useEnvironmentProxy = false;
        vesk::platform::CurlHttpClient http(configuration);
        vesk::relay::VeskMCPShim::run(0, vesk::relay::VeskMCPShim::Output{1}, http, *vesk::SystemClock::shared());
    } catch (...) {
        // Nothing is written to standard error; the client sees the end.
    }
    return 0;
}
