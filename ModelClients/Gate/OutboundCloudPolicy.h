#pragma once

#include "Base/Core/Error.h"
#include "VeskKit/Policies/Context/NowSnapshot.h"
#include "VeskKit/Records/CloudContentProvenance.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vesk::memory {
class UpkeepStore;
}

namespace vesk::models {

/// The three reasons for sending nothing.
enum class OutboundCloudPolicyErrorCase { unavailable, currentSourceBlocked, changed };

inline constexpr std::pair<OutboundCloudPolicyErrorCase, std::string_view> kOutboundCloudPolicyErrorCaseRaw[] = {
    {OutboundCloudPolicyErrorCase::unavailable, "unavailable"},
    {OutboundCloudPolicyErrorCase::currentSourceBlocked, "currentSourceBlocked"},
    {OutboundCloudPolicyErrorCase::changed, "changed"},
};

constexpr std::string_view toString(OutboundCloudPolicyErrorCase errorCase) {
    return rawCode(kOutboundCloudPolicyErrorCaseRaw, errorCase);
}

/// Why an outbound step sent nothing. `what()` is the English sentence (the
/// error has no Norwegian form): "Cloud privacy settings are temporarily
/// unavailable. Nothing was sent.", "Cloud access is disabled for the current
/// app or website. Nothing was sent.", "Cloud privacy settings changed during
/// this request. Nothing further was sent."
class OutboundCloudPolicyError : public CaseError<OutboundCloudPolicyErrorCase> {
public:
    explicit OutboundCloudPolicyError(Case errorCase);

    static std::string_view description(Case errorCase);

    friend bool operator==(const OutboundCloudPolicyError& a, const OutboundCloudPolicyError& b) noexcept {
        return a.errorCase() == b.errorCase();
    }
};

/// Loads the user's cloud-content policy for an outbound step. The gate
/// fails closed: whatever cannot be read gives no policy, and the caller then
/// sends nothing (`unavailable`).
///
/// The contract with callers: load at the start of a request; no policy
/// means `unavailable`; a current snapshot the policy does not allow means
/// `currentSourceBlocked`; otherwise send only what `filteredSnapshot`
/// leaves, with `provenance(for:)`, and keep the loaded policy. Before each
/// further outbound step of the same request load again: nothing gives
/// `unavailable`, a different policy gives `changed`.
///
/// A value; copy it into tasks freely. `current()` may run on any thread.
struct OutboundCloudPolicyLoader {
    /// Gives the stored policy text or nothing; may throw. Must be safe to
    /// call from any thread.
    using LoadValue = std::function<std::optional<std::string>()>;

    LoadValue loadValue;

    explicit OutboundCloudPolicyLoader(LoadValue loadValue) : loadValue(std::move(loadValue)) {}

    /// Reads the memory database's setting `CloudContentPolicy::kSettingKey`.
    /// The store must outlive every copy of the loader.
    static OutboundCloudPolicyLoader store(std::shared_ptr<const memory::UpkeepStore> store);

    /// A loader whose every load fails with `unavailable`.
    static const OutboundCloudPolicyLoader& failClosed();

    /// The policy, or nothing when the load throws or the stored text is not
    /// a policy. No stored text gives the empty policy. Never throws.
    std::optional<kit::CloudContentPolicy> current() const;
};

/// The checks of the gate: pure functions.
namespace OutboundCloudContent {

/// The snapshot with the policy applied to what it carries beside the
/// current app: unchanged under the empty policy; otherwise recent moments
/// are kept only when they are voice notes or journal entries, or their own
/// provenance is complete and allowed, and the reply source is dropped. The
/// current app's own fields are not filtered: run the current-snapshot check
/// first.
kit::NowSnapshot filteredSnapshot(const kit::NowSnapshot& snapshot, const kit::CloudContentPolicy& policy);

/// May the current snapshot be used at all? Always under the empty policy.
/// Screen text (window title, selection, focused text) needs an identified
/// source, and a browser needs its URL; then the policy's live-source check
/// on the app and URL decides.
bool currentSnapshotIsKnownAndAllowed(const kit::NowSnapshot& snapshot, const kit::CloudContentPolicy& policy);

/// The provenance of what the snapshot would send: its app and URL
/// (complete unless it carries screen text without an identified source, or
/// a browser's screen text without a URL), merged with that of its recent
/// moments.
kit::CloudContentProvenance provenance(const kit::NowSnapshot& snapshot);

} // namespace OutboundCloudContent

} // namespace vesk::models
