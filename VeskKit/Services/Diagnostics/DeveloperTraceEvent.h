#pragma once

#include "Base/Json/Value.h"
#include "Base/Time/Date.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The part of the system a developer trace event comes from. The raw value
/// is the identity and the JSON form.
enum class DeveloperTraceStage {
    capture,      ///< "capture"
    distillation, ///< "distillation"
    retrieval,    ///< "retrieval"
    redaction,    ///< "redaction"
    model,        ///< "model"
    tool,         ///< "tool"
    action,       ///< "action"
    connector,    ///< "connector"
    ui,           ///< "ui"
};

/// Every stage, in declaration order.
inline constexpr std::array kAllDeveloperTraceStages{
    DeveloperTraceStage::capture, DeveloperTraceStage::distillation, DeveloperTraceStage::retrieval,
    DeveloperTraceStage::redaction, DeveloperTraceStage::model,      DeveloperTraceStage::tool,
    DeveloperTraceStage::action,  DeveloperTraceStage::connector,    DeveloperTraceStage::ui,
};

std::string_view toString(DeveloperTraceStage stage);
/// The stage whose raw value is exactly `raw`; nothing otherwise.
std::optional<DeveloperTraceStage> developerTraceStageFromString(std::string_view raw);

void to_json(nlohmann::json& j, DeveloperTraceStage stage);
void from_json(const nlohmann::json& j, DeveloperTraceStage& stage);

/// One entry of the developer trace: metadata only.
///
/// `detail` and `metrics` hold their cleaned form at all times: the
/// constructors and every setter pass them through DeveloperDiagnosticMetadata.
/// A title set after construction is kept as given and cleaned when the event
/// is recorded (`metadataOnly`). An event read from JSON holds exactly what
/// was read; recording it stores its cleaned form.
///
/// JSON: {"id", "ts", "stage", "title", "detail", "metrics"}; "detail" is
/// left out when absent and may be missing or null when read; "metrics" is
/// always written (also empty) and required, as are "id", "ts", "stage" and
/// "title"; an unknown stage fails; unknown keys are ignored.
class DeveloperTraceEvent {
public:
    using Metrics = DeveloperDiagnosticMetadata::Metrics;

    /// A new event of the current time: a new time-ordered identifier and the
    /// Unix milliseconds of the same instant (halves away from zero).
    DeveloperTraceEvent(DeveloperTraceStage stage, std::string_view title,
                        std::optional<std::string_view> detail = std::nullopt, const Metrics& metrics = {});
    /// As above at `now` (both the identifier and `ts` come from it).
    DeveloperTraceEvent(Date now, DeveloperTraceStage stage, std::string_view title,
                        std::optional<std::string_view> detail = std::nullopt, const Metrics& metrics = {});
    /// An event with the given identity and time, stored unchanged.
    DeveloperTraceEvent(std::string id, std::int64_t ts, DeveloperTraceStage stage, std::string_view title,
                        std::optional<std::string_view> detail = std::nullopt, const Metrics& metrics = {});

    const std::string& id() const noexcept { return id_; }
    std::int64_t ts() const noexcept { return ts_; }
    DeveloperTraceStage stage() const noexcept { return stage_; }
    const std::string& title() const noexcept { return title_; }
    const std::optional<std::string>& detail() const noexcept { return detail_; }
    const Metrics& metrics() const noexcept { return metrics_; }

    void setID(std::string id) { id_ = std::move(id); }
    void setTs(std::int64_t ts) { ts_ = ts; }
    void setStage(DeveloperTraceStage stage) { stage_ = stage; }
    /// Stored unchanged; cleaned when recorded.
    void setTitle(std::string title) { title_ = std::move(title); }
    /// Stores the cleaned form of `detail`.
    void setDetail(std::optional<std::string_view> detail);
    /// Stores the cleaned form of `metrics`.
    void setMetrics(const Metrics& metrics);
    /// Changes the metrics in place; the result is cleaned before it is kept.
    void updateMetrics(const std::function<void(Metrics&)>& change);

    /// The title used when the given one is not allowed: the stage's raw
    /// value followed by " event" ("model event").
    static std::string fallbackTitle(DeveloperTraceStage stage);

    /// A copy with title, detail and metrics cleaned again, exactly as the
    /// constructors clean them; identity, time and stage unchanged. Cleaning
    /// a cleaned event changes nothing.
    DeveloperTraceEvent metadataOnly() const;

    bool operator==(const DeveloperTraceEvent&) const = default;

private:
    struct Raw {};
    DeveloperTraceEvent(Raw, std::string id, std::int64_t ts, DeveloperTraceStage stage, std::string title,
                        std::optional<std::string> detail, Metrics metrics);

    friend void from_json(const nlohmann::json& j, DeveloperTraceEvent& event);
    friend DeveloperTraceEvent decodeDeveloperTraceEvent(const nlohmann::json& j);

    std::string id_;
    std::int64_t ts_ = 0;
    DeveloperTraceStage stage_ = DeveloperTraceStage::capture;
    std::string title_;
    std::optional<std::string> detail_;
    Metrics metrics_;
};

void to_json(nlohmann::json& j, const DeveloperTraceEvent& event);
/// Reads the event as stored, without cleaning. Throws json::JsonError.
DeveloperTraceEvent decodeDeveloperTraceEvent(const nlohmann::json& j);
/// For nlohmann's get<>: the event is replaced by the decoded one.
void from_json(const nlohmann::json& j, DeveloperTraceEvent& event);

} // namespace vesk::kit
