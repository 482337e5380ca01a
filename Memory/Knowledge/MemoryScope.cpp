#include "Memory/Knowledge/MemoryScope.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/MetadataObject.h"

#include <algorithm>

namespace vesk::memory {

MemoryScopeMetadata::MemoryScopeMetadata(std::string_view namespaceName, const std::set<std::string>& capabilities)
    : namespaceName(text::trimmingWhitespaceAndNewlines(namespaceName)) {
    for (const auto& capability : capabilities) this->capabilities.insert(text::lowercased(capability));
}

std::optional<MemoryScopeMetadata> MemoryScopeMetadata::recorded(const std::optional<std::string>& meta) {
    auto object = parsedMetadataObject(meta);
    if (!object) return std::nullopt;
    auto scope = object->find(std::string(kMetadataKey));
    if (scope == object->end() || !scope->is_object()) return std::nullopt;
    auto name = scope->find("namespace");
    if (name == scope->end() || !name->is_string()) return std::nullopt;
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(name->get<std::string>());
    if (trimmed.empty()) return std::nullopt;
    std::set<std::string> capabilities;
    auto listed = scope->find("capabilities");
    if (listed != scope->end() && listed->is_array() &&
        std::all_of(listed->begin(), listed->end(), [](const json::Value& v) { return v.is_string(); })) {
        for (const auto& capability : *listed) capabilities.insert(capability.get<std::string>());
    }
    return MemoryScopeMetadata(trimmed, capabilities);
}

std::optional<std::string> MemoryScopeMetadata::embedded(const std::optional<std::string>& meta) const {
    json::Value object = metadataObject(meta);
    object[std::string(kMetadataKey)] = {{"namespace", namespaceName},
                                         {"capabilities", std::vector<std::string>(capabilities.begin(),
                                                                                   capabilities.end())}};
    try {
        return writeMetadata(object);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

MemoryRetrievalScope::MemoryRetrievalScope(std::vector<std::string> allowedNamespaces,
                                           const std::optional<std::string>& requiredCapability)
    : allowedNamespaces(std::move(allowedNamespaces)) {
    if (requiredCapability) this->requiredCapability = text::lowercased(*requiredCapability);
}

MemoryRetrievalScope MemoryRetrievalScope::forIntent(TurnIntent intent) {
    switch (intent) {
    case TurnIntent::conversationContinue:
    case TurnIntent::findSpecificPast:
    case TurnIntent::topicOrEntity:
    case TurnIntent::synthesize:
    case TurnIntent::compare:
    case TurnIntent::timeBased:
        return unrestricted();
    case TurnIntent::priorConversation:
        return MemoryRetrievalScope({"personal.general", "conversation.*"});
    case TurnIntent::draft:
        return MemoryRetrievalScope({"personal.general", "project.*", "writing.*", "conversation.*"});
    case TurnIntent::directAnswer:
    case TurnIntent::screenAnswer:
    case TurnIntent::macTask:
        break;
    }
    return MemoryRetrievalScope({"personal.general", "project.*", "app.*"});
}

namespace {

bool matches(std::string_view pattern, std::string_view namespaceName) {
    const std::string lowerPattern = text::lowercased(pattern);
    const std::string lowerName = text::lowercased(namespaceName);
    if (lowerPattern.size() >= 2 && lowerPattern.ends_with(".*")) {
        return lowerName.starts_with(std::string_view(lowerPattern).substr(0, lowerPattern.size() - 1));
    }
    return lowerPattern == lowerName;
}

} // namespace

bool MemoryRetrievalScope::allows(const kit::Card& card) const {
    const auto scope = MemoryScopeMetadata::recorded(card.meta);
    if (!scope) {
        return allowedNamespaces.empty() ||
               std::find(allowedNamespaces.begin(), allowedNamespaces.end(),
                         MemoryScopeMetadata::kDefaultNamespace) != allowedNamespaces.end();
    }
    if (!allowedNamespaces.empty() &&
        std::none_of(allowedNamespaces.begin(), allowedNamespaces.end(),
                     [&](const std::string& pattern) { return matches(pattern, scope->namespaceName); })) {
        return false;
    }
    if (requiredCapability && !scope->capabilities.empty()) return scope->capabilities.contains(*requiredCapability);
    return true;
}

} // namespace vesk::memory
