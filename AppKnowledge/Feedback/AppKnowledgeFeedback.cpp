#include "AppKnowledge/Feedback/AppKnowledgeFeedback.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::appknowledge {

std::string_view toString(AppKnowledgeActionEvidence::Outcome outcome) {
    return outcome == AppKnowledgeActionEvidence::Outcome::succeeded ? "succeeded" : "failed";
}

std::optional<AppKnowledgeActionEvidence::Outcome> actionOutcome(std::string_view raw) {
    if (raw == "succeeded") return AppKnowledgeActionEvidence::Outcome::succeeded;
    if (raw == "failed") return AppKnowledgeActionEvidence::Outcome::failed;
    return std::nullopt;
}

void to_json(json::Value& j, const AppKnowledgeFeedbackRecord& record) { json::encodeFields(j, record); }
void from_json(const json::Value& j, AppKnowledgeFeedbackRecord& record) { json::decodeFields(j, record); }
void to_json(json::Value& j, const AppKnowledgeFeedbackFile& file) { json::encodeFields(j, file); }
void from_json(const json::Value& j, AppKnowledgeFeedbackFile& file) { json::decodeFields(j, file); }

} // namespace vesk::appknowledge
