#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Base/Identifiers/UUID.h"

namespace vesk::kit {

/// Guards the loading ("hydration") of a conversation thread. Every load
/// carries a fresh identifier; a typed request that arrives during the load
/// is held back (one at most) and handed back when that load finishes. A
/// load that a newer `begin` replaced, or that `cancel` ended, can neither
/// finish nor release the held request: the identifier check is what keeps a
/// stale loading task from acting.
///
/// A plain value owned by one thread. Invariant: while ready, nothing is held.
class ConversationHydrationGate {
public:
    enum class Origin { typed, voice };

    struct Submission {
        std::string utterance;
        Origin origin = Origin::typed;
        bool operator==(const Submission&) const = default;
    };

    /// A load with this identifier is in progress.
    struct Loading {
        UUID id;
        bool operator==(const Loading&) const = default;
    };
    /// No load is in progress.
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    using State = std::variant<Loading, Ready>;

    /// Ready, nothing held.
    ConversationHydrationGate() = default;

    const State& state() const noexcept { return state_; }
    const std::optional<Submission>& queuedSubmission() const noexcept { return queuedSubmission_; }

    bool isLoading() const noexcept { return std::holds_alternative<Loading>(state_); }
    /// True only while the load with exactly this identifier is in progress.
    bool isCurrent(const UUID& id) const noexcept;

    /// Starts the load `id`, dropping whatever an earlier load held; returns `id`.
    UUID begin(const UUID& id);
    /// While a load is in progress, holds `submission` unless one is held
    /// already, and returns true either way. Returns false and holds nothing
    /// when ready.
    bool enqueueIfLoading(Submission submission);
    /// Ends the load `id` and hands back what it held. For any other
    /// identifier, or when ready, changes nothing and returns nothing.
    std::optional<Submission> finish(const UUID& id);
    /// Ready, nothing held.
    void cancel();
    /// Drops the held request; the state stays.
    void discardQueuedSubmission();

    bool operator==(const ConversationHydrationGate&) const = default;

private:
    State state_ = Ready{};
    std::optional<Submission> queuedSubmission_;
};

} // namespace vesk::kit
