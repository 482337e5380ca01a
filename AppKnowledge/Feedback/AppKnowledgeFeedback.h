#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::appknowledge {

/// The outcome of one action that computer use performed in an application,
/// as it reports it to the store (in memory only).
struct AppKnowledgeActionEvidence {
    /// Raw values "succeeded" and "failed".
    enum class Outcome { succeeded, failed };

    std::string actionKind;
    std::optional<std::string> targetRole;
    std::optional<std::string> targetTitle;
    Outcome outcome = Outcome::succeeded;
    std::optional<std::string> failureDetail;

    bool operator==(const AppKnowledgeActionEvidence&) const = default;
};

std::string_view toString(AppKnowledgeActionEvidence::Outcome outcome);
/// The outcome whose raw value is exactly `raw`, or nothing.
std::optional<AppKnowledgeActionEvidence::Outcome> actionOutcome(std::string_view raw);

/// Running totals of the evidence attributed to one section (or to
/// "__general__") of an application. The three lists hold at most four
/// entries, newest first.
struct AppKnowledgeFeedbackRecord {
    std::string sectionName;
    std::int64_t successCount = 0;
    std::int64_t failureCount = 0;
    /// Failures since the last success; at 3 and above the section is
    /// quarantined.
    std::int64_t consecutiveFailures = 0;
    /// An internet date-time text ("2025-01-31T09:15:00Z").
    std::string lastUpdated;
    std::optional<std::string> lastFailureCategory;
    std::vector<std::string> workingTargets;
    std::vector<std::string> failedTargets;
    /// "<failed signature> -> <working signature>".
    std::optional<std::vector<std::string>> recoveryPaths;

    bool operator==(const AppKnowledgeFeedbackRecord&) const = default;
    static constexpr auto fields();
};

constexpr auto AppKnowledgeFeedbackRecord::fields() {
    using R = AppKnowledgeFeedbackRecord;
    return json::fieldList(json::field("sectionName", &R::sectionName), json::field("successCount", &R::successCount),
                           json::field("failureCount", &R::failureCount),
                           json::field("consecutiveFailures", &R::consecutiveFailures),
                           json::field("lastUpdated", &R::lastUpdated),
                           json::field("lastFailureCategory", &R::lastFailureCategory),
                           json::field("workingTargets", &R::workingTargets),
                           json::field("failedTargets", &R::failedTargets),
                           json::field("recoveryPaths", &R::recoveryPaths));
}

/// One application's evidence: the JSON document "feedback/<id>.json".
struct AppKnowledgeFeedbackFile {
    std::string bundleId;
    std::vector<AppKnowledgeFeedbackRecord> records;

    bool operator==(const AppKnowledgeFeedbackFile&) const = default;
    static constexpr auto fields();
};

constexpr auto AppKnowledgeFeedbackFile::fields() {
    return json::fieldList(json::field("bundleId", &AppKnowledgeFeedbackFile::bundleId),
                           json::field("records", &AppKnowledgeFeedbackFile::records));
}

void to_json(json::Value& j, const AppKnowledgeFeedbackRecord& record);
void from_json(const json::Value& j, AppKnowledgeFeedbackRecord& record);
void to_json(json::Value& j, const AppKnowledgeFeedbackFile& file);
void from_json(const json::Value& j, AppKnowledgeFeedbackFile& file);

} // namespace vesk::appknowledge
