#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// What a blacklist rule's pattern is matched against. The raw values differ
/// from the case names.
enum class BlacklistRuleKind {
    appBundleId,  ///< "app": an app's bundle identifier, or a prefix of it
    urlPattern,   ///< "url": a host name, or a piece of a web address
};

std::string_view toString(BlacklistRuleKind kind);
/// Only "app" and "url" give a kind.
std::optional<BlacklistRuleKind> blacklistRuleKindFromString(std::string_view raw);

void to_json(nlohmann::json& j, BlacklistRuleKind kind);
void from_json(const nlohmann::json& j, BlacklistRuleKind& kind);

/// An app or site that must be neither captured nor read while the system
/// controls the machine. JSON: all four keys required.
struct BlacklistRule {
    std::string id;
    BlacklistRuleKind kind = BlacklistRuleKind::appBundleId;
    /// The bundle identifier or site.
    std::string pattern;
    /// True for the rules of the built-in list, false for the user's own.
    bool builtin = false;

    bool operator==(const BlacklistRule&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<BlacklistRuleKind> kBlacklistRuleKindCoder{
    "BlacklistRuleKind", toString, blacklistRuleKindFromString};

constexpr auto BlacklistRule::fields() {
    return json::fieldList(
        json::field("id", &BlacklistRule::id),
        json::field("kind", &BlacklistRule::kind, kBlacklistRuleKindCoder),
        json::field("pattern", &BlacklistRule::pattern),
        json::field("builtin", &BlacklistRule::builtin));
}

void to_json(nlohmann::json& j, const BlacklistRule& rule);
void to_json(nlohmann::ordered_json& j, const BlacklistRule& rule);
void from_json(const nlohmann::json& j, BlacklistRule& rule);

} // namespace vesk::kit
