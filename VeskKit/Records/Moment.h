#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// What a moment records. The raw values are the stored and JSON forms.
enum class MomentKind {
    axText,        ///< "ax_text": text read from another app's accessibility tree
    screenshot,    ///< "screenshot": a captured screen frame
    ocrText,       ///< "ocr_text": text recognised in a screen frame
    appEvent,      ///< "app_event": an app event, such as an app coming to the front
    urlVisit,      ///< "url_visit": a visited web address
    voiceNote,     ///< "voice_note": a spoken note
    journal,       ///< "journal": a journal entry the user wrote in the app
    selection,     ///< "selection": text the user selected
    clipboard,     ///< "clipboard": text the user copied
    dailySummary,  ///< "daily_summary": a summary of one day
};

/// Every kind, in declaration order.
inline constexpr std::array kAllMomentKinds{
    MomentKind::axText,   MomentKind::screenshot, MomentKind::ocrText,   MomentKind::appEvent,
    MomentKind::urlVisit, MomentKind::voiceNote,  MomentKind::journal,   MomentKind::selection,
    MomentKind::clipboard, MomentKind::dailySummary,
};

std::string_view toString(MomentKind kind);
/// The kind whose raw value is exactly `raw` (case-sensitive); nothing otherwise.
std::optional<MomentKind> momentKindFromString(std::string_view raw);

void to_json(nlohmann::json& j, MomentKind kind);
void from_json(const nlohmann::json& j, MomentKind& kind);

/// One captured observation of the user's activity. Times are Unix
/// milliseconds. A moment with `deletedAt` is no longer live; `distilledAt`
/// is absent while the moment waits for distillation.
///
/// JSON: the field names are the keys; absent optionals are left out and read
/// as absent when missing or null; every other key is required; a `kind`
/// outside the raw values fails the whole record; unknown keys are ignored.
struct Moment {
    std::string id;
    std::int64_t seq = 0;
    std::int64_t ts = 0;
    MomentKind kind = MomentKind::axText;
    std::optional<std::string> appBundleId;
    std::optional<std::string> windowTitle;
    std::optional<std::string> url;
    std::optional<std::string> text;
    std::optional<std::string> framePath;
    std::optional<std::string> audioPath;
    /// `id` of the work session the moment belongs to.
    std::optional<std::string> sessionId;
    /// A JSON object, as text, with details that the producer adds.
    std::optional<std::string> meta;
    /// The persistent identifier of the machine that made the observation.
    std::string deviceId;
    std::optional<std::int64_t> deletedAt;
    std::optional<std::int64_t> distilledAt;

    bool operator==(const Moment&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<MomentKind> kMomentKindCoder{"MomentKind", toString, momentKindFromString};

constexpr auto Moment::fields() {
    return json::fieldList(
        json::field("id", &Moment::id),
        json::field("seq", &Moment::seq),
        json::field("ts", &Moment::ts),
        json::field("kind", &Moment::kind, kMomentKindCoder),
        json::field("appBundleId", &Moment::appBundleId),
        json::field("windowTitle", &Moment::windowTitle),
        json::field("url", &Moment::url),
        json::field("text", &Moment::text),
        json::field("framePath", &Moment::framePath),
        json::field("audioPath", &Moment::audioPath),
        json::field("sessionId", &Moment::sessionId),
        json::field("meta", &Moment::meta),
        json::field("deviceId", &Moment::deviceId),
        json::field("deletedAt", &Moment::deletedAt),
        json::field("distilledAt", &Moment::distilledAt));
}

void to_json(nlohmann::json& j, const Moment& moment);
void to_json(nlohmann::ordered_json& j, const Moment& moment);
void from_json(const nlohmann::json& j, Moment& moment);

} // namespace vesk::kit
