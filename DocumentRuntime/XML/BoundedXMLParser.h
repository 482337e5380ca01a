#pragma once

// The two tokenizers behind OOXML::parse, each reachable alone so that tests
// can hold the plain tokenizer to Expat's answers. Both run the text checks
// (size, UTF-8, no DTD or entity declaration) and the bounds of OOXML::parse.

#include "DocumentRuntime/XML/XMLEvents.h"

#include <string_view>

namespace vesk::documents::OOXML {

/// OOXML::parse by Expat alone. Throws DocumentError.
void parseWithExpat(std::string_view text, XMLEventHandler& handler);

/// OOXML::parse by the plain tokenizer alone: true when it read the whole
/// document, false when it handed it over to Expat (the handler's events
/// are then to be discarded). Throws DocumentError for the text checks and
/// the bounds.
bool parsePlain(std::string_view text, XMLEventHandler& handler);

} // namespace vesk::documents::OOXML
