#pragma once

// Memory scopes: the namespace and capabilities a card may carry in its meta,
// and the scope a retrieval request admits cards from. Retrieval, the memory
// clean-up and the export all read the same stored object, so it lives here,
// below every one of them.

#include "VeskKit/Records/Card.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// What a turn is for, as turn planning decides it; the retrieval scope of a
/// turn follows from it alone.
enum class TurnIntent {
    directAnswer,
    screenAnswer,
    conversationContinue,
    findSpecificPast,
    topicOrEntity,
    synthesize,
    compare,
    timeBased,
    priorConversation,
    draft,
    macTask,
};

/// A card's scope, stored as the object under "_vesk_memory_scope" in its
/// meta: {"capabilities":[sorted],"namespace":"..."}. A card without a valid
/// one belongs to "personal.general". Plain value.
struct MemoryScopeMetadata {
    static constexpr std::string_view kMetadataKey = "_vesk_memory_scope";
    static constexpr std::string_view kDefaultNamespace = "personal.general";

    /// Trimmed of white space and line breaks; case kept (compared lower-cased).
    std::string namespaceName;
    /// Lower-cased.
    std::set<std::string> capabilities;

    /// Trims the namespace and lower-cases every capability.
    MemoryScopeMetadata(std::string_view namespaceName, const std::set<std::string>& capabilities);

    /// The scope recorded in `meta`: its object under the key, whose
    /// "namespace" is a string not blank after trimming; "capabilities" is an
    /// array of strings (anything else reads as none). Nothing for every
    /// malformed input; never fails.
    static std::optional<MemoryScopeMetadata> recorded(const std::optional<std::string>& meta);

    /// `meta` with this scope set under the key, every other key kept; meta
    /// that is not a JSON object is replaced by an object holding only the
    /// scope. Compact JSON, sorted keys, "/" escaped; nothing when it cannot
    /// be written.
    std::optional<std::string> embedded(const std::optional<std::string>& meta) const;

    bool operator==(const MemoryScopeMetadata&) const = default;
};

/// The namespaces a retrieval request may draw on and the capability a
/// scoped card must grant. Plain value.
struct MemoryRetrievalScope {
    /// Patterns in order; empty means no restriction. "x.*" matches every
    /// namespace beginning with "x." (not "x" itself); any other pattern one
    /// namespace exactly; letter case ignored; "*" alone is no wildcard.
    std::vector<std::string> allowedNamespaces;
    /// Lower-cased.
    std::optional<std::string> requiredCapability;

    /// Keeps the patterns as given and lower-cases the capability.
    explicit MemoryRetrievalScope(std::vector<std::string> allowedNamespaces = {},
                                  const std::optional<std::string>& requiredCapability = std::nullopt);

    /// No namespace restriction and no capability required.
    static MemoryRetrievalScope unrestricted() { return MemoryRetrievalScope(); }

    /// The scope of a turn with that intent.
    static MemoryRetrievalScope forIntent(TurnIntent intent);
    /// The scope of a turn plan: only its `intent` is read.
    template <class TurnPlan>
    static MemoryRetrievalScope forPlan(const TurnPlan& plan) {
        return forIntent(plan.intent);
    }

    /// Whether the card lies inside the scope. A card without a recorded scope
    /// passes an unrestricted scope, else only one listing "personal.general"
    /// verbatim. A scoped card must match a pattern (when there are any), and
    /// when a capability is required and its own set is not empty, hold it.
    /// No side effects; any thread.
    bool allows(const kit::Card& card) const;

    bool operator==(const MemoryRetrievalScope&) const = default;
};

} // namespace vesk::memory
