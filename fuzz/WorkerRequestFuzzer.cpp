// Feeds arbitrary bytes to the document worker's message decoding: the
// request the worker reads from its standard input, and the response the
// application reads back from the worker (which has handled an untrusted
// document). Any outcome but a message or a JsonError is a finding, and so is
// a decoded message that does not encode and decode back to itself.

#include "Base/Json/JsonError.h"
#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vesk;
using namespace vesk::documents;

template <class Message>
void checkRoundTrip(std::string_view text, Message (*decode)(std::string_view)) {
    Message message;
    try {
        message = decode(text);
    } catch (const json::JsonError&) {
        return;
    }
    const std::string encoded = encodeMessage(message);
    if (decode(encoded) != message) {
        std::fprintf(stderr, "A decoded message does not read back from its own encoding:\n  %s\n",
                     encoded.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkRoundTrip<DocumentWorkerRequest>(text, decodeRequest);
    checkRoundTrip<DocumentWorkerResponse>(text, decodeResponse);
    return 0;
}
