// Feeds arbitrary bytes to both providers' server-sent event decoders, as the
// body of a 200 answer. Each must answer with events or a classified
// failure; anything else escaping is a finding.

#include "Base/Core/Error.h"
#include "ModelClients/Anthropic/AnthropicStreamDecoder.h"
#include "ModelClients/OpenAI/OpenAIStreamDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        (void)vesk::models::decodeAnthropicEventStream(body);
    } catch (const vesk::Error&) {
    }
    try {
        (void)vesk::models::decodeOpenAIEventStream(body);
    } catch (const vesk::Error&) {
    }
    return 0;
}
