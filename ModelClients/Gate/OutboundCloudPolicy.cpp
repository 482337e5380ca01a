#include "ModelClients/Gate/OutboundCloudPolicy.h"

#include "Memory/Store/UpkeepStore.h"

#include <algorithm>

namespace vesk::models {

namespace {

bool hasContent(const std::optional<std::string>& field) { return field && !field->empty(); }

bool hasIdentifiedSource(const kit::NowSnapshot& snapshot) {
    return hasContent(snapshot.appBundleId) || hasContent(snapshot.url);
}

bool isBrowserBundle(const std::optional<std::string>& bundleId) {
    return bundleId && kit::CloudContentProvenance::isBrowser(*bundleId);
}

/// Screen text may be sent only with a known source, and a browser's only
/// with its URL.
bool screenTextSourceIsKnown(const kit::NowSnapshot& snapshot) {
    if (!hasIdentifiedSource(snapshot)) return false;
    return !(isBrowserBundle(snapshot.appBundleId) && !hasContent(snapshot.url));
}

bool carriesScreenText(const kit::NowSnapshot& snapshot) {
    return hasContent(snapshot.windowTitle) || hasContent(snapshot.selection) || hasContent(snapshot.focusedText);
}

bool isUsersOwnEntry(const kit::Moment& moment) {
    return moment.kind == kit::MomentKind::voiceNote || moment.kind == kit::MomentKind::journal;
}

} // namespace

OutboundCloudPolicyError::OutboundCloudPolicyError(Case errorCase)
    : CaseError(errorCase, std::string(description(errorCase))) {}

std::string_view OutboundCloudPolicyError::description(Case errorCase) {
    switch (errorCase) {
    case Case::unavailable: return "Cloud privacy settings are temporarily unavailable. Nothing was sent.";
    case Case::currentSourceBlocked:
        return "Cloud access is disabled for the current app or website. Nothing was sent.";
    case Case::changed: return "Cloud privacy settings changed during this request. Nothing further was sent.";
    }
    return "Cloud privacy settings are temporarily unavailable. Nothing was sent.";
}

OutboundCloudPolicyLoader OutboundCloudPolicyLoader::store(std::shared_ptr<const memory::UpkeepStore> store) {
    return OutboundCloudPolicyLoader([store = std::move(store)]() -> std::optional<std::string> {
        return store->setting(std::string(kit::CloudContentPolicy::kSettingKey));
    });
}

const OutboundCloudPolicyLoader& OutboundCloudPolicyLoader::failClosed() {
    static const OutboundCloudPolicyLoader loader([]() -> std::optional<std::string> {
        throw OutboundCloudPolicyError(OutboundCloudPolicyError::Case::unavailable);
    });
    return loader;
}

std::optional<kit::CloudContentPolicy> OutboundCloudPolicyLoader::current() const {
    std::optional<std::string> stored;
    try {
        if (!loadValue) return std::nullopt;
        stored = loadValue();
    } catch (...) {
        return std::nullopt;
    }
    return kit::CloudContentPolicy::decodeForOutbound(stored);
}

namespace OutboundCloudContent {

kit::NowSnapshot filteredSnapshot(const kit::NowSnapshot& snapshot, const kit::CloudContentPolicy& policy) {
    if (policy.isEmpty()) return snapshot;
    kit::NowSnapshot filtered(snapshot.ts, snapshot.screenContentObservedAt, snapshot.screenPolicyRevision,
                              snapshot.processIdentifier, snapshot.activationGeneration, snapshot.appBundleId,
                              snapshot.appName, snapshot.windowTitle, snapshot.url, snapshot.selection,
                              snapshot.focusedText, {}, snapshot.writingSurface);
    for (const auto& moment : snapshot.recentMoments) {
        if (isUsersOwnEntry(moment) || [&] {
                const kit::CloudContentProvenance own(std::vector<kit::Moment>{moment}, true);
                return own.complete && policy.allows(own);
            }()) {
            filtered.recentMoments.push_back(moment);
        }
    }
    return filtered;
}

bool currentSnapshotIsKnownAndAllowed(const kit::NowSnapshot& snapshot, const kit::CloudContentPolicy& policy) {
    if (policy.isEmpty()) return true;
    if (carriesScreenText(snapshot) && !screenTextSourceIsKnown(snapshot)) return false;
    return policy.allows(snapshot.appBundleId, snapshot.url);
}

kit::CloudContentProvenance provenance(const kit::NowSnapshot& snapshot) {
    const bool complete = !carriesScreenText(snapshot) || screenTextSourceIsKnown(snapshot);
    std::vector<std::string> bundleIds;
    if (snapshot.appBundleId) bundleIds.push_back(*snapshot.appBundleId);
    std::vector<std::string> urls;
    if (snapshot.url) urls.push_back(*snapshot.url);
    const kit::CloudContentProvenance own(bundleIds, urls, complete);
    return own.merging(kit::CloudContentProvenance(snapshot.recentMoments, true));
}

} // namespace OutboundCloudContent

} // namespace vesk::models
