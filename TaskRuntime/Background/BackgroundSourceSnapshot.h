#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// A frozen excerpt of the screen source (app, window, URL, visible text) at
/// the moment a background job was started, kept in the job's
/// `sourceSnapshots`. The capture policy redacts and bounds the text before
/// making one; the record itself checks nothing.
///
/// JSON: `id` (upper-case UUID), `text` and `coverage` always written and
/// required; the other six left out when absent; `capturedAt` as seconds
/// since 2001.
struct BackgroundSourceSnapshot {
    /// How much of the visible text `text` holds.
    enum class Coverage {
        /// The whole visible text, after redaction.
        visibleExcerpt,
        /// Only its beginning, cut to the capture limit.
        truncatedVisibleExcerpt,
        /// Nothing visible was observed; `text` is empty.
        unobserved,
    };

    UUID id;
    /// When the source was observed; absent without a recent observation.
    std::optional<Date> capturedAt;
    std::optional<std::string> appBundleID;
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    /// The page shown, for a browser.
    std::optional<std::string> url;
    /// The visible text excerpt, redacted; empty when nothing was observed.
    std::string text;
    Coverage coverage = Coverage::unobserved;
    /// SHA-256 of the UTF-8 bytes of the cloud-content policy JSON in force
    /// when the snapshot was taken.
    std::optional<std::string> cloudPolicySHA256;

    bool operator==(const BackgroundSourceSnapshot&) const = default;

    static constexpr auto fields();
};

std::string_view toString(BackgroundSourceSnapshot::Coverage coverage);

void to_json(nlohmann::json& j, const BackgroundSourceSnapshot::Coverage& value);
void from_json(const nlohmann::json& j, BackgroundSourceSnapshot::Coverage& value);

constexpr auto BackgroundSourceSnapshot::fields() {
    using R = BackgroundSourceSnapshot;
    return json::fieldList(json::field("id", &R::id),
                           json::field("capturedAt", &R::capturedAt, json::ReferenceSecondsCoder{}),
                           json::field("appBundleID", &R::appBundleID), json::field("appName", &R::appName),
                           json::field("windowTitle", &R::windowTitle), json::field("url", &R::url),
                           json::field("text", &R::text), json::field("coverage", &R::coverage),
                           json::field("cloudPolicySHA256", &R::cloudPolicySHA256));
}

void to_json(nlohmann::json& j, const BackgroundSourceSnapshot& value);
void from_json(const nlohmann::json& j, BackgroundSourceSnapshot& value);

} // namespace vesk::tasks
