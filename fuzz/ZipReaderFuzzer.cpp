// Feeds arbitrary bytes to the archive reader and the package check. Any
// outcome but a clean result or a DocumentError is a finding; the sanitizer
// reports memory errors, and libFuzzer reports hangs and excessive memory.

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk::documents;
    const BoundedZIP::ByteView archive(data, size);
    try {
        const auto parts = BoundedZIP::read(archive);
        // What was read must write and read back to the same parts.
        if (!parts.empty()) {
            try {
                if (BoundedZIP::read(BoundedZIP::write(parts)) != parts) std::abort();
            } catch (const DocumentError&) {
                // Names the writer refuses ("dir/" is fine, but a part of a
                // read archive is never unsafe) or sizes beyond its limit.
            }
        }
    } catch (const DocumentError&) {
    }
    try {
        OOXML::package(archive, true, true);
    } catch (const DocumentError&) {
    }
    return 0;
}
