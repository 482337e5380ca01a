#pragma once

// The synthesis record of an entity dossier: how a reviewed dossier was made
// (its source cards with their content fingerprints, the cards it states as
// facts, the derived assessments accepted and the provenance of the
// material). It is stored as the nested object "dossierSynthesis" of the
// entity's meta; the store's dossier commit writes it, the dossier
// invalidation removes it. Everything here is pure and never fails.

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/CloudContentProvenance.h"
#include "VeskKit/Records/Entity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

struct DossierSynthesis {
    /// The format version every record is written with and readers accept.
    static constexpr std::string_view kVersion = "dossier-synthesis-v1";

    /// A conclusion's standing; "reject" occurs only in reviewer verdicts.
    enum class Status { supported, hypothesis, reject };

    /// A card the dossier was judged against, with its fingerprint then.
    struct Source {
        std::string id;
        /// `revision(card)`: 64 lower-case hexadecimal digits.
        std::string revision;
        std::int64_t occurredAt = 0;

        bool operator==(const Source&) const = default;
        static constexpr auto fields() {
            return json::fieldList(json::field("id", &Source::id), json::field("revision", &Source::revision),
                                   json::field("occurredAt", &Source::occurredAt));
        }
    };

    /// An accepted derived assessment.
    struct Conclusion {
        /// At most 500 characters.
        std::string text;
        /// supported or hypothesis.
        Status status = Status::hypothesis;
        /// 2 to 6 distinct card ids that support it.
        std::vector<std::string> supports;
        /// Up to 6 card ids that speak against it.
        std::vector<std::string> counterevidence;
        /// What it cannot tell; at most 400 characters.
        std::string limitation;

        bool operator==(const Conclusion&) const = default;
        static constexpr auto fields();
    };

    // ---- model replies, decoded by the composer ------------------------------

    /// A derived assessment a proposing model made, citing cards by their
    /// 1-based positions in the source list.
    struct Assessment {
        std::string text;
        std::vector<std::int64_t> supports;
        std::vector<std::int64_t> counterevidence;
        std::string limitation;

        bool operator==(const Assessment&) const = default;
        static constexpr auto fields() {
            return json::fieldList(json::field("text", &Assessment::text),
                                   json::field("supports", &Assessment::supports),
                                   json::field("counterevidence", &Assessment::counterevidence),
                                   json::field("limitation", &Assessment::limitation));
        }
    };

    /// A proposing model's reply: the cards to state as facts (positions)
    /// and, for a project, derived assessments ("assessments" absent or null
    /// reads as none).
    struct Proposal {
        std::vector<std::int64_t> facts;
        std::vector<Assessment> assessments;

        bool operator==(const Proposal&) const = default;
        static constexpr auto fields() {
            return json::fieldList(json::field("facts", &Proposal::facts),
                                   json::defaulted("assessments", &Proposal::assessments));
        }
    };

    /// A reviewer's judgement of one assessment (1-based position).
    struct Verdict {
        std::int64_t index = 0;
        Status status = Status::reject;

        bool operator==(const Verdict&) const = default;
        static constexpr auto fields();
    };

    /// A reviewing model's reply; empty when no review was made.
    struct Review {
        std::vector<Verdict> verdicts;

        bool operator==(const Review&) const = default;
        static constexpr auto fields() { return json::fieldList(json::field("verdicts", &Review::verdicts)); }
    };

    // ---- the record ----------------------------------------------------------

    std::string version;
    /// The writer's model identifier, as the composer passed it.
    std::string model;
    std::string subjectID;
    /// Time of acceptance, Unix ms.
    std::int64_t createdAt = 0;
    /// Every card the proposal was judged against, eligible or not, in order.
    std::vector<Source> sources;
    /// The cards the dossier states as facts; at most 6.
    std::vector<std::string> factIDs;
    /// At most 3, in proposal order.
    std::vector<Conclusion> conclusions;
    /// Meta JSON text holding only the provenance entry of the material.
    std::optional<std::string> provenanceMetadata;

    bool operator==(const DossierSynthesis&) const = default;
    static constexpr auto fields();

    // ---- reading cards and entities -----------------------------------------

    /// The content fingerprint of a card: SHA-256 (lower-case hex) of the
    /// compact JSON array, "/" written "\/", of its id, title, body, claim key
    /// ("" when absent), meta ("" when absent), occurredAt in decimal, source
    /// and type raw values. Importance, pinning, creation, session,
    /// supersession and deletion take no part.
    static std::string revision(const kit::Card& card);

    /// Whether a card may serve as a dossier source: live, not made by the
    /// agent, not a roll-up, its body not blank and at most 1,043 characters.
    static bool eligible(const kit::Card& card);

    /// The entity's dossier text when it may be used: as it is without a
    /// readable synthesis entry; withheld when the entry is not an object or
    /// array, does not decode or has another version; with conclusions only
    /// when `allowsAssessments`.
    static std::optional<std::string> currentDossier(const kit::Entity& entity, bool allowsAssessments);

    /// The provenance recorded in the entity's meta merged with that of its
    /// usable synthesis record; each missing side counts as empty and
    /// incomplete, so the result is complete only when both are.
    static kit::CloudContentProvenance provenance(const kit::Entity& entity);

    // ---- accepting and rendering ---------------------------------------------

    /// The record for a proposal judged against `cards` (the list whose
    /// positions the references use), or nothing when the proposal's facts
    /// are out of bounds, repeated or cite an ineligible card. Facts start
    /// with up to two eligible pinned or decision cards; assessments are kept
    /// only for a project and only when well-formed and not rejected by
    /// exactly one verdict.
    static std::optional<DossierSynthesis> accepted(const Proposal& proposal, const Review& review,
                                                    const kit::Entity& entity, const std::vector<kit::Card>& cards,
                                                    const kit::CloudContentProvenance& provenance,
                                                    const std::string& model, std::int64_t now);

    /// The dossier text: a header line, the conclusion blocks and fact lines
    /// that fit, and the horizon line; fewer than 2,404 characters in all.
    /// Empty when nothing could be cited.
    std::string render(const std::vector<kit::Card>& cards, std::string_view horizon) const;
};

/// A dossier to commit: its text and, when written through review, the JSON
/// of its synthesis record (free-text drafts carry none).
struct DossierDraft {
    std::string text;
    std::optional<std::string> metadata;

    bool operator==(const DossierDraft&) const = default;
};

std::string_view toString(DossierSynthesis::Status status);
std::optional<DossierSynthesis::Status> dossierStatusFromString(std::string_view raw);

inline constexpr json::EnumCoder<DossierSynthesis::Status> kDossierStatusCoder{"Status", toString,
                                                                                dossierStatusFromString};

constexpr auto DossierSynthesis::Conclusion::fields() {
    return json::fieldList(json::field("text", &Conclusion::text),
                           json::field("status", &Conclusion::status, kDossierStatusCoder),
                           json::field("supports", &Conclusion::supports),
                           json::field("counterevidence", &Conclusion::counterevidence),
                           json::field("limitation", &Conclusion::limitation));
}

constexpr auto DossierSynthesis::Verdict::fields() {
    return json::fieldList(json::field("index", &Verdict::index),
                           json::field("status", &Verdict::status, kDossierStatusCoder));
}

constexpr auto DossierSynthesis::fields() {
    return json::fieldList(
        json::field("version", &DossierSynthesis::version), json::field("model", &DossierSynthesis::model),
        json::field("subjectID", &DossierSynthesis::subjectID),
        json::field("createdAt", &DossierSynthesis::createdAt), json::field("sources", &DossierSynthesis::sources),
        json::field("factIDs", &DossierSynthesis::factIDs),
        json::field("conclusions", &DossierSynthesis::conclusions),
        json::field("provenanceMetadata", &DossierSynthesis::provenanceMetadata));
}

void to_json(nlohmann::json& j, const DossierSynthesis& record);
void from_json(const nlohmann::json& j, DossierSynthesis& record);
void to_json(nlohmann::json& j, const DossierSynthesis::Source& source);
void from_json(const nlohmann::json& j, DossierSynthesis::Source& source);
void to_json(nlohmann::json& j, const DossierSynthesis::Conclusion& conclusion);
void from_json(const nlohmann::json& j, DossierSynthesis::Conclusion& conclusion);
void to_json(nlohmann::json& j, const DossierSynthesis::Assessment& assessment);
void from_json(const nlohmann::json& j, DossierSynthesis::Assessment& assessment);
void to_json(nlohmann::json& j, const DossierSynthesis::Proposal& proposal);
void from_json(const nlohmann::json& j, DossierSynthesis::Proposal& proposal);
void to_json(nlohmann::json& j, const DossierSynthesis::Verdict& verdict);
void from_json(const nlohmann::json& j, DossierSynthesis::Verdict& verdict);
void to_json(nlohmann::json& j, const DossierSynthesis::Review& review);
void from_json(const nlohmann::json& j, DossierSynthesis::Review& review);

} // namespace vesk::memory
