#pragma once

#include <optional>

namespace vesk::kit {

/// Whether the conversation shows the text composer: the first submission
/// decides, and a conversation begun by voice keeps the composer hidden until
/// the user asks for it. A plain value.
class ConversationInputPolicy {
public:
    enum class Origin { typed, voice };

    ConversationInputPolicy() = default;

    const std::optional<Origin>& firstInput() const noexcept { return firstInput_; }
    bool composerRequested() const noexcept { return composerRequested_; }

    /// False only when the conversation began by voice and the composer has
    /// not been requested.
    bool showsComposer() const noexcept { return !(firstInput_ == Origin::voice && !composerRequested_); }
    void requestComposer() noexcept { composerRequested_ = true; }
    /// Records the origin of a submission; only the first one counts.
    void record(Origin origin) noexcept {
        if (!firstInput_) firstInput_ = origin;
    }
    /// Back to the initial value.
    void reset() noexcept { *this = ConversationInputPolicy(); }

    bool operator==(const ConversationInputPolicy&) const = default;

private:
    std::optional<Origin> firstInput_;
    bool composerRequested_ = false;
};

} // namespace vesk::kit
