#include "VeskKit/Services/Config/WeekOneFeedback.h"

#include "VeskKit/Services/Diagnostics/VeskLog.h"

#include <nlohmann/json.hpp>

namespace vesk::kit {

namespace {

constexpr std::string_view kDateTag = "$date";

std::optional<Date> storedDate(const std::optional<nlohmann::json>& value) {
    if (!value || !value->is_object() || value->size() != 1) return std::nullopt;
    const auto it = value->find(kDateTag);
    if (it == value->end() || !it->is_number()) return std::nullopt;
    return Date::fromReferenceSeconds(it->get<double>());
}

nlohmann::json dateValue(Date date) {
    nlohmann::json value = nlohmann::json::object();
    value[std::string(kDateTag)] = date.timeIntervalSinceReferenceDate();
    return value;
}

} // namespace

std::string_view WeekOneFeedback::toString(Response response) {
    switch (response) {
    case Response::yes: return "yes";
    case Response::no: return "no";
    case Response::dismissed: break;
    }
    return "dismissed";
}

std::optional<WeekOneFeedback::Response> WeekOneFeedback::responseFromString(std::string_view raw) {
    for (Response r : {Response::yes, Response::no, Response::dismissed}) {
        if (toString(r) == raw) return r;
    }
    return std::nullopt;
}

void WeekOneFeedback::store(std::string_view key, const nlohmann::json& value) {
    try {
        defaults_.set(key, value);
    } catch (const platform::DefaultsError& e) {
        VeskLog::core().error("feedback.defaults_write_failed key={} code={}", key, e.code());
    }
}

void WeekOneFeedback::recordOpen(Date now) {
    if (recordedThisSession_) return;
    recordedThisSession_ = true;
    firstOpenFromEarlierSession_ = storedDate(defaults_.object(kFirstOpenKey));
    if (!firstOpenFromEarlierSession_) store(kFirstOpenKey, dateValue(now));
}

bool WeekOneFeedback::takePresentation(Date now) {
    recordOpen(now);
    if (!firstOpenFromEarlierSession_) return false;
    if (now.timeIntervalSince(*firstOpenFromEarlierSession_) >= kDelaySeconds &&
        !defaults_.object(kResponseKey)) {
        store(kResponseKey, std::string(kShown));
        return true;
    }
    return false;
}

void WeekOneFeedback::finish(Response response) {
    const std::optional<nlohmann::json> current = defaults_.object(kResponseKey);
    if (current && current->is_string() && current->get<std::string>() == kShown) {
        store(kResponseKey, std::string(toString(response)));
    }
}

} // namespace vesk::kit
