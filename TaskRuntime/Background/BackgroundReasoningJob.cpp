#include "TaskRuntime/Background/BackgroundReasoningJob.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::tasks {

BackgroundReasoningJob BackgroundReasoningJob::make(const UUID& id, std::string title, std::string request,
                                                    std::string context, std::string cloudPolicyJSON,
                                                    bool deliverToNotes, Date now, Options options) {
    BackgroundReasoningJob job;
    job.id = id;
    job.title = std::move(title);
    job.request = std::move(request);
    job.context = std::move(context);
    job.cloudPolicyJSON = std::move(cloudPolicyJSON);
    job.deliverToNotes = deliverToNotes;
    job.createdAt = now;
    job.updatedAt = now;
    job.threadID = std::move(options.threadID);
    job.requestedSpreadsheet = options.requestedSpreadsheet;
    job.requiresChart = options.requiresChart;
    job.openWhenFinished = options.openWhenFinished;
    job.requestedPresentation = options.requestedPresentation;
    job.presentationLanguage = std::move(options.presentationLanguage);
    job.maximumPresentationSlides = options.maximumPresentationSlides;
    job.presentationRendererVersion = options.presentationRendererVersion;
    return job;
}

std::string BackgroundReasoningJob::effectiveBillingQuestionID() const {
    if (continuationBillingQuestionID) return *continuationBillingQuestionID;
    if (parentRunBudget) return parentRunBudget->billingQuestionID;
    return billingQuestionID ? *billingQuestionID : idText();
}

void to_json(nlohmann::json& j, const BackgroundReasoningJob& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundReasoningJob& value) { json::decodeFields(j, value); }

std::string encodeBackgroundJob(const BackgroundReasoningJob& job) {
    return json::write(json::Value(job), json::WriteOptions::canonical());
}

BackgroundReasoningJob decodeBackgroundJob(std::string_view payload) {
    return json::decode<BackgroundReasoningJob>(json::parse(payload));
}

} // namespace vesk::tasks
