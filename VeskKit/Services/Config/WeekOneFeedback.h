#pragma once

#include "Base/Time/Date.h"
#include "Platform/Defaults/Defaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// Decides when the once-only "Has Tavren been helpful so far?" prompt is
/// due: about a week after the user first brought the app to the foreground,
/// in a later run than that first open. Its state lives in the user
/// defaults only and is never sent anywhere.
///
/// The response key moves from nothing, to "shown", to one of "yes", "no"
/// or "dismissed", and never back. The first-open date is written once.
///
/// Dates in the defaults are stored as `{"$date": <seconds since
/// 2001-01-01T00:00:00Z>}`; any other value under the first-open key is not a
/// date. A change the defaults cannot persist is logged and holds for this
/// run. Not thread-safe: the app uses it from its main thread only.
class WeekOneFeedback {
public:
    enum class Response { yes, no, dismissed };

    static constexpr std::string_view kFirstOpenKey = "vesk.feedback.firstForegroundOpen";
    static constexpr std::string_view kResponseKey = "vesk.feedback.weekOne";
    static constexpr std::string_view kShown = "shown";
    /// Seven days.
    static constexpr double kDelaySeconds = 604800.0;

    explicit WeekOneFeedback(platform::Defaults& defaults) : defaults_(defaults) {}

    /// Records a foreground open at `now`. Only the first call on an object
    /// counts: it remembers a first open stored by an earlier run, or stores
    /// `now` when there is none.
    void recordOpen(Date now);

    /// True exactly once in the life of the store: when a first open from an
    /// earlier run is at least seven days before `now` and nothing is stored
    /// under the response key. It then stores "shown".
    bool takePresentation(Date now);

    /// Stores the answer, only while the response key holds "shown".
    void finish(Response response);

    static std::string_view toString(Response response);
    /// Exact, case-sensitive; nothing for any other string.
    static std::optional<Response> responseFromString(std::string_view raw);

private:
    void store(std::string_view key, const nlohmann::json& value);

    platform::Defaults& defaults_;
    bool recordedThisSession_ = false;
    std::optional<Date> firstOpenFromEarlierSession_;
};

} // namespace vesk::kit
