#pragma once

#include "Base/Core/Error.h"
#include "Base/Json/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::appknowledge {

/// Why a knowledge scope is not valid.
enum class KnowledgeScopeValidationErrorCase { invalidBundleId, invalidHost, invalidDisplayName };

inline constexpr std::pair<KnowledgeScopeValidationErrorCase, std::string_view>
    kKnowledgeScopeValidationErrorCaseRaw[] = {
        {KnowledgeScopeValidationErrorCase::invalidBundleId, "invalid_bundle_id"},
        {KnowledgeScopeValidationErrorCase::invalidHost, "invalid_host"},
        {KnowledgeScopeValidationErrorCase::invalidDisplayName, "invalid_display_name"},
};

constexpr std::string_view toString(KnowledgeScopeValidationErrorCase errorCase) {
    return rawCode(kKnowledgeScopeValidationErrorCaseRaw, errorCase);
}

/// A scope that does not normalise. `what()` is the fixed description of its
/// case, which callers show as it stands.
class KnowledgeScopeValidationError : public CaseError<KnowledgeScopeValidationErrorCase> {
public:
    explicit KnowledgeScopeValidationError(Case errorCase);
    static std::string_view description(Case errorCase);
};

/// What a piece of app knowledge is about: an application, known by its
/// identifier (a desktop-entry id here, checked by the same rules as a bundle
/// identifier), or a website, known by its bare host. Every lookup, save,
/// feedback record, planner injection and training draft is keyed by one.
///
/// A plain value. JSON form: {"application":{"bundleId":..,"appName":..}} or
/// {"website":{"host":..,"siteName":..}}; reading takes the scope as written
/// (no validation) and refuses an object with neither or both members
/// ("Invalid number of keys found, expected one.").
class KnowledgeScope {
public:
    enum class Kind { application, website };
    using ValidationError = KnowledgeScopeValidationError;

    /// An empty application scope (for decoding into).
    KnowledgeScope() = default;
    static KnowledgeScope application(std::string bundleId, std::string appName);
    static KnowledgeScope website(std::string host, std::string siteName);

    Kind kind() const noexcept { return kind_; }
    bool isWebsite() const noexcept { return kind_ == Kind::website; }
    /// The first value: the bundle identifier or the host.
    const std::string& key() const noexcept { return key_; }
    /// The second value: the application's or website's name shown to people.
    const std::string& displayName() const noexcept { return name_; }
    /// The bundle identifier of an application scope, else nothing.
    std::optional<std::string> bundleId() const;
    /// The host of a website scope, else nothing.
    std::optional<std::string> websiteHost() const;

    /// The canonical scope: the display name trimmed and a single line of at
    /// most 120 characters (checked first), then the identifier trimmed (case
    /// kept) and safe, or the host trimmed, lower-cased, without one final
    /// dot, and safe. Throws KnowledgeScopeValidationError.
    KnowledgeScope normalized() const;

    /// The scope of the user's current context: the website of an http(s)
    /// URL with a host ("www." dropped), else the application of a non-empty
    /// bundle identifier (named `appName`, or the identifier when no name is
    /// given); nothing when no valid scope results. Never throws.
    static std::optional<KnowledgeScope> current(std::optional<std::string_view> bundleId,
                                                 std::optional<std::string_view> appName,
                                                 std::optional<std::string_view> url);

    /// True when `text`, trimmed of white space and line breaks, is not empty,
    /// has at most `maximum` characters and holds no line feed or carriage
    /// return.
    static bool isSingleLine(std::string_view text, std::int64_t maximum);
    /// 1 to 200 characters of ASCII letters, digits, "." and "-", starting
    /// with a letter or digit, with no leading, trailing or doubled dot.
    static bool isSafeBundleId(std::string_view value);
    /// Dot-separated labels of 1 to 63 lower-case ASCII letters, digits and
    /// hyphens (no hyphen at a label's ends), 253 characters at most.
    static bool isSafeHost(std::string_view value);

    bool operator==(const KnowledgeScope&) const = default;

private:
    KnowledgeScope(Kind kind, std::string key, std::string name)
        : kind_(kind), key_(std::move(key)), name_(std::move(name)) {}

    Kind kind_ = Kind::application;
    std::string key_;
    std::string name_;
};

void to_json(json::Value& j, const KnowledgeScope& scope);
void from_json(const json::Value& j, KnowledgeScope& scope);

} // namespace vesk::appknowledge

template <>
struct std::hash<vesk::appknowledge::KnowledgeScope> {
    std::size_t operator()(const vesk::appknowledge::KnowledgeScope& scope) const noexcept {
        const std::size_t a = std::hash<bool>{}(scope.isWebsite());
        const std::size_t b = std::hash<std::string>{}(scope.key());
        const std::size_t c = std::hash<std::string>{}(scope.displayName());
        return ((a * 31) ^ b) * 31 ^ c;
    }
};
