#include "AgentRuntime/Tools/TimelineTools.h"

#include "AgentRuntime/Tools/LocaleDateText.h"
#include "AgentRuntime/Tools/MemoryToolInput.h"
#include "AgentRuntime/Tools/ScreenTimeAnalyzer.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Characters.h"
#include "Base/Text/TokenEstimator.h"
#include "Base/Text/Unicode.h"
#include "VeskKit/Services/Config/AppDirectory.h"

#include <algorithm>
#include <cmath>

namespace vesk::agent {

const TaskLocal<std::optional<kit::NowSnapshot>>& TrustedUserRequestTurn::storage() {
    static const TaskLocal<std::optional<kit::NowSnapshot>> local;
    return local;
}

// ---------------------------------------------------------------------------
// get_timeline

GetTimelineTool::GetTimelineTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const Clock> clock,
                                 ToolCalendar calendar)
    : CatalogueTool("get_timeline"), store_(std::move(store)), clock_(std::move(clock)), calendar_(std::move(calendar)) {}

std::string GetTimelineTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto now = clock_->now();
    const auto dates = MemoryToolInput::dates(input, now, 31, calendar_);
    const auto hoursBack = MemoryToolInput::integer(input, "hours_back", 1, 744);
    const auto daysBack = MemoryToolInput::integer(input, "days_back", 1, 31);
    if (hoursBack && daysBack) throw ToolError::badInput("Use either hours_back or days_back");
    const std::int64_t lookbackHours = hoursBack ? *hoursBack : daysBack ? *daysBack * 24 : 24;

    const auto nowMillis = now.unixMillis();
    const MillisRange range =
        dates ? dates->range
              : MillisRange{now.addingTimeInterval(-static_cast<double>(lookbackHours) * 3600.0).unixMillis(), nowMillis};
    const auto sessions = store_->sessions({range.lowerBound, range.upperBound});
    if (sessions.empty()) return "No sessions in that range.";

    std::vector<std::string> lines;
    std::size_t joinedLength = 0;  // characters of the entries joined by line breaks
    std::size_t added = 0;
    for (const auto& session : sessions) {
        const auto shownStart = std::max(session.startedAt, range.lowerBound);
        const auto shownEnd = std::min(session.endedAt.value_or(nowMillis), range.upperBound + 1);
        const auto minutes = std::max<std::int64_t>(0, (shownEnd - shownStart) / 60'000);

        std::string entry = "- " + LocaleDateText::abbreviatedDateShortTime(Date::fromUnixMillis(shownStart));
        entry += " (" + std::to_string(minutes) + " min within range" + (session.endedAt ? "" : "; ongoing") + ")";
        entry += ": " + TokenEstimator::trimMiddleOut(session.title.value_or("untitled"), 80);
        if (!session.apps.empty()) {
            std::string apps;
            const auto count = std::min<std::size_t>(session.apps.size(), 10);
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) apps += ", ";
                apps += kit::AppDirectory::friendlyName(session.apps[i]);
            }
            entry += " [" + apps + "]";
        }
        entry += "\n  " + TokenEstimator::trimMiddleOut(session.summary.value_or(""), 180);

        const auto length = text::characterCount(entry);
        const auto withEntry = lines.empty() ? length : joinedLength + 1 + length;
        if (withEntry > 10'003) break;
        lines.push_back(std::move(entry));
        joinedLength = withEntry;
        ++added;
    }
    if (added < sessions.size()) {
        lines.push_back("Showing " + std::to_string(added) + " of " + std::to_string(sessions.size()) +
                        " sessions. Narrow the date range for the rest; this excerpt is not a complete activity total.");
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "\n";
        out += lines[i];
    }
    return out;
}

// ---------------------------------------------------------------------------
// get_screen_time

namespace {

struct Words {
    bool no;
    std::string_view operator()(std::string_view en, std::string_view nb) const { return no ? nb : en; }
};

std::string_view kindWord(ScreenTimeActivityKind kind, const Words& w) {
    switch (kind) {
    case ScreenTimeActivityKind::productive: return w("productive-like", "produktiv-lignende");
    case ScreenTimeActivityKind::neutral: return w("unclassified", "uklassifisert");
    case ScreenTimeActivityKind::leisure: return w("leisure", "fritid");
    }
    return {};
}

} // namespace

GetScreenTimeTool::GetScreenTimeTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const Clock> clock,
                                     ToolCalendar calendar)
    : CatalogueTool("get_screen_time"), store_(std::move(store)), clock_(std::move(clock)),
      calendar_(std::move(calendar)) {}

std::string GetScreenTimeTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    return report(inputJSON).output;
}

ToolExecutionReceipt GetScreenTimeTool::executeWithReceipt(std::string_view inputJSON,
                                                           const std::optional<UserGestureToken>&) const {
    return report(inputJSON);
}

std::string GetScreenTimeTool::duration(double minutes, bool norwegian) {
    const auto m = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::llround(minutes)));
    if (m < 60) return std::to_string(m) + " min";
    const auto h = m / 60;
    const auto r = m % 60;
    if (norwegian) return std::to_string(h) + " t" + (r == 0 ? "" : " " + std::to_string(r) + " min");
    return std::to_string(h) + "h" + (r == 0 ? "" : " " + std::to_string(r) + "m");
}

ToolExecutionReceipt GetScreenTimeTool::report(std::string_view inputJSON) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto view = stringMember(input, "view");
    if (!view || (*view != "apps" && *view != "productive_hours")) {
        throw ToolError::badInput("view must be apps or productive_hours");
    }
    const auto daysBack = MemoryToolInput::integer(input, "days_back", 1, 30);
    const bool no = stringMember(input, "language") == std::optional<std::string>("no");
    const Words w{no};

    const auto now = clock_->now();
    const auto today = calendar_.startOfDay(now);
    const auto dates = MemoryToolInput::dates(input, now, 31, calendar_);

    const auto days = daysBack.value_or(7);
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (dates) {
        start = dates->range.lowerBound;
        end = dates->range.upperBound;
    } else {
        start = calendar_.addingDays(today, -static_cast<int>(days - 1)).value_or(today).unixMillis();
        end = now.unixMillis();
    }
    end = std::min(end, now.unixMillis());
    if (end < start) throw ToolError::badInput("Activity dates must start in the past or today");

    std::string rangeLabel;
    if (dates) {
        rangeLabel = dates->label;
    } else if (daysBack == std::optional<std::int64_t>(1)) {
        rangeLabel = w("Today", "I dag");
    } else {
        rangeLabel = std::string(w("Last ", "Siste ")) + std::to_string(days) + std::string(w(" days", " dager"));
    }

    auto moments = store_->moments({start - 43'200'000, end}, std::nullopt);
    const auto result = ScreenTimeAnalyzer::analyze(std::move(moments), {start, end}, calendar_);
    if (result.observedMinutes < 1) {
        return ToolExecutionReceipt(std::string(
            w("No captured active app time in this period. Paused, private, and excluded time is unavailable.",
              "Ingen registrert aktiv apptid i denne perioden. Pauset, privat og ekskludert tid er ikke tilgjengelig.")));
    }

    json::Value bars = json::Value::array();
    std::string title;
    std::string insight;
    std::optional<std::int64_t> peakIndex;
    if (*view == "apps") {
        const auto count = std::min<std::size_t>(result.apps.size(), 8);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& app = result.apps[i];
            bars.push_back({{"label", app.label},
                            {"value", app.minutes},
                            {"detail", duration(app.minutes, no) + " \u00B7 " + std::string(kindWord(app.kind, w))},
                            {"category", std::string(toString(app.kind))}});
        }
        title = w("Screen time", "Skjermtid");
        if (!result.apps.empty()) {
            insight = std::string(w("Most captured active time: ", "Mest registrert aktiv tid: ")) + result.apps[0].label +
                      ", " + duration(result.apps[0].minutes, no) + ".";
            peakIndex = 0;
        } else {
            insight = w("No apps captured in the period.", "Ingen apper registrert i perioden.");
        }
    } else {
        std::size_t peak = 0;
        for (std::size_t i = 0; i < result.productiveHours.size(); ++i) {
            const auto& bucket = result.productiveHours[i];
            bars.push_back({{"label", bucket.label},
                            {"value", bucket.minutes},
                            {"detail", duration(bucket.minutes, no)},
                            {"category", "productive"}});
            if (bucket.minutes > result.productiveHours[peak].minutes) peak = i;
        }
        title = w("When your productive activity peaks", "Når du har mest produktiv aktivitet");
        if (result.productiveHours[peak].minutes > 0) {
            insight = std::string(w("Most productive-like activity: ", "Mest produktiv-lignende aktivitet: ")) +
                      result.productiveHours[peak].label + ".";
            peakIndex = static_cast<std::int64_t>(peak);
        } else {
            insight = w("Not enough clearly productive activity to identify a peak yet.",
                        "For lite tydelig produktiv aktivitet til å finne en topp ennå.");
        }
    }
    const auto total = duration(result.observedMinutes, no);
    const std::string footer =
        no ? "Basert på " + total + " registrert aktiv bruk. Privat, pauset og ekskludert tid er utelatt."
           : "Based on " + total + " of captured active use. Private, paused, and excluded time is omitted.";

    json::Value spec = {{"title", title},     {"mode", *view},    {"range_label", rangeLabel},
                        {"total_label", total}, {"bars", bars},   {"insight", insight},
                        {"footer", footer}};
    if (peakIndex) spec["peak_index"] = *peakIndex;
    const json::Value visual = {{"kind", "screen_time"}, {"spec", spec}};
    const auto visualJSON = json::write(visual);
    if (!text::isValidUTF8(visualJSON)) throw ToolError::badInput("could not encode screen-time visual");

    ToolExecutionReceipt receipt(
        no ? "Visualet viser " + total + " registrert aktiv bruk. " + insight +
                 " Dette er en konservativ aktivitetsklassifisering, ikke en vurdering av personen."
           : "The visual shows " + total + " of captured active use. " + insight +
                 " This is a conservative activity classification, not a judgment of the person.");
    receipt.visualSpecJSON = visualJSON;
    return receipt;
}

} // namespace vesk::agent
