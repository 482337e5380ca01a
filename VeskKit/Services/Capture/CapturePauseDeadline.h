#pragma once

#include "Base/Json/Value.h"
#include "Base/Time/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// How long ambient capture stays paused. The capture engine stores it under
/// `kSettingKey` in the memory database's settings whenever it obeys a pause
/// or resume command, and restores it at start, so a pause outlives a restart.
///
/// The value has no timer: holders ask `isPaused(at:)` with the current time,
/// so an `until` pause ends by itself once its deadline passes.
///
/// JSON (the stored setting): one object with exactly one key, the case name:
/// `{"resumed":{}}`, `{"indefinitely":{}}`, `{"until":{"_0":<seconds since
/// 2001-01-01T00:00:00Z>}}`.
class CapturePauseDeadline {
public:
    static constexpr std::string_view kSettingKey = "privacy.capture_pause.v1";

    /// The cases, in declaration order.
    enum class Kind {
        resumed,      ///< capture is not paused
        until,        ///< paused until `deadline()`, then resumes by itself
        indefinitely, ///< paused until the user resumes it
    };

    /// `resumed`: capture is not paused.
    CapturePauseDeadline() = default;

    static CapturePauseDeadline resumed() { return CapturePauseDeadline(Kind::resumed, {}); }
    static CapturePauseDeadline until(Date deadline) { return CapturePauseDeadline(Kind::until, deadline); }
    static CapturePauseDeadline indefinitely() { return CapturePauseDeadline(Kind::indefinitely, {}); }

    Kind kind() const noexcept { return kind_; }
    /// The deadline of an `until` pause; nothing for the other cases.
    std::optional<Date> deadline() const;

    /// Paused at `date`: `until` d while d is later than `date` (at exactly d
    /// capture runs again), `indefinitely` always, `resumed` never.
    bool isPaused(Date date) const;

    /// The end of the pause: d for `until` d, the most distant future date
    /// for `indefinitely`, nothing for `resumed`.
    std::optional<Date> gateDeadline() const;

    /// The most distant future date: later than any deadline a user can pick.
    static constexpr Date kDistantFuture = Date::fromReferenceSeconds(63113904000.0);

    /// A pause that ends at the start of the next day in `timeZone` (an IANA
    /// name such as "Europe/Oslo"; empty for the system's zone): the real end
    /// of the day, so on a day when the clocks change it is not now plus 24
    /// hours. `indefinitely` when the calendar cannot tell the day (an
    /// unknown zone name).
    static CapturePauseDeadline restOfToday(Date now, std::string_view timeZone = {});

    /// The JSON text to store. Throws json::JsonError when the value cannot
    /// be written (a deadline that is not a finite number); callers then
    /// store nothing.
    std::string encoded() const;

    /// The stored value read back: no text gives `resumed`; text that does
    /// not decode gives `indefinitely`, so a damaged setting keeps capture
    /// paused rather than resuming it. Never fails.
    static CapturePauseDeadline restored(const std::optional<std::string>& text);

    bool operator==(const CapturePauseDeadline&) const = default;

private:
    CapturePauseDeadline(Kind kind, Date deadline) : kind_(kind), deadline_(deadline) {}

    Kind kind_ = Kind::resumed;
    Date deadline_; // meaningful only for `until`; zero otherwise, so equality holds
};

/// JSON coding of the cases as described above. Decoding counts only the keys
/// "resumed", "until" and "indefinitely"; any count but one fails with
/// json::JsonError "Invalid number of keys found, expected one.".
void to_json(nlohmann::json& j, const CapturePauseDeadline& deadline);
void from_json(const nlohmann::json& j, CapturePauseDeadline& deadline);

/// The marker in a moment's metadata that says the user explicitly asked for
/// what is on screen to be remembered.
namespace CaptureIntent {

inline constexpr std::string_view kKey = "capture_intent";
inline constexpr std::string_view kUserMarkedImportant = "user_marked_important";

/// True when `metadata` is a JSON object whose values are all strings and
/// whose "capture_intent" is exactly "user_marked_important" (case
/// matters). Absent or unreadable metadata, and an object with any value
/// that is not a string, give false.
bool isUserMarkedImportant(const std::optional<std::string>& metadata);

} // namespace CaptureIntent

} // namespace vesk::kit
