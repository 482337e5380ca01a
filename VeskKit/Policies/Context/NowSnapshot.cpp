#include "VeskKit/Policies/Context/NowSnapshot.h"

#include <utility>

namespace vesk::kit {

NowSnapshot::NowSnapshot(Date ts, std::optional<Date> screenContentObservedAt,
                         std::optional<std::uint64_t> screenPolicyRevision,
                         std::optional<std::int32_t> processIdentifier,
                         std::optional<std::uint64_t> activationGeneration, std::optional<std::string> appBundleId,
                         std::optional<std::string> appName, std::optional<std::string> windowTitle,
                         std::optional<std::string> url, std::optional<std::string> selection,
                         std::optional<std::string> focusedText, std::vector<Moment> recentMoments,
                         std::optional<WritingSurface> writingSurface)
    : ts(ts),
      screenContentObservedAt(screenContentObservedAt),
      screenPolicyRevision(screenPolicyRevision),
      processIdentifier(processIdentifier),
      activationGeneration(activationGeneration),
      appBundleId(std::move(appBundleId)),
      appName(std::move(appName)),
      windowTitle(std::move(windowTitle)),
      url(std::move(url)),
      selection(std::move(selection)),
      focusedText(std::move(focusedText)),
      recentMoments(std::move(recentMoments)),
      writingSurface(std::move(writingSurface)) {}

NowSnapshot NowSnapshot::empty(Date ts) {
    return NowSnapshot(ts, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt);
}

NowSnapshot NowSnapshot::currentScreenReadInvocation() const {
    return NowSnapshot(ts, std::nullopt, std::nullopt, processIdentifier, activationGeneration, appBundleId, appName,
                       windowTitle, url, std::nullopt, std::nullopt, {}, std::nullopt);
}

} // namespace vesk::kit
