#pragma once

// The lexical grounding test of a free-text dossier draft: every number and
// every capitalised name it states must occur in the material it was written
// from. It catches invented names, figures and dates; it does not judge
// meaning. Drafts with a synthesis record are checked at acceptance instead.

#include "Memory/Knowledge/RelatedSubject.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Entity.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory::DossierValidation {

/// Words every corpus holds, so a dossier's headings may use them
/// capitalised without a source.
const std::set<std::string>& templateVocabulary();

/// Whether the draft is grounded in the cards, the entity's names, the app
/// names of the cards' provenance, the template words, the cards' date words
/// and the related subjects: each number token and the lower-cased form of
/// each name candidate is a substring of that lower-cased corpus. False for
/// no cards. Reads the current time zone and locale.
bool isGrounded(std::string_view draft, const std::vector<kit::Card>& cards, const kit::Entity& entity,
                const std::vector<RelatedSubject>& relations);

/// The runs of two or more decimal digits (any script) of the text.
std::set<std::string> numbers(std::string_view text);

/// The words of the text that look like names: in each clause (lines split at
/// ". ! ? : ;") every word after the first, trimmed of other than letters,
/// marks and numbers, of at least 3 characters, starting with an upper- or
/// title-case letter and not all capitals. As they stand in the text.
std::set<std::string> candidateNames(std::string_view text);

/// Year, month and day, each plain and zero-padded to two digits, then for a
/// month 1 to 12 its abbreviated, full and stand-alone names in the current
/// locale and in "en_US_POSIX"; joined with spaces. For 7 March 2024 in
/// English: "2024 2024 3 03 7 07 Mar March March Mar March March".
std::string dateVocabulary(std::int64_t millis);

} // namespace vesk::memory::DossierValidation
