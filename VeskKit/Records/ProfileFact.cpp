#include "VeskKit/Records/ProfileFact.h"

#include "Base/Json/Coding.h"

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
constexpr json::EnumTable<ProfileCategory> kProfileCategoryTable{"ProfileCategory", kProfileCategoryRaw};

constexpr std::pair<ProfileFactOrigin, std::string_view> kProfileFactOriginRaw[] = {
    {ProfileFactOrigin::seed, "seed"},
    {ProfileFactOrigin::imported, "import"},
    {ProfileFactOrigin::userStated, "user_stated"},
    {ProfileFactOrigin::observed, "observed"},
};
constexpr json::EnumTable<ProfileFactOrigin> kProfileFactOriginTable{"ProfileFactOrigin",
                                                                     kProfileFactOriginRaw};

template <class J>
void encode(J& j, const ProfileFact& f) {
    j = J::object();
    j["id"] = f.id;
    j["category"] = std::string(toString(f.category));
    j["fact"] = f.fact;
    j["weight"] = f.weight;
    json::setOptional(j, "validFrom", f.validFrom);
    json::setOptional(j, "validTo", f.validTo);
    json::setOptional(j, "sourceCard", f.sourceCard);
    json::setOptional(j, "updatedAt", f.updatedAt);
    j["userEdited"] = f.userEdited;
    json::setOptional(j, "lastConfirmedAt", f.lastConfirmedAt);
    j["evidenceCount"] = f.evidenceCount;
    j["origin"] = std::string(toString(f.origin));
    j["needsRederivation"] = f.needsRederivation;
}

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

void to_json(nlohmann::json& j, const ProfileFact& fact) { encode(j, fact); }
void to_json(nlohmann::ordered_json& j, const ProfileFact& fact) { encode(j, fact); }

void from_json(const nlohmann::json& j, ProfileFact& fact) {
    json::expectObject(j);
    ProfileFact f;
    f.id = json::requireString(j, "id");
    f.category = json::requireEnum(j, "category", kProfileCategoryTable);
    f.fact = json::requireString(j, "fact");
    f.weight = json::requireDouble(j, "weight");
    f.validFrom = json::optionalInt64(j, "validFrom");
    f.validTo = json::optionalInt64(j, "validTo");
    f.sourceCard = json::optionalString(j, "sourceCard");
    f.updatedAt = json::optionalInt64(j, "updatedAt");
    f.userEdited = json::requireBool(j, "userEdited");
    f.lastConfirmedAt = json::optionalInt64(j, "lastConfirmedAt");
    f.evidenceCount = json::requireInt64(j, "evidenceCount");
    f.origin = json::requireEnum(j, "origin", kProfileFactOriginTable);
    f.needsRederivation = json::requireBool(j, "needsRederivation");
    fact = std::move(f);
}

} // namespace vesk::kit
