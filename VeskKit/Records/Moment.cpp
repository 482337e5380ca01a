#include "VeskKit/Records/Moment.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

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
constexpr json::EnumTable<MomentKind> kMomentKindTable{kMomentKindCoder.typeName, kMomentKindRaw};

} // namespace

std::string_view toString(MomentKind kind) { return kMomentKindTable.toString(kind); }

std::optional<MomentKind> momentKindFromString(std::string_view raw) {
    return kMomentKindTable.fromString(raw);
}

void to_json(nlohmann::json& j, MomentKind kind) { j = json::encodeEnum(kind, kMomentKindTable); }
void from_json(const nlohmann::json& j, MomentKind& kind) { kind = json::decodeEnum(j, kMomentKindTable); }

void to_json(nlohmann::json& j, const Moment& moment) { json::encodeFields(j, moment); }
void to_json(nlohmann::ordered_json& j, const Moment& moment) { json::encodeFields(j, moment); }

void from_json(const nlohmann::json& j, Moment& moment) { json::decodeFields(j, moment); }

} // namespace vesk::kit
