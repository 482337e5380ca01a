// Holds the plain XML tokenizer to Expat's answers: every input is parsed
// both by OOXML::parse (the plain tokenizer first, Expat for what it hands
// over) and by Expat alone, and the two must give the same events or the
// same refusal. A difference is a finding.

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/XML/BoundedXMLParser.h"
#include "DocumentRuntime/tests/XML/XMLEventRecorder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk::documents;
    using testing::parseOutcome;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string combined = parseOutcome([](std::string_view t, XMLEventHandler& h) { OOXML::parse(t, h); }, text);
    const std::string expat =
        parseOutcome([](std::string_view t, XMLEventHandler& h) { OOXML::parseWithExpat(t, h); }, text);
    if (combined != expat) __builtin_trap();
    return 0;
}
