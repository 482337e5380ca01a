#pragma once

#include <string>
#include <string_view>

namespace vesk::agent {

/// The streaming filter between the model's answer text and the screen:
/// citation markers ("[[source:REF]]"), the prompt's memory tags
/// ("<memory_source", "<past_conversation" and their closing forms) and raw
/// memory identifiers ("id:", "ref:" or "moment:" and a UUID, optionally in
/// parentheses) never reach the user, not even for a moment. A tail that
/// could still grow into one is held until the next chunk decides it.
///
/// A marker or tag candidate ends at a line break, and a marker candidate
/// also at a "]" that does not close it; the held text is then released as
/// ordinary text, so a stray "[[source:" cannot swallow the rest of an
/// answer. A candidate still open when the stream ends is dropped; so is a
/// possible identifier tail that holds a ":".
///
/// A plain value owned by the one task that streams the answer.
class AnswerOutputSanitizer {
public:
    /// Appends a chunk; returns the text that may be shown now (maybe empty).
    std::string consume(std::string_view chunk);
    /// After the last chunk: the rest that may be shown. Leaves the sanitizer
    /// empty, ready for another stream.
    std::string finish();

    /// One pass over held text: `finish` is drain(true). Public for the
    /// answer-source resolver, which runs drain(false) then drain(true).
    std::string drain(bool final);

private:
    std::string pending_;
};

} // namespace vesk::agent
