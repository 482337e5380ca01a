#pragma once

#include "VeskKit/Records/AskFailure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vesk::models {

/// One event of a model's streamed answer.
struct ModelEvent {
    /// The model that actually serves the request; sent by the hosted
    /// fallback when it switches to the alternate provider's model.
    struct RoutedModel {
        std::string model;
        bool operator==(const RoutedModel&) const = default;
    };
    /// The next piece of the answer text, as received.
    struct TextDelta {
        std::string text;
        bool operator==(const TextDelta&) const = default;
    };
    /// One complete tool call; `inputJSON` is "{}" when the model gave no
    /// arguments.
    struct ToolUse {
        std::string id;
        std::string name;
        std::string inputJSON;
        bool operator==(const ToolUse&) const = default;
    };
    struct Thinking {
        std::string text;
        std::string signature;
        bool operator==(const Thinking&) const = default;
    };
    struct RedactedThinking {
        std::string data;
        bool operator==(const RedactedThinking&) const = default;
    };
    /// Token counts as the provider reported them.
    struct Usage {
        std::int64_t inputTokens = 0;
        std::int64_t outputTokens = 0;
        bool operator==(const Usage&) const = default;
    };
    /// The model stopped: "end_turn", "max_output_tokens", "content_filter" ...
    struct Stopped {
        std::string reason;
        bool operator==(const Stopped&) const = default;
    };

    using Payload = std::variant<RoutedModel, TextDelta, ToolUse, Thinking, RedactedThinking, Usage, Stopped>;
    Payload payload;

    bool operator==(const ModelEvent&) const = default;
};

/// How a provider stream ended.
struct ModelStreamCompletion {
    /// The provider's terminal event arrived.
    bool receivedTerminalEvent = false;
    /// At least one text piece with visible characters, or one tool call,
    /// reached the consumer.
    bool yieldedUsefulOutput = false;

    /// `malformedResponse` without the terminal event (whatever was
    /// yielded); nothing when both flags hold; `emptyResponse` when the
    /// terminal event came but nothing useful did.
    std::optional<kit::AskFailure> failure() const;

    bool operator==(const ModelStreamCompletion&) const = default;
};

} // namespace vesk::models
