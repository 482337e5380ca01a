#pragma once

#include "Base/Time/Date.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::skills {

/// The documents a preference belongs to.
enum class PersonalSkillDomain {
    writingEmail,       ///< "writing-email"
    writingMessages,    ///< "writing-messages"
    writingSocial,      ///< "writing-social"
    formattingDocs,     ///< "formatting-docs"
    preferencesGeneral, ///< "preferences-general"
};

std::string_view toString(PersonalSkillDomain domain);
/// Exactly one of the five raw values; nothing otherwise.
std::optional<PersonalSkillDomain> personalSkillDomainFromString(std::string_view raw);

/// Why the store refused a change.
enum class PersonalSkillRejectionReason {
    emptyChange,                     ///< "empty_change"
    invalidSection,                  ///< "invalid_section"
    unsafeContent,                   ///< "unsafe_content"
    groundedCandidateRequired,       ///< "grounded_candidate_required"
    insufficientIndependentEvidence, ///< "insufficient_independent_evidence"
    unsafeEvidenceSource,            ///< "unsafe_evidence_source"
    agentDraftEcho,                  ///< "agent_draft_echo"
    noMatchingAgentDraft,            ///< "no_matching_agent_draft"
    unchangedAgentDraft,             ///< "unchanged_agent_draft"
    lowerTrustConflict,              ///< "lower_trust_conflict"
    invalidConclusion,               ///< "invalid_conclusion"
    invalidPrivateEvidence,          ///< "invalid_private_evidence"
    duplicateEvidence,               ///< "duplicate_evidence"
};

std::string_view toString(PersonalSkillRejectionReason reason);

/// A preference the user stated in the current turn, as the skill update
/// tool hands it to the store.
struct PersonalSkillExplicitCorrection {
    std::string id;
    PersonalSkillDomain domain = PersonalSkillDomain::preferencesGeneral;
    std::string section;
    std::string rule;
    std::string evidenceQuote;
    std::optional<std::string> replaces;
    Date requestedAt;

    bool operator==(const PersonalSkillExplicitCorrection&) const = default;
};

/// What the store did with a change: applied at once (with the claim it
/// recorded), queued for consolidation at a position, or rejected.
struct PersonalSkillUpdateDisposition {
    enum class Kind { applied, queued, rejected };

    Kind kind = Kind::applied;
    /// `applied`: the claim the store recorded.
    std::string claim;
    /// `queued`: the position in the consolidation queue.
    int position = 0;
    /// `rejected`: why.
    PersonalSkillRejectionReason reason = PersonalSkillRejectionReason::emptyChange;

    static PersonalSkillUpdateDisposition applied(std::string claim) { return {Kind::applied, std::move(claim), 0, {}}; }
    static PersonalSkillUpdateDisposition queued(int position) { return {Kind::queued, {}, position, {}}; }
    static PersonalSkillUpdateDisposition rejected(PersonalSkillRejectionReason reason) {
        return {Kind::rejected, {}, 0, reason};
    }

    bool operator==(const PersonalSkillUpdateDisposition&) const = default;
};

/// The user's personal-skill documents. Thread-safe; updates are serialised.
class PersonalSkillStore {
public:
    virtual ~PersonalSkillStore() = default;

    /// Loads the store when needed, validates the section, evidence and rule
    /// again, records the correction as an explicit change from the
    /// conversation and answers what it did. Throws only when the store's
    /// files cannot be loaded or saved.
    virtual PersonalSkillUpdateDisposition updateExplicitCorrection(const PersonalSkillExplicitCorrection& correction) = 0;
};

/// The check of a proposed rule against its evidence.
struct PersonalSkillRuleNormalizer {
    /// The rule as one short neutral conclusion: leading bullets and
    /// surrounding quotation marks removed, 8 to 180 characters, at least two
    /// words, one sentence, ending with a full stop (added when missing),
    /// with no control characters and no mention of who said it. Nothing
    /// when the rule is not such a conclusion, when the trimmed evidence is
    /// not 8 to 500 characters or holds control characters, or when rule and
    /// evidence are the same text apart from case and spacing. Never fails.
    static std::optional<std::string> normalizedConclusion(std::string_view rule, std::string_view evidenceQuote);

    /// The words of `text`: runs of letters and numbers.
    static std::size_t wordCount(std::string_view text);
};

} // namespace vesk::skills
