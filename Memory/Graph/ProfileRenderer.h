#pragma once

#include "VeskKit/Records/ProfileFact.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// The profile renderer's values, which the store's interface passes through:
/// why a fact was left out of a rendering, and the rendering's result.
struct ProfileRenderer {
    ProfileRenderer() = delete;

    /// Why a fact is not in the rendered document. The raw values equal the
    /// case names.
    enum class OmissionReason { invalidated, notYetValid, retired, budget, policyExcluded, sourceChanged };

    static std::string_view toString(OmissionReason reason);
    static std::optional<OmissionReason> omissionReasonFromString(std::string_view raw);

    struct Omission {
        std::string factID;
        OmissionReason reason = OmissionReason::budget;

        bool operator==(const Omission&) const = default;
    };

    struct Result {
        /// The rendered document; empty when no fact was selected.
        std::string text;
        /// The facts in the document, in ranking order.
        std::vector<kit::ProfileFact> selectedFacts;
        /// Ids of the eligible facts relevant to the query, in ranking order.
        std::vector<std::string> relevantFactIDs;
        std::vector<Omission> omitted;
        /// Token estimate of `text`; 0 for the empty text.
        std::int64_t usedTokens = 0;

        /// The distinct source cards of the selected facts, sorted ascending.
        std::vector<std::string> selectedSourceCardIDs() const;

        bool operator==(const Result&) const = default;
    };
};

} // namespace vesk::memory
