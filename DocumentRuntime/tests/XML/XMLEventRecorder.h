#pragma once

// The events of one parse written out as text, so that two parses of the
// same part can be compared; for tests and the tokenizer fuzz target.

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/XML/XMLEvents.h"

#include <string>
#include <string_view>

namespace vesk::documents::testing {

/// Records the events; character data may arrive in pieces of any size, so
/// adjacent pieces are joined.
class XMLEventRecorder final : public XMLEventHandler {
public:
    std::string events;

    void start(std::string_view name, std::span<const XMLAttribute> attributes) override {
        events += "<" + std::string(name);
        for (const XMLAttribute& attribute : attributes) {
            events += " [" + std::string(attribute.name) + "]=[" + std::string(attribute.value) + "]";
        }
        events += ">";
        inText_ = false;
    }
    void end() override {
        events += "</>";
        inText_ = false;
    }
    void characters(std::string_view text) override {
        if (!inText_) events += "'";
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

/// What a parse gave: its events, or its refusal.
template <typename Parse>
std::string parseOutcome(Parse parse, std::string_view text) {
    XMLEventRecorder recorder;
    try {
        parse(text, recorder);
        return recorder.events;
    } catch (const DocumentError& error) {
        return "refused: " + error.code() + " " + error.what();
    }
}

} // namespace vesk::documents::testing
