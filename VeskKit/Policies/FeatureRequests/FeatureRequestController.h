#pragma once

#include "Base/Concurrency/Cancellation.h"
#include "Base/Concurrency/SerialExecutor.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Time/Clock.h"
#include "VeskKit/Policies/FeatureRequests/FeatureRequestPromptHistory.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

class FeatureRequestClient;

/// The feature-request card from offer to outcome: whether a suggested
/// feature may be offered now, sending it to the makers on the user's word,
/// recording what was shown, dismissed, sent and issued in its archive (the
/// memory database's setting "feature_requests.v1"), and withdrawing this
/// machine's requests before local data is erased.
///
/// Calls return at once; the work runs in order on the controller's own
/// queue (the archive's load first), and a send runs on a task of its own
/// that later operations wait for. State sits behind one lock; `onChange`
/// is called after every change of the card, outside the lock, on whichever
/// thread made it.
class FeatureRequestController {
public:
    static constexpr std::string_view kSettingKey = "feature_requests.v1";
    static constexpr std::size_t kMaximumIssued = 100;
    static constexpr double kIssuedLifetime = 15552000;
    static constexpr std::string_view kRetryMessage = "The request wasn’t confirmed. Try again.";
    static constexpr std::string_view kFailureMessage = "The request wasn’t confirmed. Please try again.";

    /// The card on show.
    struct Card {
        enum class State { ready, sending, sent, failed };

        /// Also the request identifier sent to the service.
        UUID id;
        FeatureRequestCandidate candidate;
        State state = State::ready;
        /// The user-facing message of `failed`.
        std::string failureMessage;

        bool operator==(const Card&) const = default;
    };

    /// What is kept: the prompt history and the requests this machine issued.
    /// JSON: {"history", "issued": [{"id": UPPER-CASE UUID, "issuedAt":
    /// seconds since 2001}]}, compact; a UUID is read in either case.
    struct Archive {
        struct IssuedRequest {
            UUID id;
            Date issuedAt;
            bool operator==(const IssuedRequest&) const = default;
        };
        FeatureRequestPromptHistory history;
        std::vector<IssuedRequest> issued;

        bool operator==(const Archive&) const = default;

        std::string encoded() const;
        /// Throws json::JsonError for a value that does not decode.
        static Archive decoded(std::string_view text);
    };

    /// The memory store's settings (`setting`, `setSetting`); both may throw.
    struct Settings {
        std::function<std::optional<std::string>(std::string_view key)> read;
        std::function<void(std::string_view key, std::string_view value)> write;
    };

    /// The service's two operations; both may throw.
    struct Service {
        std::function<void(const UUID& requestID, std::string_view featureKey, std::string_view title)> submit;
        std::function<void(const std::vector<UUID>& requestIDs)> deleteOwnRequests;

        /// Over a client that outlives the controller.
        static Service over(const FeatureRequestClient& client);
    };

    /// Starts loading the stored archive.
    FeatureRequestController(Settings settings, Service service, std::shared_ptr<const Clock> clock);
    /// Waits for the queued work and a running send.
    ~FeatureRequestController();
    FeatureRequestController(const FeatureRequestController&) = delete;
    FeatureRequestController& operator=(const FeatureRequestController&) = delete;

    std::optional<Card> card() const;
    void setOnChange(std::function<void()> onChange);
    bool acceptsSuggestions() const;
    void setAcceptsSuggestions(bool accepts);
    /// True while the stored archive could not be loaded (or reset).
    bool recoveryFailed() const;
    Archive archive() const;

    /// Asks for a card for `candidate` in turn `turnID`; shown later, and only
    /// while `isCurrent` still answers true.
    void offer(const FeatureRequestCandidate& candidate, const UUID& turnID, std::function<bool()> isCurrent);
    /// Sends the request of the card on show (ready or failed).
    void submit();
    /// Removes the card and records the dismissal (unless it was sent).
    void dismiss();
    /// Removes the card, recording nothing.
    void clearPresentation();

    /// Before local data is erased: stops offering, waits for running work,
    /// deletes this machine's requests at the service and writes the empty
    /// archive. Throws (offers allowed again) when the service or the write
    /// fails, and FeatureRequestClient::ClientError malformedResponse while
    /// the stored archive is unreadable, since its requests cannot be named.
    void prepareForErasure();
    /// For an erasure of all local data that goes ahead without the remote
    /// deletion: while the stored archive is unreadable, logs that fact
    /// (content-free), replaces the damaged value with the empty archive and
    /// leaves the unreadable mode, so the next `prepareForErasure` succeeds.
    /// True when a damaged archive was discarded; throws the store's error
    /// when the write fails.
    bool discardDamagedArchive();
    /// Stops offering and waits for running work.
    void beginAccountDeletion();
    /// Empties the archive and offers again.
    void accountDeletionConfirmed();

    /// Waits until every operation queued so far and a running send ended.
    void waitUntilIdle();

private:

    void enqueue(std::function<void()> operation);
    void load();
    /// Writes `archive` and adopts it; throws what the write threw.
    void persist(const Archive& archive);
    void setCard(std::optional<Card> card);
    void updateCard(const UUID& id, Card::State state, std::string_view message = {});
    void send(Card card);
    void stopAndWait();

    Settings settings_;
    Service service_;
    std::shared_ptr<const Clock> clock_;
    mutable std::mutex lock_;
    std::optional<Card> card_;
    std::function<void()> onChange_;
    Archive archive_;
    UUID presentationGeneration_ = UUID::random();
    bool acceptsSuggestions_ = true;
    bool recoveryFailed_ = false;
    std::shared_future<void> upload_;
    std::optional<CancellationSource> uploadCancel_;
    SerialExecutor work_;
};

} // namespace vesk::kit
