#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::memory {

/// Claim keys of memory cards: what distillation marks on a card whose claim
/// contradicts something the user saved. Retrieval, the connector and the
/// dossier code read the mark through here.
///
/// Pure; callable from any thread.
struct ClaimKey {
    ClaimKey() = delete;

    /// The card meta key whose Boolean true marks an unresolved conflict with
    /// a statement the user saved.
    static constexpr std::string_view kUnresolvedConflictKey = "unresolved_claim_conflict";

    /// True only when `meta` is a JSON object whose "unresolved_claim_conflict"
    /// is the Boolean true; false for no text, text that is not JSON or not an
    /// object, a missing key or any other value. Never fails.
    static bool isUnresolvedConflict(const std::optional<std::string>& meta);

    /// What a card's body is shown with wherever a conflict must stay visible.
    static constexpr std::string_view kUnresolvedObservationPrefix =
        "[Unresolved observation; does not replace the saved user statement] ";

    /// The body to show for a card: as it is, or with
    /// `kUnresolvedObservationPrefix` in front when `meta` marks an unresolved
    /// conflict. Never fails.
    static std::string displayBody(const std::string& body, const std::optional<std::string>& meta);
};

} // namespace vesk::memory
