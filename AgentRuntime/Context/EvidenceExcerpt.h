#pragma once
// Stored text quoted inside the XML-like markup the model reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

struct EvidenceExcerpt {
    static constexpr std::string_view kPartialNotice =
        "[Partial excerpt. Omitted context may contain conditions; do not infer a complete agreement.]";

    /// "&", the double quote, "<" and ">" replaced by their entities, in
    /// that order.
    static std::string escaped(std::string_view text);

    /// The escaped text when it is shorter than 4 characters or fits
    /// `budget` tokens at 4 characters a token; otherwise the leading whole
    /// sentences that fit, after the partial-excerpt notice and a line break;
    /// nothing when not even the first sentence fits.
    static std::optional<std::string> xml(std::string_view text, std::int64_t budget);
};

} // namespace vesk::agent
