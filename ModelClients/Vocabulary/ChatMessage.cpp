#include "ModelClients/Vocabulary/ChatMessage.h"

#include <utility>

namespace vesk::models {

std::string_view toString(ChatRole role) { return role == ChatRole::user ? "user" : "assistant"; }

std::optional<ChatRole> chatRoleFromString(std::string_view raw) {
    if (raw == "user") return ChatRole::user;
    if (raw == "assistant") return ChatRole::assistant;
    return std::nullopt;
}

ChatMessage ChatMessage::user(std::string text) {
    return ChatMessage{.role = ChatRole::user, .content = {Text{std::move(text)}}};
}

ChatMessage ChatMessage::assistant(std::string text) {
    return ChatMessage{.role = ChatRole::assistant, .content = {Text{std::move(text)}}};
}

} // namespace vesk::models
