#include "VeskKit/Services/Metering/CloudModelOption.h"

#include "Base/Json/Enum.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<CloudModelProvider, std::string_view> kProviderRaw[] = {
    {CloudModelProvider::anthropic, "anthropic"},
    {CloudModelProvider::openAI, "openai"},
};
constexpr json::EnumTable<CloudModelProvider> kProviderTable{"CloudModelProvider", kProviderRaw};

} // namespace

std::string_view toString(CloudModelProvider provider) { return kProviderTable.toString(provider); }

std::optional<CloudModelProvider> cloudModelProviderFromString(std::string_view raw) {
    return kProviderTable.fromString(raw);
}

std::string_view title(CloudModelProvider provider) {
    switch (provider) {
    case CloudModelProvider::anthropic: return "Claude";
    case CloudModelProvider::openAI: return "OpenAI";
    }
    return {};
}

} // namespace vesk::kit
