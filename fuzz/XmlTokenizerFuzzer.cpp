// Holds the plain XML tokenizer to Expat's answers: every input is parsed
// both by OOXML::parse (the plain tokenizer first, Expat for what it hands
// over) and by Expat alone, and the two must give the same events or the
// same refusal. A difference is a finding.

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/XML/BoundedXMLParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace vesk::documents;

/// The events of one parse as text; character data may arrive in pieces
/// of any size, so adjacent pieces are joined.
class Recorder final : public XMLEventHandler {
public:
    std::string events;
    void start(std::string_view name, std::span<const XMLAttribute> attributes) override {
        events += '<';
        events += name;
        for (const XMLAttribute& attribute : attributes) {
            events += '\x01';
            events += attribute.name;
            events += '\x02';
            events += attribute.value;
        }
        events += '>';
        inText_ = false;
    }
    void end() override {
        events += "</>";
        inText_ = false;
    }
    void characters(std::string_view text) override {
        if (!inText_) events += '\x03';
        events += text;
        inText_ = true;
    }
    void restart() override {
        events.clear();
        inText_ = false;
    }

private:
    bool inText_ = false;
};

template <typename Parse>
std::string outcome(Parse parse, std::string_view text) {
    Recorder recorder;
    try {
        parse(text, recorder);
        return recorder.events;
    } catch (const DocumentError& error) {
        return "refused " + error.code() + " " + error.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string combined = outcome([](std::string_view t, XMLEventHandler& h) { OOXML::parse(t, h); }, text);
    const std::string expat =
        outcome([](std::string_view t, XMLEventHandler& h) { OOXML::parseWithExpat(t, h); }, text);
    if (combined != expat) __builtin_trap();
    return 0;
}
