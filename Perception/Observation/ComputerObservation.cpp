#include "Perception/Observation/ComputerObservation.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::perception {

std::optional<LocalNavigationLandingEvidence> LocalNavigationLandingEvidence::make(
    std::string_view requestID, const std::optional<std::string>& requestedURL,
    const ComputerObservation& observation) {
    const auto& metadata = observation.metadata;
    if (!requestedURL || !observation.url || !metadata || !observation.processIdentifier ||
        !observation.appBundleId || !metadata->window || !metadata->browserTabIdentifier ||
        metadata->browserTabIdentifier->empty()) {
        return std::nullopt;
    }
    return LocalNavigationLandingEvidence{std::string(requestID),
                                          *requestedURL,
                                          *observation.url,
                                          observation.id,
                                          metadata->generation,
                                          *observation.processIdentifier,
                                          *observation.appBundleId,
                                          metadata->window->identifier,
                                          *metadata->browserTabIdentifier};
}

ComputerObservationTarget ComputerObservationTarget::of(const ComputerObservation& observation) {
    return {observation.processIdentifier, observation.appBundleId, observation.appName, false};
}

std::optional<ComputerObservationIdentity> ComputerObservation::immutableIdentity() const {
    if (!metadata) return std::nullopt;
    return ComputerObservationIdentity(id, *metadata);
}

std::string ComputerObservation::appLine() const {
    std::string line = appName ? *appName : appBundleId ? *appBundleId : std::string("unknown app");
    if (windowTitle && !windowTitle->empty()) line += " - " + *windowTitle;
    if (url && !url->empty()) line += " (" + *url + ")";
    return line;
}

void to_json(nlohmann::json& j, const ComputerObservation& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerObservation& value) {
    // Decoded into a fresh record, so the local fields come back absent.
    ComputerObservation read;
    json::decodeFields(j, read);
    value = std::move(read);
}

} // namespace vesk::perception
