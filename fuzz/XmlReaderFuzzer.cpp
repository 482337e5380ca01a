// Feeds arbitrary bytes to the XML parser and walks what it returns. Any
// outcome but a tree or a DocumentError is a finding.

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Profile/GeneratedDocumentProfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk::documents;
    try {
        const XMLNode root = OOXML::xml(OOXML::ByteView(data, size));
        (void)root.content();
        (void)root.child("t");
        GeneratedDocumentProfile::check(root);
    } catch (const DocumentError&) {
    }
    return 0;
}
