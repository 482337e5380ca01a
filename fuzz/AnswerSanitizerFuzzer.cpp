// Feeds arbitrary model output to the streaming answer sanitizer in chunks
// whose size the first byte chooses, then the whole of it at once. It may not
// fail, and a finished sanitizer holds nothing.

#include "AgentRuntime/Ask/AnswerOutputSanitizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk::agent;
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    AnswerOutputSanitizer sanitizer;
    for (std::size_t at = 0; at < text.size(); at += chunk) (void)sanitizer.consume(text.substr(at, chunk));
    (void)sanitizer.finish();
    if (!sanitizer.finish().empty()) std::abort();
    (void)sanitizer.consume(text);
    (void)sanitizer.drain(true);
    return 0;
}
