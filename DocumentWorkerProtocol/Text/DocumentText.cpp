#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include "Base/Text/Normalization.h"

namespace vesk::documents {

bool textEqual(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }

bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || textEqual(*a, *b);
}

bool textListEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!textEqual(a[i], b[i])) return false;
    }
    return true;
}

int compareText(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    // UTF-8 byte order is scalar order, so comparing the composed forms
    // bytewise orders them by scalars.
    const int result = text::normalized(a).compare(text::normalized(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace vesk::documents
