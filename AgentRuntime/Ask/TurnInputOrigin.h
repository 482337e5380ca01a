#pragma once

#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::agent {

/// The kinds of input the system infers on the user's behalf.
enum class InferredInputKind {
    doWhatIMean, ///< "do_what_i_mean"
};
std::string_view toString(InferredInputKind kind);
/// "do_what_i_mean" is the only accepted raw value.
std::optional<InferredInputKind> inferredInputKindFromString(std::string_view raw);

/// Whether a turn's input was written (or spoken) by the user or put together
/// by the system. A system-inferred input is stored as a tool message, gets no
/// compound run or timeline task of its own, and is treated apart by history
/// selection. It is stored in the message's metadata under `kMetadataKey` as
/// {"origin":"user_authored"|"system_inferred", "inference_kind":..., "version":1}.
class TurnInputOrigin {
public:
    static constexpr std::string_view kMetadataKey = "_vesk_turn_input";

    static TurnInputOrigin userAuthored() { return TurnInputOrigin(std::nullopt); }
    static TurnInputOrigin systemInferred(InferredInputKind kind) { return TurnInputOrigin(kind); }

    bool isSystemInferred() const { return inferredKind_.has_value(); }
    /// The inferred kind of a system-inferred input.
    const std::optional<InferredInputKind>& inferredKind() const { return inferredKind_; }

    /// The metadata text with this origin written under kMetadataKey (any
    /// earlier value replaced whole, other keys kept), compact with sorted
    /// keys and "/" escaped. Text that is not a JSON object is dropped, so the
    /// result then holds only the origin. Nothing when it cannot be written.
    std::optional<std::string> embedded(const std::optional<std::string>& metadata) const;

    /// The origin stored in the metadata text, or nothing. "version" is not
    /// checked; a system-inferred origin needs a known "inference_kind".
    static std::optional<TurnInputOrigin> recorded(const std::optional<std::string>& metadata);

    bool operator==(const TurnInputOrigin&) const = default;

private:
    explicit TurnInputOrigin(std::optional<InferredInputKind> kind) : inferredKind_(kind) {}
    std::optional<InferredInputKind> inferredKind_;
};

/// What a thread preview returns: a thread and some of its messages. Equal
/// when the threads are and the message lists are, element by element.
struct ConversationPreview {
    kit::AgentThread thread;
    std::vector<kit::AgentMessage> messages;

    bool operator==(const ConversationPreview&) const = default;
};

} // namespace vesk::agent
