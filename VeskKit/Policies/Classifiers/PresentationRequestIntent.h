#pragma once

#include <string_view>

namespace vesk::kit {

/// English and Norwegian word tests that tell what kind of showing or
/// explaining a request asks for. Each test folds the request the way the
/// utterance classifiers do (see `folding::foldedUtterance`; quoted material is
/// kept and there is no length cap) and searches its expressions in a fixed
/// order. Pure, deterministic, safe from any thread; an empty or
/// punctuation-only request makes every test false.
class PresentationRequestIntent {
public:
    PresentationRequestIntent() = delete;

    /// The answer needs the user's visual context: a show, find, see or point
    /// request; a visual noun with a deictic word ("explain this chart"); an
    /// explicit illustration; or a country overview.
    static bool needsContextualAnswer(std::string_view request);

    /// The user explicitly asks for a drawn visual (chart, map, table, mind
    /// map, timeline, flowchart).
    static bool isExplicitIllustration(std::string_view request);

    /// `needsContextualAnswer` holds and `referencesConversation` does not.
    static bool needsScreenCheck(std::string_view request);

    /// The request points at the conversation (an earlier answer) or asks to
    /// re-present something "as" another form.
    static bool referencesConversation(std::string_view request);

    /// The request is about something already on screen (never when it
    /// references the conversation).
    static bool requiresExistingScreen(std::string_view request);

    /// The user asks how something works or to explain its structure.
    static bool isConceptExplanation(std::string_view request);
};

} // namespace vesk::kit
