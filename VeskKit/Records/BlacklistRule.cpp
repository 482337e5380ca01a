#include "VeskKit/Records/BlacklistRule.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<BlacklistRuleKind, std::string_view> kBlacklistRuleKindRaw[] = {
    {BlacklistRuleKind::appBundleId, "app"},
    {BlacklistRuleKind::urlPattern, "url"},
};
constexpr json::EnumTable<BlacklistRuleKind> kBlacklistRuleKindTable{
    kBlacklistRuleKindCoder.typeName, kBlacklistRuleKindRaw};

} // namespace

std::string_view toString(BlacklistRuleKind kind) { return kBlacklistRuleKindTable.toString(kind); }
std::optional<BlacklistRuleKind> blacklistRuleKindFromString(std::string_view raw) {
    return kBlacklistRuleKindTable.fromString(raw);
}

void to_json(nlohmann::json& j, BlacklistRuleKind kind) {
    j = json::encodeEnum(kind, kBlacklistRuleKindTable);
}
void from_json(const nlohmann::json& j, BlacklistRuleKind& kind) {
    kind = json::decodeEnum(j, kBlacklistRuleKindTable);
}

void to_json(nlohmann::json& j, const BlacklistRule& rule) { json::encodeFields(j, rule); }
void to_json(nlohmann::ordered_json& j, const BlacklistRule& rule) { json::encodeFields(j, rule); }

void from_json(const nlohmann::json& j, BlacklistRule& rule) { json::decodeFields(j, rule); }

} // namespace vesk::kit
