#include "AppKnowledge/Training/AppKnowledgeTrainingRecords.h"

#include "AppKnowledge/Support/IsoDate.h"
#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::appknowledge {

namespace {

template <class E, std::size_t N>
std::string_view rawOf(const std::pair<E, std::string_view> (&table)[N], E value) {
    for (const auto& [e, raw] : table) {
        if (e == value) return raw;
    }
    return {};
}

template <class E, std::size_t N>
std::optional<E> caseOf(const std::pair<E, std::string_view> (&table)[N], std::string_view raw) {
    for (const auto& [e, r] : table) {
        if (r == raw) return e;
    }
    return std::nullopt;
}

constexpr std::pair<AppKnowledgeTrainingAccess, std::string_view> kAccessRaw[] = {
    {AppKnowledgeTrainingAccess::disabled, "disabled"}, {AppKnowledgeTrainingAccess::developer, "developer"}};
constexpr std::pair<AppKnowledgeTrainingCheckpointStage, std::string_view> kStageRaw[] = {
    {AppKnowledgeTrainingCheckpointStage::before, "before"}, {AppKnowledgeTrainingCheckpointStage::after, "after"}};
constexpr std::pair<AppKnowledgeTrainingAction, std::string_view> kActionRaw[] = {
    {AppKnowledgeTrainingAction::activate, "activate"}, {AppKnowledgeTrainingAction::focus, "focus"},
    {AppKnowledgeTrainingAction::select, "select"},     {AppKnowledgeTrainingAction::toggle, "toggle"},
    {AppKnowledgeTrainingAction::open, "open"},         {AppKnowledgeTrainingAction::enterText, "enterText"}};
constexpr std::pair<AppKnowledgeTrainingVerificationMethod, std::string_view> kMethodRaw[] = {
    {AppKnowledgeTrainingVerificationMethod::developerConfirmed, "developerConfirmed"},
    {AppKnowledgeTrainingVerificationMethod::actionControllerObservation, "actionControllerObservation"}};
constexpr std::pair<AppKnowledgeTrainingDropReason, std::string_view> kDropReasonRaw[] = {
    {AppKnowledgeTrainingDropReason::unsupportedRole, "unsupportedRole"},
    {AppKnowledgeTrainingDropReason::missingLabel, "missingLabel"},
    {AppKnowledgeTrainingDropReason::unsafeLabel, "unsafeLabel"},
    {AppKnowledgeTrainingDropReason::duplicate, "duplicate"},
    {AppKnowledgeTrainingDropReason::overLimit, "overLimit"}};
constexpr std::pair<AppKnowledgeTrainingReviewIssueCode, std::string_view> kIssueCodeRaw[] = {
    {AppKnowledgeTrainingReviewIssueCode::expired, "expired"},
    {AppKnowledgeTrainingReviewIssueCode::noCompletePairs, "noCompletePairs"},
    {AppKnowledgeTrainingReviewIssueCode::incompletePair, "incompletePair"},
    {AppKnowledgeTrainingReviewIssueCode::unverifiedBefore, "unverifiedBefore"},
    {AppKnowledgeTrainingReviewIssueCode::unverifiedAfter, "unverifiedAfter"},
    {AppKnowledgeTrainingReviewIssueCode::unchangedAfter, "unchangedAfter"},
    {AppKnowledgeTrainingReviewIssueCode::missingInteraction, "missingInteraction"},
    {AppKnowledgeTrainingReviewIssueCode::missingOutcomeLandmark, "missingOutcomeLandmark"},
    {AppKnowledgeTrainingReviewIssueCode::unsafeCandidate, "unsafeCandidate"}};

} // namespace

std::string_view toString(AppKnowledgeTrainingAccess value) { return rawOf(kAccessRaw, value); }
std::string_view toString(AppKnowledgeTrainingCheckpointStage value) { return rawOf(kStageRaw, value); }
std::string_view toString(AppKnowledgeTrainingAction value) { return rawOf(kActionRaw, value); }
std::string_view toString(AppKnowledgeTrainingVerificationMethod value) { return rawOf(kMethodRaw, value); }
std::string_view toString(AppKnowledgeTrainingDropReason value) { return rawOf(kDropReasonRaw, value); }
std::string_view toString(AppKnowledgeTrainingReviewIssueCode value) { return rawOf(kIssueCodeRaw, value); }
std::optional<AppKnowledgeTrainingAccess> trainingAccess(std::string_view raw) { return caseOf(kAccessRaw, raw); }
std::optional<AppKnowledgeTrainingCheckpointStage> trainingCheckpointStage(std::string_view raw) {
    return caseOf(kStageRaw, raw);
}
std::optional<AppKnowledgeTrainingAction> trainingAction(std::string_view raw) { return caseOf(kActionRaw, raw); }
std::optional<AppKnowledgeTrainingVerificationMethod> trainingVerificationMethod(std::string_view raw) {
    return caseOf(kMethodRaw, raw);
}
std::optional<AppKnowledgeTrainingDropReason> trainingDropReason(std::string_view raw) {
    return caseOf(kDropReasonRaw, raw);
}
std::optional<AppKnowledgeTrainingReviewIssueCode> trainingReviewIssueCode(std::string_view raw) {
    return caseOf(kIssueCodeRaw, raw);
}

AppKnowledgeTrainingRetention::AppKnowledgeTrainingRetention(std::int64_t days) : days_(days) {
    if (days < 1 || days > kMaximumDays) throw AppKnowledgeTrainingRetentionError();
}

std::string AppKnowledgeTrainingAXTarget::rendered() const { return role + " \"" + label + "\""; }

std::string instruction(AppKnowledgeTrainingAction action, const AppKnowledgeTrainingAXTarget& target) {
    switch (action) {
    case AppKnowledgeTrainingAction::activate: return "Activate " + target.rendered() + ".";
    case AppKnowledgeTrainingAction::focus: return "Focus " + target.rendered() + ".";
    case AppKnowledgeTrainingAction::select: return "Select " + target.rendered() + ".";
    case AppKnowledgeTrainingAction::toggle: return "Toggle " + target.rendered() + ".";
    case AppKnowledgeTrainingAction::open: return "Open " + target.rendered() + ".";
    case AppKnowledgeTrainingAction::enterText: return "Focus " + target.rendered() + " and enter the intended value.";
    }
    return {};
}

json::Value IsoDateCoder::toJson(const Date& date) const { return iso8601(date); }

Date IsoDateCoder::fromJson(const json::Value& value) const {
    const std::string text = json::decodeString(value);
    if (auto date = parseIso8601(text)) return *date;
    throw json::JsonError(json::JsonError::Case::dataCorrupted, "Expected date string to be ISO8601-formatted.");
}

void to_json(json::Value& j, const AppKnowledgeTrainingRetention& value) { j = json::Value{{"days", value.days()}}; }

void from_json(const json::Value& j, AppKnowledgeTrainingRetention& value) {
    const std::int64_t days = json::requireInt64(j, "days");
    try {
        value = AppKnowledgeTrainingRetention(days);
    } catch (const AppKnowledgeTrainingRetentionError&) {
        throw json::JsonError(json::JsonError::Case::dataCorrupted, "The retention is outside 1 to 30 days.", "days");
    }
}

void to_json(json::Value& j, const AppKnowledgeTrainingAXTarget& value) { json::encodeFields(j, value); }
void from_json(const json::Value& j, AppKnowledgeTrainingAXTarget& value) { json::decodeFields(j, value); }

void to_json(json::Value& j, const AppKnowledgeTrainingSanitizationSummary& value) {
    json::Value dropped = json::Value::array();
    for (const auto& [reason, count] : value.droppedCounts) {
        dropped.push_back(std::string(toString(reason)));
        dropped.push_back(count);
    }
    j = json::Value{{"acceptedCount", value.acceptedCount}, {"droppedCounts", std::move(dropped)}};
}

void from_json(const json::Value& j, AppKnowledgeTrainingSanitizationSummary& value) {
    AppKnowledgeTrainingSanitizationSummary decoded;
    decoded.acceptedCount = json::requireInt64(j, "acceptedCount");
    json::requireWith(j, "droppedCounts", [&](const json::Value& array) {
        json::expectArray(array);
        if (array.size() % 2 != 0) {
            throw json::JsonError(json::JsonError::Case::dataCorrupted,
                                  "Expected an even number of reasons and counts.");
        }
        for (std::size_t i = 0; i < array.size(); i += 2) {
            const auto reason = json::scopedIndex(i, [&] {
                const std::string raw = json::decodeString(array[i]);
                if (auto r = trainingDropReason(raw)) return *r;
                throw json::JsonError(json::JsonError::Case::dataCorrupted,
                                      "Cannot initialize AppKnowledgeTrainingDropReason from invalid String value " + raw);
            });
            decoded.droppedCounts[reason] =
                json::scopedIndex(i + 1, [&] { return json::decodeInteger<std::int64_t>(array[i + 1]); });
        }
        return 0;
    });
    value = std::move(decoded);
}

void to_json(json::Value& j, const AppKnowledgeTrainingVerification& value) { json::encodeFields(j, value); }
void from_json(const json::Value& j, AppKnowledgeTrainingVerification& value) { json::decodeFields(j, value); }
void to_json(json::Value& j, const AppKnowledgeTrainingCheckpoint& value) { json::encodeFields(j, value); }
void from_json(const json::Value& j, AppKnowledgeTrainingCheckpoint& value) { json::decodeFields(j, value); }
void to_json(json::Value& j, const AppKnowledgeTrainingDraft& value) { json::encodeFields(j, value); }
void from_json(const json::Value& j, AppKnowledgeTrainingDraft& value) { json::decodeFields(j, value); }
void to_json(json::Value& j, const AppKnowledgeTrainingReviewIssue& value) { json::encodeFields(j, value); }
void from_json(const json::Value& j, AppKnowledgeTrainingReviewIssue& value) { json::decodeFields(j, value); }
void to_json(json::Value& j, const AppKnowledgeTrainingDraftReview& value) { json::encodeFields(j, value); }
void from_json(const json::Value& j, AppKnowledgeTrainingDraftReview& value) { json::decodeFields(j, value); }
void to_json(json::Value& j, const AppKnowledgeTrainingExportEnvelope& value) { json::encodeFields(j, value); }
void from_json(const json::Value& j, AppKnowledgeTrainingExportEnvelope& value) { json::decodeFields(j, value); }

} // namespace vesk::appknowledge
