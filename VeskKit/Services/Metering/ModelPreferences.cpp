#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <algorithm>

namespace vesk::kit {

namespace {

using Options = std::vector<CloudModelOption>;

CloudModelOption entry(std::string_view id, std::string_view title, std::string_view detail, double input,
                       double output, bool temperature) {
    return CloudModelOption{std::string(id), std::string(title), std::string(detail), input, output, temperature};
}

Options joined(const Options& current, const Options& legacy) {
    Options all = current;
    all.insert(all.end(), legacy.begin(), legacy.end());
    return all;
}

const CloudModelOption* find(const Options& options, std::string_view modelID) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const CloudModelOption& option) { return option.id == modelID; });
    return found == options.end() ? nullptr : &*found;
}

} // namespace

const Options& ModelPreferences::anthropicModels() {
    static const Options list{
        entry(kAnthropicHaiku55, "Claude Haiku 5.5", "Economical processing and simple tasks", 0.1, 0.5, false),
    };
    return list;
}

const Options& ModelPreferences::legacyAnthropicModels() {
    static const Options list{
        entry(kAnthropicHaiku45, "Claude Haiku 4.5", "Legacy cheap Claude lane", 1.0, 5.0, true),
        entry(kAnthropicSonnet5, "Claude Sonnet 5", "Higher quality for difficult work", 3.0, 15.0, false),
    };
    return list;
}

const Options& ModelPreferences::openAIModels() {
    static const Options list{
        entry(kOpenAISol, "GPT-6.1 Sol", "Answers, vision, tools and demanding reasoning", 2.0, 10.0, false),
    };
    return list;
}

const Options& ModelPreferences::legacyOpenAIModels() {
    constexpr std::string_view kHistorical = "Historical model";
    static const Options list{
        entry(kOpenAILuna, "GPT-6 Luna", kHistorical, 0.1, 0.5, false),
        entry(kRetiredOpenAISol, "GPT-6 Sol", kHistorical, 2.0, 10.0, false),
        entry(kLegacyOpenAILuna, "GPT-5.6 Luna", kHistorical, 0.2, 1.2, true),
        entry(kOpenAITerra, "GPT-5.6 Terra", kHistorical, 2.0, 12.0, true),
        entry(kLegacyOpenAISol, "GPT-5.6 Sol", kHistorical, 4.0, 20.0, true),
    };
    return list;
}

const Options& ModelPreferences::allAnthropicModels() {
    static const Options list = joined(anthropicModels(), legacyAnthropicModels());
    return list;
}

const Options& ModelPreferences::allOpenAIModels() {
    static const Options list = joined(openAIModels(), legacyOpenAIModels());
    return list;
}

CloudModelProvider ModelPreferences::selectedProvider(const platform::Defaults& /*defaults*/) {
    return CloudModelProvider::openAI;
}

void ModelPreferences::setSelectedProvider(CloudModelProvider /*provider*/, platform::Defaults& /*defaults*/) {}

const Options& ModelPreferences::models(CloudModelProvider provider) {
    return provider == CloudModelProvider::openAI ? openAIModels() : anthropicModels();
}

const Options& ModelPreferences::models(ModelTask task, CloudModelProvider provider) {
    return usesCheapCloudDefault(task) ? anthropicModels() : models(provider);
}

std::string ModelPreferences::model(ModelTask task, std::optional<CloudModelProvider> provider) {
    if (!provider) {
        if (task == ModelTask::ask) return std::string(kAnthropicHaiku55);
        // The selected provider, which no store can change.
        provider = CloudModelProvider::openAI;
    }
    return defaultModel(task, *provider);
}

std::string ModelPreferences::model(ModelTask task, std::optional<CloudModelProvider> provider,
                                    const platform::Defaults& /*defaults*/) {
    return model(task, provider);
}

std::string ModelPreferences::defaultModel(ModelTask task, CloudModelProvider provider) {
    if (usesCheapCloudDefault(task)) return std::string(kAnthropicHaiku55);
    return defaultModel(provider);
}

std::string ModelPreferences::defaultModel(CloudModelProvider provider) {
    return std::string(provider == CloudModelProvider::openAI ? kOpenAISol : kAnthropicHaiku55);
}

void ModelPreferences::setModel(std::string_view /*modelID*/, ModelTask /*task*/, CloudModelProvider /*provider*/,
                                platform::Defaults& /*defaults*/) {}

std::string ModelPreferences::activeModelID(std::string_view modelID) {
    if (modelID == kOpenAILuna) return std::string(kAnthropicHaiku55);
    if (modelID == kRetiredOpenAISol) return std::string(kOpenAISol);
    return std::string(modelID);
}

std::optional<CloudModelProvider> ModelPreferences::provider(std::string_view modelID) {
    if (find(allOpenAIModels(), modelID)) return CloudModelProvider::openAI;
    if (find(allAnthropicModels(), modelID)) return CloudModelProvider::anthropic;
    return std::nullopt;
}

bool ModelPreferences::supportsTemperature(std::string_view modelID) {
    if (const auto* option = find(allAnthropicModels(), modelID)) return option->supportsTemperature;
    if (const auto* option = find(allOpenAIModels(), modelID)) return option->supportsTemperature;
    return true;
}

std::optional<CloudModelOption> ModelPreferences::option(std::string_view modelID, CloudModelProvider provider) {
    const Options& all = provider == CloudModelProvider::openAI ? allOpenAIModels() : allAnthropicModels();
    if (const auto* found = find(all, modelID)) return *found;
    return std::nullopt;
}

std::optional<CloudModelOption> ModelPreferences::option(std::string_view modelID) {
    if (const auto* found = find(allAnthropicModels(), modelID)) return *found;
    if (const auto* found = find(allOpenAIModels(), modelID)) return *found;
    return std::nullopt;
}

std::string ModelPreferences::escalationModel(CloudModelProvider /*provider*/) { return std::string(kOpenAISol); }

} // namespace vesk::kit
