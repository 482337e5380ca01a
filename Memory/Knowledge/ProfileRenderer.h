#pragma once

#include "VeskKit/Records/ProfileFact.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// Turns profile facts into the Markdown profile document handed to a model
/// within a token budget: facts that are not valid at the time are left
/// out, the rest ranked (relevance to the query, preferred categories,
/// strength, id) and added greedily while the document fits, one section per
/// category. Reports what it left out and why.
///
/// Stateless and pure; callable from any thread.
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

    /// Renders `facts` at `at` (Unix ms) within `budgetTokens`. Never fails;
    /// no selected fact gives the empty text.
    static Result render(const std::vector<kit::ProfileFact>& facts, std::int64_t at, std::int64_t budgetTokens,
                         std::string_view query, const std::vector<kit::ProfileCategory>& prioritizedCategories);
    /// How well the fact answers the query; 0 means not relevant.
    static double relevance(const kit::ProfileFact& fact, std::string_view query);
    /// The section heading of a category ("## Who they are" ...).
    static std::string_view heading(kit::ProfileCategory category);
    /// The token estimate of a text: 0 when empty, 1 for up to three
    /// characters, otherwise characters / 4 rounded down.
    static std::int64_t estimatedTokens(std::string_view text);
};

/// The strength of a profile fact: its weight, decaying with the age of its
/// last confirmation (half-life 120 days, 720 for facts the user stated, which
/// also never fall below 0.85 and are boosted 1.6 times), and growing with
/// the log of its evidence count.
struct ProfileScoring {
    ProfileScoring() = delete;

    static constexpr double kObservedHalfLifeDays = 120.0;
    static constexpr double kStatedHalfLifeDays = 720.0;
    static constexpr double kStatedFloor = 0.85;
    static constexpr double kStatedBoost = 1.6;

    static double score(const kit::ProfileFact& fact, std::int64_t now);
};

/// The existing facts a new distillation batch may revise: those whose
/// distinctive words overlap the batch's text enough, best overlap first.
struct ProfileRevisionScope {
    ProfileRevisionScope() = delete;

    static constexpr int kMaximumCandidates = 30;
    static constexpr double kMinimumOverlap = 0.3;

    struct Candidate {
        /// 1-based position in the list, by which a model names the fact.
        int ref = 0;
        kit::ProfileFact fact;

        bool operator==(const Candidate&) const = default;
    };

    /// Up to min(max(limit, 0), 30) candidates, numbered from 1.
    static std::vector<Candidate> candidates(const std::vector<kit::ProfileFact>& facts, std::string_view text,
                                             std::int64_t now, int limit);
    /// The folded words of four or more characters that are not stop words,
    /// in text order with repeats.
    static std::vector<std::string> distinctiveTokens(std::string_view text);
};

} // namespace vesk::memory
