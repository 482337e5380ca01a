#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::models {

/// Who said a message; the raw values are "user" and "assistant".
enum class ChatRole { user, assistant };

std::string_view toString(ChatRole role);
std::optional<ChatRole> chatRoleFromString(std::string_view raw);

/// One message of the conversation sent to a model: a role and its content
/// parts in order.
struct ChatMessage {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    /// A tool call the assistant made; `inputJSON` is the argument object.
    struct ToolUse {
        std::string id;
        std::string name;
        std::string inputJSON;
        bool operator==(const ToolUse&) const = default;
    };
    /// The result of the tool call `toolUseId`, sent back in a user message.
    struct ToolResult {
        std::string toolUseId;
        std::string content;
        bool operator==(const ToolResult&) const = default;
    };
    /// A reasoning block with its provider signature, sent back unchanged.
    struct Thinking {
        std::string text;
        std::string signature;
        bool operator==(const Thinking&) const = default;
    };
    /// A reasoning block the provider returned only in opaque form.
    struct RedactedThinking {
        std::string data;
        bool operator==(const RedactedThinking&) const = default;
    };
    /// An image as a media type ("image/jpeg") and its Base64 text.
    struct Image {
        std::string mediaType;
        std::string base64Data;
        bool operator==(const Image&) const = default;
    };
    using Content = std::variant<Text, ToolUse, ToolResult, Thinking, RedactedThinking, Image>;

    ChatRole role = ChatRole::user;
    std::vector<Content> content;

    static ChatMessage user(std::string text);
    static ChatMessage assistant(std::string text);

    bool operator==(const ChatMessage&) const = default;
};

/// How a tool describes itself to a model.
struct ToolDefinition {
    std::string name;
    std::string description;
    /// The tool's input schema as JSON text.
    std::string inputSchemaJSON;

    bool operator==(const ToolDefinition&) const = default;
};

} // namespace vesk::models
