#pragma once

#include "VeskKit/Services/Metering/CloudModelOption.h"
#include "VeskKit/Services/Metering/ModelTask.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::platform {
class Defaults;
}

namespace vesk::kit {

/// Which model serves which task, and the catalogue the choice is made
/// from. The choice is fixed by rule: the provider is OpenAI unless a caller
/// names one, and no per-task choice is stored (the operations that would
/// store one do nothing).
///
/// Every member is a pure function of its arguments and the fixed catalogue;
/// none fails. The catalogue lists are built once, on first use.
struct ModelPreferences {
    ModelPreferences() = delete;

    static constexpr std::string_view kAnthropicHaiku55 = "claude-haiku-5-5";
    static constexpr std::string_view kAnthropicHaiku45 = "claude-haiku-4-5-20251001";
    static constexpr std::string_view kAnthropicSonnet5 = "claude-sonnet-5";
    static constexpr std::string_view kOpenAISol = "gpt-6.1-sol";
    static constexpr std::string_view kOpenAILuna = "gpt-6-luna";
    static constexpr std::string_view kRetiredOpenAISol = "gpt-6-sol";
    static constexpr std::string_view kOpenAITerra = "gpt-5.6-terra";
    static constexpr std::string_view kLegacyOpenAILuna = "gpt-5.6-luna";
    static constexpr std::string_view kLegacyOpenAISol = "gpt-5.6-sol";

    /// Declared for the settings; nothing reads or writes it, as the
    /// provider is fixed.
    static constexpr std::string_view kProviderDefaultsKey = "vesk.models.provider";

    /// The catalogue: current and legacy models of each provider.
    static const std::vector<CloudModelOption>& anthropicModels();
    static const std::vector<CloudModelOption>& legacyAnthropicModels();
    static const std::vector<CloudModelOption>& openAIModels();
    static const std::vector<CloudModelOption>& legacyOpenAIModels();
    /// Current followed by legacy.
    static const std::vector<CloudModelOption>& allAnthropicModels();
    static const std::vector<CloudModelOption>& allOpenAIModels();

    /// OpenAI, whatever `defaults` holds.
    static CloudModelProvider selectedProvider(const platform::Defaults& defaults);
    /// Does nothing: the provider is fixed.
    static void setSelectedProvider(CloudModelProvider provider, platform::Defaults& defaults);

    /// The provider's current list.
    static const std::vector<CloudModelOption>& models(CloudModelProvider provider);
    /// The current Anthropic list for a task that uses the economical
    /// default, else the provider's current list.
    static const std::vector<CloudModelOption>& models(ModelTask task, CloudModelProvider provider);

    /// The model for `task`: with no provider, "claude-haiku-5-5" for `ask`
    /// and the selected provider (OpenAI) for the others; then
    /// "claude-haiku-5-5" for a task with the economical default, else
    /// "gpt-6.1-sol" for OpenAI and "claude-haiku-5-5" for Anthropic. Always
    /// an identifier the catalogue holds.
    static std::string model(ModelTask task, std::optional<CloudModelProvider> provider = std::nullopt);
    /// As above; `defaults` is not consulted.
    static std::string model(ModelTask task, std::optional<CloudModelProvider> provider,
                             const platform::Defaults& defaults);

    static std::string defaultModel(ModelTask task, CloudModelProvider provider);
    /// "gpt-6.1-sol" for OpenAI, "claude-haiku-5-5" for Anthropic.
    static std::string defaultModel(CloudModelProvider provider);

    /// Does nothing: no per-task choice is stored.
    static void setModel(std::string_view modelID, ModelTask task, CloudModelProvider provider,
                         platform::Defaults& defaults);

    /// The identifier to send for `modelID`: "gpt-6-luna" becomes
    /// "claude-haiku-5-5" (the other provider's), "gpt-6-sol" becomes
    /// "gpt-6.1-sol"; every other identifier is returned unchanged. Apply it
    /// before `provider`.
    static std::string activeModelID(std::string_view modelID);

    /// The provider whose catalogue (OpenAI searched first) holds `modelID`,
    /// by exact comparison; nothing for an unknown identifier.
    static std::optional<CloudModelProvider> provider(std::string_view modelID);

    /// The catalogue entry's flag (Anthropic searched first); true for an
    /// identifier no list holds.
    static bool supportsTemperature(std::string_view modelID);

    /// The first entry of the provider's current then legacy list with this
    /// identifier.
    static std::optional<CloudModelOption> option(std::string_view modelID, CloudModelProvider provider);
    /// The first entry of all Anthropic then all OpenAI models with this
    /// identifier.
    static std::optional<CloudModelOption> option(std::string_view modelID);

    /// The stronger model used when work is escalated: "gpt-6.1-sol" for
    /// either provider.
    static std::string escalationModel(CloudModelProvider provider);
};

} // namespace vesk::kit
