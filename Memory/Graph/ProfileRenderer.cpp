#include "Memory/Graph/ProfileRenderer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::memory {

namespace {

constexpr std::array<std::pair<ProfileRenderer::OmissionReason, std::string_view>, 6> kReasonRaw{{
    {ProfileRenderer::OmissionReason::invalidated, "invalidated"},
    {ProfileRenderer::OmissionReason::notYetValid, "notYetValid"},
    {ProfileRenderer::OmissionReason::retired, "retired"},
    {ProfileRenderer::OmissionReason::budget, "budget"},
    {ProfileRenderer::OmissionReason::policyExcluded, "policyExcluded"},
    {ProfileRenderer::OmissionReason::sourceChanged, "sourceChanged"},
}};

} // namespace

std::string_view ProfileRenderer::toString(OmissionReason reason) {
    for (const auto& [value, raw] : kReasonRaw) {
        if (value == reason) return raw;
    }
    return {};
}

std::optional<ProfileRenderer::OmissionReason> ProfileRenderer::omissionReasonFromString(std::string_view raw) {
    for (const auto& [value, text] : kReasonRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

std::vector<std::string> ProfileRenderer::Result::selectedSourceCardIDs() const {
    std::vector<std::string> ids;
    for (const auto& fact : selectedFacts) {
        if (fact.sourceCard) ids.push_back(*fact.sourceCard);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace vesk::memory
