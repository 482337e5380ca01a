#include "VeskKit/Records/BlacklistRule.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<BlacklistRuleKind, std::string_view> kBlacklistRuleKindRaw[] = {
    {BlacklistRuleKind::appBundleId, "app"},
    {BlacklistRuleKind::urlPattern, "url"},
};
constexpr json::EnumTable<BlacklistRuleKind> kBlacklistRuleKindTable{"BlacklistRuleKind",
                                                                     kBlacklistRuleKindRaw};

template <class J>
void encode(J& j, const BlacklistRule& r) {
    j = J::object();
    j["id"] = r.id;
    j["kind"] = std::string(toString(r.kind));
    j["pattern"] = r.pattern;
    j["builtin"] = r.builtin;
}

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

void to_json(nlohmann::json& j, const BlacklistRule& rule) { encode(j, rule); }
void to_json(nlohmann::ordered_json& j, const BlacklistRule& rule) { encode(j, rule); }

void from_json(const nlohmann::json& j, BlacklistRule& rule) {
    json::expectObject(j);
    BlacklistRule r;
    r.id = json::requireString(j, "id");
    r.kind = json::requireEnum(j, "kind", kBlacklistRuleKindTable);
    r.pattern = json::requireString(j, "pattern");
    r.builtin = json::requireBool(j, "builtin");
    rule = std::move(r);
}

} // namespace vesk::kit
