#include "VeskKit/Records/ProfileFact.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <algorithm>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<ProfileCategory, std::string_view> kProfileCategoryRaw[] = {
    {ProfileCategory::identity, "identity"},
    {ProfileCategory::projectActive, "project_active"},
    {ProfileCategory::goal, "goal"},
    {ProfileCategory::preference, "preference"},
    {ProfileCategory::style, "style"},
    {ProfileCategory::relationship, "relationship"},
    {ProfileCategory::constraint, "constraint"},
};
constexpr json::EnumTable<ProfileCategory> kProfileCategoryTable{kProfileCategoryCoder.typeName, kProfileCategoryRaw};

constexpr std::pair<ProfileFactOrigin, std::string_view> kProfileFactOriginRaw[] = {
    {ProfileFactOrigin::seed, "seed"},
    {ProfileFactOrigin::imported, "import"},
    {ProfileFactOrigin::userStated, "user_stated"},
    {ProfileFactOrigin::observed, "observed"},
};
constexpr json::EnumTable<ProfileFactOrigin> kProfileFactOriginTable{
    kProfileFactOriginCoder.typeName, kProfileFactOriginRaw};

} // namespace

std::string_view toString(ProfileCategory category) { return kProfileCategoryTable.toString(category); }
std::optional<ProfileCategory> profileCategoryFromString(std::string_view raw) {
    return kProfileCategoryTable.fromString(raw);
}
std::string_view toString(ProfileFactOrigin origin) { return kProfileFactOriginTable.toString(origin); }
std::optional<ProfileFactOrigin> profileFactOriginFromString(std::string_view raw) {
    return kProfileFactOriginTable.fromString(raw);
}

void to_json(nlohmann::json& j, ProfileCategory category) {
    j = json::encodeEnum(category, kProfileCategoryTable);
}
void from_json(const nlohmann::json& j, ProfileCategory& category) {
    category = json::decodeEnum(j, kProfileCategoryTable);
}
void to_json(nlohmann::json& j, ProfileFactOrigin origin) {
    j = json::encodeEnum(origin, kProfileFactOriginTable);
}
void from_json(const nlohmann::json& j, ProfileFactOrigin& origin) {
    origin = json::decodeEnum(j, kProfileFactOriginTable);
}

bool ProfileFact::isActive(std::int64_t atMillis) const {
    return !needsRederivation && (!validFrom || *validFrom <= atMillis) && (!validTo || *validTo > atMillis);
}

void ProfileFact::retire(std::int64_t atMillis) {
    validTo = atMillis;
    updatedAt = atMillis;
}

bool ProfileFact::markNeedsRederivation() {
    if (validTo.has_value() || needsRederivation) return false;
    needsRederivation = true;
    return true;
}

std::vector<ProfileFact> activeProfileFacts(std::span<const ProfileFact> facts, std::int64_t atMillis) {
    std::vector<ProfileFact> active;
    std::copy_if(facts.begin(), facts.end(), std::back_inserter(active),
                 [&](const ProfileFact& f) { return f.isActive(atMillis); });
    std::stable_sort(active.begin(), active.end(),
                     [](const ProfileFact& a, const ProfileFact& b) { return a.weight > b.weight; });
    return active;
}

void to_json(nlohmann::json& j, const ProfileFact& fact) { json::encodeFields(j, fact); }
void to_json(nlohmann::ordered_json& j, const ProfileFact& fact) { json::encodeFields(j, fact); }

void from_json(const nlohmann::json& j, ProfileFact& fact) { json::decodeFields(j, fact); }

} // namespace vesk::kit
