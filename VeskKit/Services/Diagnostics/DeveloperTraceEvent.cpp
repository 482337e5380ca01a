#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Coding.h"
#include "Base/Time/Clock.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<DeveloperTraceStage, std::string_view> kStageRaw[] = {
    {DeveloperTraceStage::capture, "capture"},     {DeveloperTraceStage::distillation, "distillation"},
    {DeveloperTraceStage::retrieval, "retrieval"}, {DeveloperTraceStage::redaction, "redaction"},
    {DeveloperTraceStage::model, "model"},         {DeveloperTraceStage::tool, "tool"},
    {DeveloperTraceStage::action, "action"},       {DeveloperTraceStage::connector, "connector"},
    {DeveloperTraceStage::ui, "ui"},
};
constexpr json::EnumTable<DeveloperTraceStage> kStageTable{"DeveloperTraceStage", kStageRaw};

} // namespace

std::string_view toString(DeveloperTraceStage stage) { return kStageTable.toString(stage); }

std::optional<DeveloperTraceStage> developerTraceStageFromString(std::string_view raw) {
    return kStageTable.fromString(raw);
}

void to_json(nlohmann::json& j, DeveloperTraceStage stage) { j = json::encodeEnum(stage, kStageTable); }

void from_json(const nlohmann::json& j, DeveloperTraceStage& stage) { stage = json::decodeEnum(j, kStageTable); }

DeveloperTraceEvent::DeveloperTraceEvent(DeveloperTraceStage stage, std::string_view title,
                                         std::optional<std::string_view> detail, const Metrics& metrics)
    : DeveloperTraceEvent(SystemClock::shared()->now(), stage, title, detail, metrics) {}

DeveloperTraceEvent::DeveloperTraceEvent(Date now, DeveloperTraceStage stage, std::string_view title,
                                         std::optional<std::string_view> detail, const Metrics& metrics)
    : DeveloperTraceEvent(UUIDv7::generate(now), now.unixMillis(), stage, title, detail, metrics) {}

DeveloperTraceEvent::DeveloperTraceEvent(std::string id, std::int64_t ts, DeveloperTraceStage stage,
                                         std::string_view title, std::optional<std::string_view> detail,
                                         const Metrics& metrics)
    : id_(std::move(id)),
      ts_(ts),
      stage_(stage),
      title_(DeveloperDiagnosticMetadata::title(title, fallbackTitle(stage))),
      detail_(DeveloperDiagnosticMetadata::detail(detail)),
      metrics_(DeveloperDiagnosticMetadata::metrics(metrics)) {}

DeveloperTraceEvent::DeveloperTraceEvent(Raw, std::string id, std::int64_t ts, DeveloperTraceStage stage,
                                         std::string title, std::optional<std::string> detail, Metrics metrics)
    : id_(std::move(id)),
      ts_(ts),
      stage_(stage),
      title_(std::move(title)),
      detail_(std::move(detail)),
      metrics_(std::move(metrics)) {}

void DeveloperTraceEvent::setDetail(std::optional<std::string_view> detail) {
    detail_ = DeveloperDiagnosticMetadata::detail(detail);
}

void DeveloperTraceEvent::setMetrics(const Metrics& metrics) {
    metrics_ = DeveloperDiagnosticMetadata::metrics(metrics);
}

void DeveloperTraceEvent::updateMetrics(const std::function<void(Metrics&)>& change) {
    Metrics changed = metrics_;
    change(changed);
    metrics_ = DeveloperDiagnosticMetadata::metrics(changed);
}

std::string DeveloperTraceEvent::fallbackTitle(DeveloperTraceStage stage) {
    return std::string(toString(stage)) + " event";
}

DeveloperTraceEvent DeveloperTraceEvent::metadataOnly() const {
    return DeveloperTraceEvent(id_, ts_, stage_, title_, detail_, metrics_);
}

void to_json(nlohmann::json& j, const DeveloperTraceEvent& event) {
    j = nlohmann::json::object();
    j["id"] = event.id();
    j["ts"] = event.ts();
    j["stage"] = event.stage();
    j["title"] = event.title();
    json::setOptional(j, "detail", event.detail());
    nlohmann::json metrics = nlohmann::json::object();
    for (const auto& [key, value] : event.metrics()) metrics[key] = value;
    j["metrics"] = std::move(metrics);
}

DeveloperTraceEvent decodeDeveloperTraceEvent(const nlohmann::json& j) {
    json::expectObject(j);
    auto metrics = json::requireWith(j, "metrics", [](const json::Value& value) {
        DeveloperTraceEvent::Metrics out;
        const json::Value& object = json::expectObject(value);
        for (auto member = object.cbegin(); member != object.cend(); ++member) {
            out[member.key()] = json::scoped(member.key(), [&] { return json::decodeDouble(member.value()); });
        }
        return out;
    });
    return DeveloperTraceEvent(DeveloperTraceEvent::Raw{}, json::requireString(j, "id"), json::requireInt64(j, "ts"),
                               json::requireAs<DeveloperTraceStage>(j, "stage"), json::requireString(j, "title"),
                               json::optionalString(j, "detail"), std::move(metrics));
}

void from_json(const nlohmann::json& j, DeveloperTraceEvent& event) { event = decodeDeveloperTraceEvent(j); }

} // namespace vesk::kit
