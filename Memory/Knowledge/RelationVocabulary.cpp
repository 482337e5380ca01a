#include "Memory/Knowledge/RelationVocabulary.h"

#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/EntityNaming.h"

#include <algorithm>
#include <utility>

namespace vesk::memory {

namespace {

constexpr std::pair<RelationVocabulary, std::string_view> kRelationRaw[] = {
    {RelationVocabulary::worksAt, "works_at"},     {RelationVocabulary::worksOn, "works_on"},
    {RelationVocabulary::clientOf, "client_of"},   {RelationVocabulary::partOf, "part_of"},
    {RelationVocabulary::knowsVia, "knows_via"},   {RelationVocabulary::reportsTo, "reports_to"},
    {RelationVocabulary::locatedIn, "located_in"}, {RelationVocabulary::blockedBy, "blocked_by"},
};

constexpr std::array<std::string_view, 16> kHedgingWords{
    "if",   "may",   "might",  "will",    "would", "plans", "planning",   "next",
    "tomorrow", "hvis", "dersom", "kanskje", "skal", "planlegger", "neste", "morgen"};

// Four phrases end in a space, which belongs to the phrase: "left." is not
// an ending, "left the company" is.
constexpr std::array<std::string_view, 16> kEndPhrases{
    "no longer",   "does not work", "doesn't work",     "stopped working", "stopped reporting", "left ",
    "has left",    "ended ",        "ikke lenger",      "jobber ikke",     "arbeider ikke",     "rapporterer ikke",
    "bor ikke",    "sluttet ",      "har sluttet",      "avsluttet "};

} // namespace

std::string_view toString(RelationVocabulary relation) {
    for (const auto& [value, raw] : kRelationRaw) {
        if (value == relation) return raw;
    }
    return {};
}

std::optional<RelationVocabulary> relationFromString(std::string_view raw) {
    for (const auto& [value, text] : kRelationRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

namespace Relations {

std::string promptList() {
    std::string out;
    for (auto relation : kAllRelations) {
        if (!out.empty()) out += '|';
        out += toString(relation);
    }
    return out;
}

std::optional<RelationVocabulary> normalized(std::string_view name) {
    std::string key = text::lowercased(text::trimmingWhitespaceAndNewlines(name));
    std::replace(key.begin(), key.end(), ' ', '_');
    std::replace(key.begin(), key.end(), '-', '_');
    return relationFromString(key);
}

bool acceptsEndpointKinds(RelationVocabulary relation, kit::EntityKind source, kit::EntityKind destination) {
    if (relation == RelationVocabulary::worksAt) {
        return source == kit::EntityKind::person && destination == kit::EntityKind::org;
    }
    return true;
}

bool supportsExplicitEnd(std::string_view text) {
    const std::string lowered = text::lowercased(text);
    for (const auto& token : EntityNaming::tokens(lowered)) {
        if (std::find(kHedgingWords.begin(), kHedgingWords.end(), token) != kHedgingWords.end()) return false;
    }
    return std::any_of(kEndPhrases.begin(), kEndPhrases.end(),
                       [&](std::string_view phrase) { return lowered.find(phrase) != std::string::npos; });
}

} // namespace Relations

} // namespace vesk::memory
