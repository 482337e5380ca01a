#include "TaskRuntime/Research/GeneralResearchClaim.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Case.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/TextEquality.h"
#include "Base/Text/Whitespace.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace vesk::tasks {

namespace {

using Kind = GeneralResearchClaimKind;

constexpr std::pair<Kind, std::string_view> kKindRaw[] = {
    {Kind::quotedSource, "quotedSource"},
    {Kind::inference, "inference"},
};
constexpr json::EnumTable<Kind> kKindTable{"GeneralResearchClaimKind", kKindRaw};

/// The form in which candidate values are compared.
std::string normalizedValue(std::string_view value) {
    return text::normalized(text::lowercased(text::trimmingWhitespaceAndNewlines(value)));
}

} // namespace

std::string_view toString(GeneralResearchClaimKind kind) { return kKindTable.toString(kind); }

std::optional<GeneralResearchClaimKind> researchClaimKindFromString(std::string_view text) {
    return kKindTable.fromString(text);
}

void to_json(nlohmann::json& j, const GeneralResearchClaimKind& value) { j = json::encodeEnum(value, kKindTable); }
void from_json(const nlohmann::json& j, GeneralResearchClaimKind& value) { value = json::decodeEnum(j, kKindTable); }
void to_json(nlohmann::json& j, const GeneralResearchClaim& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralResearchClaim& value) { json::decodeFields(j, value); }

bool GeneralResearchCandidateConflict::GroupKey::operator==(const GroupKey& other) const {
    return text::textEqual(subject, other.subject) && text::textEqual(criterion, other.criterion) &&
           text::textEqual(claimKey, other.claimKey);
}

std::vector<GeneralResearchCandidateConflict> GeneralResearchCandidateConflict::detect(
    const std::vector<GeneralResearchClaim>& claims) {
    // Groups in order of first appearance; claims keep their input order.
    // Keys compare as Unicode text, so the NFC forms index the groups.
    using NormalKey = std::tuple<std::string, std::string, std::string>;
    std::vector<std::pair<NormalKey, std::vector<const GeneralResearchClaim*>>> groups;
    for (const auto& claim : claims) {
        NormalKey key{text::normalized(claim.subject), text::normalized(claim.criterion),
                      text::normalized(claim.claimKey)};
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == key; });
        if (found == groups.end()) {
            groups.push_back({std::move(key), {}});
            found = std::prev(groups.end());
        }
        found->second.push_back(&claim);
    }

    std::vector<std::pair<NormalKey, GeneralResearchCandidateConflict>> conflicts;
    for (const auto& [key, members] : groups) {
        std::set<std::string> values;
        std::set<UUID> sources;
        for (const auto* claim : members) {
            values.insert(normalizedValue(claim->value));
            sources.insert(claim->sourceID);
        }
        if (values.size() < 2 || sources.size() < 2) continue;
        GeneralResearchCandidateConflict conflict{members.front()->subject, members.front()->criterion,
                                                  members.front()->claimKey, {}};
        for (const auto* claim : members) conflict.claimIDs.push_back(claim->id);
        // Byte order of UUIDs is the order of their upper-case texts.
        std::stable_sort(conflict.claimIDs.begin(), conflict.claimIDs.end());
        conflicts.emplace_back(key, std::move(conflict));
    }
    // NFC texts in UTF-8 byte order: the order of their scalar values.
    std::sort(conflicts.begin(), conflicts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GeneralResearchCandidateConflict> out;
    out.reserve(conflicts.size());
    for (auto& [key, conflict] : conflicts) out.push_back(std::move(conflict));
    return out;
}

} // namespace vesk::tasks
