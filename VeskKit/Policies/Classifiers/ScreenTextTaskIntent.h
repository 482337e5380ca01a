#pragma once

#include <string_view>

namespace vesk::kit {

/// Tests on an utterance for what it asks of the text on the screen. Each
/// works on the classifier fold of the utterance (`folding::foldedUtterance`:
/// "en_US_POSIX" folding, lower case, "ø" -> "o", "æ" -> "ae", a-z0-9 words).
/// Pure and thread-safe; every input gives an answer.
namespace ScreenTextTaskIntent {

/// Asks to read, check, list or summarise what is on the screen, page, form
/// or fields in view, without asking to click, open, navigate or scroll (a
/// negated "do not click" does not count) and without being an entry request.
bool requestsInspection(std::string_view utterance);

/// Asks to put text into input fields or forms on the screen rather than
/// into the chat.
bool requestsEntry(std::string_view utterance);

/// Starts with a content request ("read", "summarize", "hva star" ...).
bool startsContentRequest(std::string_view utterance);

/// An inspection that asks for all of the content (and does not forbid
/// scrolling).
bool requestsExpandedInspection(std::string_view utterance);

} // namespace ScreenTextTaskIntent

} // namespace vesk::kit
