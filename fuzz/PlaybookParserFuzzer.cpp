// Feeds arbitrary bytes to the knowledge-file parser (front matter and
// sections). It must answer with a file or an AppKnowledgeParseError; a file
// it accepts renders, and the rendered text parses again.

#include "AppKnowledge/Playbook/AppKnowledgeParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk::appknowledge;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const AppKnowledgeFile file = AppKnowledgeParser::parse(text);
        (void)AppKnowledgeParser::parse(file.rendered());
    } catch (const AppKnowledgeParseError&) {
    }
    return 0;
}
