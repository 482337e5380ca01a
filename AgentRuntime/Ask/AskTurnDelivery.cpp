#include "AgentRuntime/Ask/AskTurnDelivery.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Whitespace.h"
#include "Platform/Bundle/Bundle.h"

#include <algorithm>

namespace vesk::agent {

namespace {

/// The milestone an event sets on its first occurrence, if any.
std::optional<std::string_view> milestone(const TurnEvent& event) {
    using Kind = TurnEvent::Kind;
    switch (event.kind()) {
    case Kind::contextReady: return "context_ready_ms";
    case Kind::textDelta:
        if (text::isBlank(std::get<TurnEvent::TextDelta>(event.payload).text)) return std::nullopt;
        return "first_visible_text_ms";
    case Kind::toolStarted: return "first_tool_ms";
    case Kind::documentTaskPrepared:
    case Kind::generalTaskPrepared:
    case Kind::computerUseSessionStarted: return "controller_handoff_ms";
    case Kind::effectCommitted:
    case Kind::draftDelivered: return "first_verified_effect_ms";
    case Kind::done:
    case Kind::failed:
    case Kind::cancelled: return "terminal_ms";
    case Kind::approvalRequested:
    case Kind::visual:
    case Kind::featureRequest: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

AskTurnDelivery::AskTurnDelivery(Continuation continuation, std::shared_ptr<const Clock> clock,
                                 std::shared_ptr<const platform::BundleInfo> bundle)
    : continuation_(std::move(continuation)), clock_(std::move(clock)), bundle_(std::move(bundle)),
      started_(clock_->monotonicNow()) {}

double AskTurnDelivery::elapsedMillisLocked() const {
    const auto elapsed = clock_->monotonicNow() - started_;
    return std::max(0.0, std::chrono::duration<double, std::milli>(elapsed).count());
}

void AskTurnDelivery::yield(TurnEvent event) {
    {
        std::lock_guard lock(mutex_);
        const double elapsed = elapsedMillisLocked();
        switch (event.kind()) {
        case TurnEvent::Kind::documentTaskPrepared:
        case TurnEvent::Kind::generalTaskPrepared:
        case TurnEvent::Kind::computerUseSessionStarted: handedOff_ = true; break;
        case TurnEvent::Kind::done: terminal_ = handedOff_ ? "handed_off" : "answer_delivered"; break;
        case TurnEvent::Kind::failed: terminal_ = "failed"; break;
        case TurnEvent::Kind::cancelled: terminal_ = "cancelled"; break;
        default: break;
        }
        if (const auto key = milestone(event)) milestones_.try_emplace(std::string(*key), elapsed);
    }
    continuation_.yield(std::move(event));
}

std::string AskTurnDelivery::auditDetail(const std::optional<std::string>& requestID) const {
    std::lock_guard lock(mutex_);
    json::Value detail = json::Value::object();
    for (const auto& [key, millis] : milestones_) detail[key] = millis;
    detail["producer_elapsed_ms"] = elapsedMillisLocked();
    detail["outcome"] = terminal_;
    if (requestID) detail["request_id"] = *requestID;
    if (bundle_) {
        for (const auto& [detailKey, infoKey] : {std::pair{"build", "CFBundleVersion"},
                                                 std::pair{"configuration", "VeskBuildConfiguration"},
                                                 std::pair{"binary_uuid", "VeskBuildBinaryUUID"},
                                                 std::pair{"source_revision", "VeskBuildSourceRevision"}}) {
            if (auto value = bundle_->string(infoKey)) detail[detailKey] = *value;
        }
        if (auto dirty = bundle_->object("VeskBuildSourceDirty"); dirty && dirty->is_boolean()) {
            detail["source_dirty"] = *dirty;
        }
    }
    try {
        return json::write(detail, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return "{}";
    }
}

} // namespace vesk::agent
