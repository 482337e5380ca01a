#pragma once

#include <string>
#include <string_view>

namespace vesk::text {

/// The four Unicode normalisation forms.
enum class NormalizationForm { nfc, nfd, nfkc, nfkd };

/// The text in the given normal form (NFC by default).
std::string normalized(std::string_view text, NormalizationForm form = NormalizationForm::nfc);

/// True when the text is already in NFC.
bool isNFC(std::string_view text);

/// Text equality as the other platform compares strings: canonical
/// equivalence, i.e. equality of the NFC forms. "å" precomposed (U+00E5) equals
/// "a" + U+030A; "Å" (U+212B ANGSTROM SIGN) equals U+00C5 too. Compatibility
/// variants ("ﬁ" vs "fi") are not equal.
bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace vesk::text
