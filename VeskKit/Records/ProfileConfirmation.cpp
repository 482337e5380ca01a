#include "VeskKit/Records/ProfileConfirmation.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <algorithm>
#include <utility>

namespace vesk::kit {

namespace {

using Resolution = ProfileConfirmation::Resolution;

constexpr std::pair<Resolution, std::string_view> kResolutionRaw[] = {
    {Resolution::stillTrue, "still_true"},
    {Resolution::noLonger, "no_longer"},
    {Resolution::dismissed, "dismissed"},
};
constexpr json::EnumTable<Resolution> kResolutionTable{kProfileConfirmationResolutionCoder.typeName, kResolutionRaw};

} // namespace

std::string_view toString(Resolution resolution) { return kResolutionTable.toString(resolution); }
std::optional<Resolution> profileConfirmationResolutionFromString(std::string_view raw) {
    return kResolutionTable.fromString(raw);
}

void to_json(nlohmann::json& j, Resolution resolution) { j = json::encodeEnum(resolution, kResolutionTable); }
void from_json(const nlohmann::json& j, Resolution& resolution) {
    resolution = json::decodeEnum(j, kResolutionTable);
}

bool ProfileConfirmation::resolve(Resolution answer, std::int64_t atMillis) {
    if (!isOpen()) return false;
    resolvedAt = atMillis;
    resolution = answer;
    return true;
}

ProfileConfirmationEffect applyProfileConfirmationAnswer(const ProfileFact& fact, Resolution answer,
                                                         std::string_view proposedFact,
                                                         std::int64_t atMillis,
                                                         std::string replacementId) {
    ProfileConfirmationEffect effect{fact, std::nullopt};
    switch (answer) {
    case Resolution::stillTrue:
        effect.fact.lastConfirmedAt = atMillis;
        effect.fact.updatedAt = atMillis;
        effect.fact.userEdited = true;
        effect.fact.evidenceCount += 1;
        effect.fact.origin = ProfileFactOrigin::userStated;
        break;
    case Resolution::noLonger:
        effect.fact.retire(atMillis);
        effect.replacement = ProfileFact{
            .id = std::move(replacementId),
            .category = fact.category,
            .fact = std::string(proposedFact),
            .weight = std::max(fact.weight, ProfileConfirmation::kMinimumReplacementWeight),
            .validFrom = atMillis,
            .validTo = std::nullopt,
            .sourceCard = std::nullopt,
            .updatedAt = atMillis,
            .userEdited = true,
            .lastConfirmedAt = atMillis,
            .evidenceCount = 1,
            .origin = ProfileFactOrigin::userStated,
            .needsRederivation = false,
        };
        break;
    case Resolution::dismissed:
        break;
    }
    return effect;
}

void to_json(nlohmann::json& j, const ProfileConfirmation& confirmation) { json::encodeFields(j, confirmation); }
void to_json(nlohmann::ordered_json& j, const ProfileConfirmation& confirmation) { json::encodeFields(j, confirmation); }

void from_json(const nlohmann::json& j, ProfileConfirmation& confirmation) { json::decodeFields(j, confirmation); }

} // namespace vesk::kit
