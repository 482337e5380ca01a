#include "VeskKit/Records/Moment.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<MomentKind, std::string_view> kMomentKindRaw[] = {
    {MomentKind::axText, "ax_text"},       {MomentKind::screenshot, "screenshot"},
    {MomentKind::ocrText, "ocr_text"},     {MomentKind::appEvent, "app_event"},
    {MomentKind::urlVisit, "url_visit"},   {MomentKind::voiceNote, "voice_note"},
    {MomentKind::journal, "journal"},      {MomentKind::selection, "selection"},
    {MomentKind::clipboard, "clipboard"},  {MomentKind::dailySummary, "daily_summary"},
};
constexpr json::EnumTable<MomentKind> kMomentKindTable{"MomentKind", kMomentKindRaw};

template <class J>
void encode(J& j, const Moment& m) {
    j = J::object();
    j["id"] = m.id;
    j["seq"] = m.seq;
    j["ts"] = m.ts;
    j["kind"] = std::string(toString(m.kind));
    json::setOptional(j, "appBundleId", m.appBundleId);
    json::setOptional(j, "windowTitle", m.windowTitle);
    json::setOptional(j, "url", m.url);
    json::setOptional(j, "text", m.text);
    json::setOptional(j, "framePath", m.framePath);
    json::setOptional(j, "audioPath", m.audioPath);
    json::setOptional(j, "sessionId", m.sessionId);
    json::setOptional(j, "meta", m.meta);
    j["deviceId"] = m.deviceId;
    json::setOptional(j, "deletedAt", m.deletedAt);
    json::setOptional(j, "distilledAt", m.distilledAt);
}

} // namespace

std::string_view toString(MomentKind kind) { return kMomentKindTable.toString(kind); }

std::optional<MomentKind> momentKindFromString(std::string_view raw) {
    return kMomentKindTable.fromString(raw);
}

void to_json(nlohmann::json& j, MomentKind kind) { j = json::encodeEnum(kind, kMomentKindTable); }
void from_json(const nlohmann::json& j, MomentKind& kind) { kind = json::decodeEnum(j, kMomentKindTable); }

void to_json(nlohmann::json& j, const Moment& moment) { encode(j, moment); }
void to_json(nlohmann::ordered_json& j, const Moment& moment) { encode(j, moment); }

void from_json(const nlohmann::json& j, Moment& moment) {
    json::expectObject(j);
    Moment m;
    m.id = json::requireString(j, "id");
    m.seq = json::requireInt64(j, "seq");
    m.ts = json::requireInt64(j, "ts");
    m.kind = json::requireEnum(j, "kind", kMomentKindTable);
    m.appBundleId = json::optionalString(j, "appBundleId");
    m.windowTitle = json::optionalString(j, "windowTitle");
    m.url = json::optionalString(j, "url");
    m.text = json::optionalString(j, "text");
    m.framePath = json::optionalString(j, "framePath");
    m.audioPath = json::optionalString(j, "audioPath");
    m.sessionId = json::optionalString(j, "sessionId");
    m.meta = json::optionalString(j, "meta");
    m.deviceId = json::requireString(j, "deviceId");
    m.deletedAt = json::optionalInt64(j, "deletedAt");
    m.distilledAt = json::optionalInt64(j, "distilledAt");
    moment = std::move(m);
}

} // namespace vesk::kit
