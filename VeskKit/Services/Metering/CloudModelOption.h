#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The two outside model providers. The raw value is the identity.
enum class CloudModelProvider {
    anthropic, ///< "anthropic", titled "Claude"
    openAI,    ///< "openai", titled "OpenAI"
};

inline constexpr std::array kAllCloudModelProviders{CloudModelProvider::anthropic, CloudModelProvider::openAI};

std::string_view toString(CloudModelProvider provider);
std::optional<CloudModelProvider> cloudModelProviderFromString(std::string_view raw);
/// The display name: "Claude" or "OpenAI".
std::string_view title(CloudModelProvider provider);

/// One entry of the model catalogue, identified by `id`.
struct CloudModelOption {
    /// The provider's model identifier, sent as is in requests.
    std::string id;
    std::string title;
    std::string detail;
    /// List prices in US dollars per million tokens.
    double inputUSDPerMTok = 0;
    double outputUSDPerMTok = 0;
    /// Whether a request for this model may carry a temperature.
    bool supportsTemperature = false;

    bool operator==(const CloudModelOption&) const = default;
};

} // namespace vesk::kit
