#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// What ambient capture is doing. The raw value is the JSON form; note that
/// `privateMode` is "private".
enum class CaptureState {
    capturing,   ///< "capturing"
    paused,      ///< "paused": held by a pause deadline
    privateMode, ///< "private": private mode is on
    degraded,    ///< "degraded": not working as it should; see CoreStatus::degradedReason
};

inline constexpr std::array kAllCaptureStates{CaptureState::capturing, CaptureState::paused,
                                              CaptureState::privateMode, CaptureState::degraded};

std::string_view toString(CaptureState state);
/// The state whose raw value is exactly `raw`; nothing otherwise.
std::optional<CaptureState> captureStateFromString(std::string_view raw);

/// A JSON string holding the raw value; an unknown string fails with
/// json::JsonError (data corrupted).
void to_json(nlohmann::json& j, CaptureState state);
void from_json(const nlohmann::json& j, CaptureState& state);

/// The condition the capture engine publishes.
///
/// JSON: "state" (required), "lastMomentAt" and "degradedReason" written only
/// when present and read as absent when missing or null.
struct CoreStatus {
    CaptureState state = CaptureState::capturing;
    /// Time of the last captured moment, Unix milliseconds.
    std::optional<std::int64_t> lastMomentAt;
    /// A short reason when the state is `degraded`, such as "engine not running".
    std::optional<std::string> degradedReason;

    bool operator==(const CoreStatus&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<CaptureState> kCaptureStateCoder{"CaptureState", toString, captureStateFromString};

constexpr auto CoreStatus::fields() {
    return json::fieldList(json::field("state", &CoreStatus::state, kCaptureStateCoder),
                           json::field("lastMomentAt", &CoreStatus::lastMomentAt),
                           json::field("degradedReason", &CoreStatus::degradedReason));
}

void to_json(nlohmann::json& j, const CoreStatus& status);
void from_json(const nlohmann::json& j, CoreStatus& status);

} // namespace vesk::kit
