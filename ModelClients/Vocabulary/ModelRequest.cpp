#include "ModelClients/Vocabulary/ModelRequest.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Writer.h"

#include <nlohmann/json.hpp>
#include "VeskKit/Services/Metering/BillingQuestionContext.h"

#include <utility>

namespace vesk::models {

MemoryDistillationInput::MemoryDistillationInput(std::string activityLog, std::string knownAboutUser)
    : activityLog(std::move(activityLog)), knownAboutUser(std::move(knownAboutUser)) {}

std::string MemoryDistillationInput::encoded() const {
    json::OrderedValue body = json::OrderedValue::object();
    body["version"] = version;
    body["activity_log"] = activityLog;
    body["known_about_user"] = knownAboutUser;
    return json::write(body, json::WriteOptions::inOrder());
}

ModelRequest::ModelRequest(std::string model, std::string system, bool cacheSystemPrefix,
                           std::vector<std::string> cachedContextBlocks, std::vector<ChatMessage> messages,
                           std::vector<ToolDefinition> tools, int maxTokens, std::optional<double> temperature,
                           ModelReasoningEffort reasoningEffort, kit::UsageLane usageLane,
                           std::optional<std::string> billingQuestionID, bool startsBillingQuestion,
                           std::optional<kit::CloudModelProvider> providerOverride,
                           std::optional<MemoryDistillationInput> memoryDistillationInput)
    : model(std::move(model)),
      system(std::move(system)),
      cacheSystemPrefix(cacheSystemPrefix),
      cachedContextBlocks(std::move(cachedContextBlocks)),
      messages(std::move(messages)),
      tools(std::move(tools)),
      maxTokens(maxTokens),
      temperature(temperature),
      reasoningEffort(reasoningEffort),
      usageLane(usageLane),
      billingQuestionID(billingQuestionID ? std::move(billingQuestionID) : kit::BillingQuestionContext::id().get()),
      startsBillingQuestion(startsBillingQuestion),
      billingDispatchID(UUIDv7::generate()),
      memoryDistillationInput(std::move(memoryDistillationInput)),
      providerOverride(providerOverride) {}

std::string ModelRequest::flattenedSystem() const {
    std::string out = system;
    for (const auto& block : cachedContextBlocks) {
        if (block.empty()) continue;
        out += "\n\n";
        out += block;
    }
    return out;
}

} // namespace vesk::models
