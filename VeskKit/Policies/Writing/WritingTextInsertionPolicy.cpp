#include "VeskKit/Policies/Writing/WritingTextInsertionPolicy.h"

#include "Base/Text/Case.h"
#include "Base/Text/TextEquality.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

namespace vesk::kit {

namespace {

/// Line breaks that end a line: LF, VT, FF, CR, NEL, LINE and PARAGRAPH
/// SEPARATOR.
bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view firstLine(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        if (isNewline(decoded.scalar)) return text.substr(0, offset);
        offset += decoded.length;
    }
    return text;
}

} // namespace

bool WritingTextInsertionPolicy::canInsertBeforeExisting(std::string_view existing,
                                                         const std::optional<std::string>& protectedSuffix) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(existing);
    const std::string t = text::lowercased(trimmed);
    if (t.empty()) return true;
    if (protectedSuffix) {
        const std::string suffix = text::trimmingWhitespaceAndNewlines(*protectedSuffix);
        if (!suffix.empty() && text::textEqual(trimmed, suffix)) return true;
    }
    if (t.starts_with("--\n") || t.starts_with("-- \n") || t.starts_with(">")) return true;
    if (t.starts_with("on ") || t.starts_with("den ")) {
        const std::string_view line = firstLine(t);
        return line.ends_with("wrote:") || line.ends_with("skrev:");
    }
    return false;
}

} // namespace vesk::kit
