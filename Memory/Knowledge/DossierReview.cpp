// Turning a proposing model's facts and assessments, and a reviewer's
// verdicts, into a synthesis record; and rendering a record as dossier text.
// The bounds hold whatever the models return.

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/ClaimKey.h"
#include "Memory/Knowledge/DossierSynthesis.h"
#include "Memory/Knowledge/TextFragments.h"

#include <algorithm>
#include <map>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::size_t kMaxFacts = 6;
constexpr std::size_t kMaxAssessments = 3;
constexpr std::size_t kMaxAddedPinnedFacts = 2;
constexpr std::size_t kMaxAssessmentCharacters = 500;
constexpr std::size_t kMaxLimitationCharacters = 400;
constexpr std::size_t kMinSupports = 2;
constexpr std::size_t kMaxSupports = 6;
constexpr std::size_t kMaxCounterevidence = 6;
/// A rendered dossier has fewer characters than this.
constexpr std::size_t kRenderedCharacterBound = 2404;

constexpr std::string_view kHeaderLine = "Source statements and derived assessments; not independent verification.";
constexpr std::string_view kSupportedHead = "Derived assessment (model-checked, not observed)";
constexpr std::string_view kHypothesisHead = "Unconfirmed hypothesis";

/// The positions of the source list, checking references against it.
class SourceList {
public:
    explicit SourceList(const std::vector<Card>& cards) : cards_(cards) {}

    /// Within 1...count and the card there is eligible.
    bool isValid(std::int64_t reference) const {
        return reference >= 1 && reference <= static_cast<std::int64_t>(cards_.size()) &&
               DossierSynthesis::eligible(at(reference));
    }
    const Card& at(std::int64_t reference) const { return cards_[static_cast<std::size_t>(reference - 1)]; }

    std::vector<std::string> ids(const std::vector<std::int64_t>& references) const {
        std::vector<std::string> out;
        for (auto reference : references) out.push_back(at(reference).id);
        return out;
    }

private:
    const std::vector<Card>& cards_;
};

bool allDistinct(const std::vector<std::int64_t>& references) {
    return std::set<std::int64_t>(references.begin(), references.end()).size() == references.size();
}

/// Folded case and diacritics, runs of white space and line breaks as one
/// space, none at the ends.
std::string normalizedBody(std::string_view body) {
    const std::string folded =
        text::folding(body, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive, "");
    std::string out;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!out.empty()) out += ' ';
        out += piece;
        piece.clear();
    };
    for (std::size_t i = 0; i < folded.size();) {
        const auto decoded = text::decodeScalar(folded, i);
        if (text::isWhitespaceOrNewline(decoded.scalar)) {
            flush();
        } else {
            piece.append(folded, i, decoded.length);
        }
        i += decoded.length;
    }
    flush();
    return out;
}

/// The first two eligible pinned or decision cards: pinned first, then more
/// important, newer, and by id.
std::vector<std::string> leadingFacts(const std::vector<Card>& cards) {
    std::vector<const Card*> picked;
    for (const auto& card : cards) {
        if (DossierSynthesis::eligible(card) && (card.pinned || card.type == CardType::decision)) {
            picked.push_back(&card);
        }
    }
    std::stable_sort(picked.begin(), picked.end(), [](const Card* a, const Card* b) {
        if (a->pinned != b->pinned) return a->pinned;
        if (a->importance != b->importance) return a->importance > b->importance;
        if (a->occurredAt != b->occurredAt) return a->occurredAt > b->occurredAt;
        return a->id < b->id;
    });
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < picked.size() && i < kMaxAddedPinnedFacts; ++i) ids.push_back(picked[i]->id);
    return ids;
}

/// The one verdict on assessment `number`, or nothing when there is none or
/// more than one.
std::optional<DossierSynthesis::Status> soleVerdict(const DossierSynthesis::Review& review, std::int64_t number) {
    std::optional<DossierSynthesis::Status> found;
    int count = 0;
    for (const auto& verdict : review.verdicts) {
        if (verdict.index != number) continue;
        ++count;
        found = verdict.status;
    }
    return count == 1 ? found : std::nullopt;
}

std::optional<DossierSynthesis::Conclusion> acceptedAssessment(const DossierSynthesis::Assessment& assessment,
                                                               std::int64_t number,
                                                               const DossierSynthesis::Review& review,
                                                               const SourceList& sources) {
    const auto& supports = assessment.supports;
    const auto& contrary = assessment.counterevidence;
    auto valid = [&](std::int64_t r) { return sources.isValid(r); };
    if (assessment.text.empty() || text::characterCount(assessment.text) > kMaxAssessmentCharacters) return {};
    if (assessment.limitation.empty() || text::characterCount(assessment.limitation) > kMaxLimitationCharacters) {
        return {};
    }
    if (supports.size() < kMinSupports || supports.size() > kMaxSupports || !allDistinct(supports) ||
        !std::all_of(supports.begin(), supports.end(), valid)) {
        return {};
    }
    if (contrary.size() > kMaxCounterevidence || !std::all_of(contrary.begin(), contrary.end(), valid)) return {};
    for (auto r : supports) {
        if (std::find(contrary.begin(), contrary.end(), r) != contrary.end()) return {};
    }
    std::set<std::string> bodies;
    for (auto r : supports) bodies.insert(normalizedBody(sources.at(r).body));
    if (bodies.size() < 2) return {};
    const auto verdict = soleVerdict(review, number);
    if (!verdict || *verdict == DossierSynthesis::Status::reject) return {};

    const bool conflicted = std::any_of(supports.begin(), supports.end(), [&](std::int64_t r) {
        return ClaimKey::isUnresolvedConflict(sources.at(r).meta);
    });
    DossierSynthesis::Conclusion conclusion;
    conclusion.text = assessment.text;
    conclusion.status = (!contrary.empty() || conflicted) ? DossierSynthesis::Status::hypothesis : *verdict;
    conclusion.supports = sources.ids(supports);
    conclusion.counterevidence = sources.ids(contrary);
    conclusion.limitation = assessment.limitation;
    return conclusion;
}

} // namespace

std::optional<DossierSynthesis> DossierSynthesis::accepted(const Proposal& proposal, const Review& review,
                                                           const Entity& entity, const std::vector<Card>& cards,
                                                           const CloudContentProvenance& provenance,
                                                           const std::string& model, std::int64_t now) {
    const SourceList sources(cards);
    if (proposal.facts.empty() || proposal.facts.size() > kMaxFacts || !allDistinct(proposal.facts) ||
        proposal.assessments.size() > kMaxAssessments) {
        return std::nullopt;
    }
    if (!std::all_of(proposal.facts.begin(), proposal.facts.end(),
                     [&](std::int64_t r) { return sources.isValid(r); })) {
        return std::nullopt;
    }

    DossierSynthesis record;
    record.version = std::string(kVersion);
    record.model = model;
    record.subjectID = entity.id;
    record.createdAt = now;
    for (const auto& card : cards) record.sources.push_back({card.id, revision(card), card.occurredAt});
    record.factIDs = leadingFacts(cards);
    for (auto reference : proposal.facts) {
        const std::string& id = sources.at(reference).id;
        if (record.factIDs.size() >= kMaxFacts) break;
        if (std::find(record.factIDs.begin(), record.factIDs.end(), id) == record.factIDs.end()) {
            record.factIDs.push_back(id);
        }
    }
    if (entity.kind == EntityKind::project) {
        for (std::size_t i = 0; i < proposal.assessments.size(); ++i) {
            const auto number = static_cast<std::int64_t>(i + 1);
            if (auto conclusion = acceptedAssessment(proposal.assessments[i], number, review, sources)) {
                record.conclusions.push_back(std::move(*conclusion));
            }
        }
    }
    record.provenanceMetadata = provenance.embedded(std::nullopt);
    return record;
}

std::string DossierSynthesis::render(const std::vector<Card>& cards, std::string_view horizon) const {
    std::map<std::string, const Card*> byID;
    for (const auto& card : cards) byID.emplace(card.id, &card);
    auto cardLine = [&](const std::string& id) {
        const Card& card = *byID.at(id);
        return "[" + id + "] " + ClaimKey::displayBody(card.body, card.meta);
    };

    std::vector<std::string> lines{std::string(kHeaderLine)};
    std::set<std::string> seen;
    auto fits = [&](const std::vector<std::string>& block) {
        std::vector<std::string> all = lines;
        all.insert(all.end(), block.begin(), block.end());
        all.emplace_back(horizon);
        return text::characterCount(joined(all, "\n")) < kRenderedCharacterBound;
    };
    auto append = [&](const std::vector<std::string>& block) { lines.insert(lines.end(), block.begin(), block.end()); };

    for (const auto& conclusion : conclusions) {
        std::set<std::string> cited(conclusion.supports.begin(), conclusion.supports.end());
        cited.insert(conclusion.counterevidence.begin(), conclusion.counterevidence.end());
        std::vector<std::string> block;
        for (const auto& id : cited) {
            if (!seen.contains(id) && byID.contains(id)) block.push_back(cardLine(id));
        }
        const std::string_view head = conclusion.status == Status::supported ? kSupportedHead : kHypothesisHead;
        block.push_back(std::string(head) + ": " + conclusion.text);
        block.push_back("Limits: " + conclusion.limitation);
        if (!conclusion.counterevidence.empty()) {
            block.push_back("Conflicting sources: " + joined(conclusion.counterevidence, ", "));
        }
        if (!fits(block)) continue;
        append(block);
        seen.insert(cited.begin(), cited.end());
    }
    for (const auto& id : factIDs) {
        if (seen.contains(id) || !byID.contains(id)) continue;
        std::vector<std::string> block{cardLine(id)};
        if (!fits(block)) continue;
        append(block);
        seen.insert(id);
    }
    if (seen.empty()) return {};
    lines.emplace_back(horizon);
    return joined(lines, "\n");
}

} // namespace vesk::memory
