#include "VeskKit/Policies/FeatureRequests/FeatureRequestPromptHistory.h"

#include "Base/Json/Reader.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk::kit {

namespace {

bool finite(Date date) { return std::isfinite(date.timeIntervalSinceReferenceDate()); }

double since(Date now, const std::optional<Date>& then) {
    return then ? now.timeIntervalSinceReferenceDate() - then->timeIntervalSinceReferenceDate() : INFINITY;
}

std::optional<Date> latest(const FeatureRequestPromptHistory::Entry& entry) {
    std::optional<Date> out;
    for (const auto& date : {entry.shownAt, entry.dismissedAt, entry.sentAt}) {
        if (date && (!out || date->timeIntervalSinceReferenceDate() > out->timeIntervalSinceReferenceDate())) {
            out = date;
        }
    }
    return out;
}

bool isWhite(std::string_view character) {
    return character == " " || character == "\t" || character == "\n" || character == "\r" ||
           character == "\u00a0" || character == "\u3000";
}

void putDate(nlohmann::json& j, std::string_view key, const std::optional<Date>& date) {
    if (date) j[std::string(key)] = date->timeIntervalSinceReferenceDate();
}

std::optional<Date> readDate(const nlohmann::json& j, std::string_view key) {
    const auto seconds = json::optionalDouble(j, key);
    return seconds ? std::optional<Date>(Date::fromReferenceSeconds(*seconds)) : std::nullopt;
}

} // namespace

bool FeatureRequestPolicy::isValidKey(std::string_view key) {
    static const Regex pattern("^[a-z][a-z0-9]*(?:-[a-z0-9]+)*$");
    return key.size() >= 3 && key.size() <= 64 && pattern.matches(key);
}

std::optional<FeatureRequestCandidate> FeatureRequestPolicy::validated(std::string_view featureKey,
                                                                       std::string_view title) {
    if (!isValidKey(featureKey)) return std::nullopt;
    const auto characters = text::characters(title);
    if (characters.size() < 5 || characters.size() > 100) return std::nullopt;
    if (isWhite(characters.front()) || isWhite(characters.back())) return std::nullopt;
    for (const char c : title) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    }
    return FeatureRequestCandidate{std::string(featureKey), std::string(title)};
}

bool FeatureRequestPromptHistory::canPresent(std::string_view key, const UUID& turnID, Date now) const {
    if (!FeatureRequestPolicy::isValidKey(key) || !finite(now)) return false;
    if (lastTurnID && *lastTurnID == turnID) return false;
    if (since(now, lastShownAt) < globalCooldown) return false;
    const auto found = entries.find(std::string(key));
    if (found == entries.end()) return true;
    const auto& entry = found->second;
    return since(now, entry.shownAt) >= featureCooldown && since(now, entry.dismissedAt) >= featureCooldown &&
           since(now, entry.sentAt) >= sentCooldown;
}

void FeatureRequestPromptHistory::recordShown(std::string_view key, const UUID& turnID, Date now) {
    if (!FeatureRequestPolicy::isValidKey(key) || !finite(now)) return;
    entries[std::string(key)].shownAt = now;
    lastShownAt = now;
    lastTurnID = turnID;
    prune(now);
}

void FeatureRequestPromptHistory::recordDismissed(std::string_view key, Date now) {
    if (!FeatureRequestPolicy::isValidKey(key) || !finite(now)) return;
    entries[std::string(key)].dismissedAt = now;
    prune(now);
}

void FeatureRequestPromptHistory::recordSent(std::string_view key, Date now) {
    if (!FeatureRequestPolicy::isValidKey(key) || !finite(now)) return;
    entries[std::string(key)].sentAt = now;
    prune(now);
}

void FeatureRequestPromptHistory::prune(Date now) {
    std::erase_if(entries, [&](const auto& item) {
        return !FeatureRequestPolicy::isValidKey(item.first) || since(now, latest(item.second)) > sentCooldown;
    });
    if (entries.size() > maximumEntries) {
        std::vector<std::pair<std::string, double>> activity;
        for (const auto& [key, entry] : entries) {
            activity.emplace_back(key, latest(entry)->timeIntervalSinceReferenceDate());
        }
        std::sort(activity.begin(), activity.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        for (std::size_t i = maximumEntries; i < activity.size(); ++i) entries.erase(activity[i].first);
    }
    if (since(now, lastShownAt) > sentCooldown && lastShownAt) {
        lastShownAt.reset();
        lastTurnID.reset();
    }
}

void to_json(nlohmann::json& j, const FeatureRequestPromptHistory& history) {
    j = nlohmann::json::object();
    auto& entries = j["entries"] = nlohmann::json::object();
    for (const auto& [key, entry] : history.entries) {
        nlohmann::json item = nlohmann::json::object();
        putDate(item, "shownAt", entry.shownAt);
        putDate(item, "dismissedAt", entry.dismissedAt);
        putDate(item, "sentAt", entry.sentAt);
        entries[key] = std::move(item);
    }
    putDate(j, "lastShownAt", history.lastShownAt);
    if (history.lastTurnID) j["lastTurnID"] = history.lastTurnID->uuidString();
}

void from_json(const nlohmann::json& j, FeatureRequestPromptHistory& history) {
    history = FeatureRequestPromptHistory{};
    const auto& entries = json::requireKey(j, "entries");
    json::expectObject(entries);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        json::expectObject(it.value());
        history.entries[it.key()] = FeatureRequestPromptHistory::Entry{
            readDate(it.value(), "shownAt"), readDate(it.value(), "dismissedAt"), readDate(it.value(), "sentAt")};
    }
    history.lastShownAt = readDate(j, "lastShownAt");
    if (const auto turn = json::optionalString(j, "lastTurnID")) {
        history.lastTurnID = UUID::fromString(*turn);
        if (!history.lastTurnID) {
            throw json::JsonError(json::JsonError::Case::dataCorrupted, "lastTurnID is not a UUID");
        }
    }
}

} // namespace vesk::kit
