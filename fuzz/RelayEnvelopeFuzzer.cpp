// Feeds arbitrary bytes to the relay's sealed-message readers: opening a
// request, opening a response bound to a request, the nonce readers and the
// id probe. Each must answer or throw its own error; a request sealed here
// must open again to the same bytes.

#include "Base/Core/Error.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace wire = vesk::kit::ConnectorWire;
    static const std::string token(64, 'a');
    const vesk::crypto::ByteView bytes(data, size);
    try {
        (void)wire::openRequest(bytes, token);
    } catch (const vesk::Error&) {
    }
    try {
        (void)wire::openResponse(bytes, token, bytes);
    } catch (const vesk::Error&) {
    }
    (void)wire::requestNonceIsFresh(bytes, vesk::Date(), 30, 5);
    (void)wire::requestNonceIdentifier(bytes);
    (void)wire::requestNonceDate(bytes);
    (void)wire::requestHasID(bytes);
    if (size <= 65'536) {
        const auto sealed = wire::sealRequest(bytes, token, vesk::Date());
        const auto opened = wire::openRequest(sealed, token);
        if (opened.size() != size || !std::equal(opened.begin(), opened.end(), data)) std::abort();
    }
    return 0;
}
