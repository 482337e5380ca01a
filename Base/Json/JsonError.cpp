#include "Base/Json/JsonError.h"

#include <utility>

namespace vesk::json {

namespace {

std::string composeMessage(const std::string& description, const std::string& path) {
    if (path.empty()) return description;
    std::string message;
    message.reserve(description.size() + path.size() + 9);
    message.append(description).append(" (path: ").append(path).append(")");
    return message;
}

} // namespace

JsonError::JsonError(Kind kind, std::string description, std::string path)
    : vesk::Error(std::string(codeOf(kind)), composeMessage(description, path)),
      kind_(kind),
      description_(std::move(description)),
      path_(std::move(path)) {}

JsonError JsonError::prefixed(std::string_view key) const {
    std::string path(key);
    if (!path_.empty()) {
        if (path_.front() != '[') path += '.';
        path += path_;
    }
    return JsonError(kind_, description_, std::move(path));
}

JsonError JsonError::prefixed(std::size_t index) const {
    std::string path;
    path.append("[").append(std::to_string(index)).append("]");
    if (!path_.empty()) {
        if (path_.front() != '[') path += '.';
        path += path_;
    }
    return JsonError(kind_, description_, std::move(path));
}

std::string_view JsonError::codeOf(Kind kind) noexcept {
    switch (kind) {
    case Kind::malformed: return "malformed";
    case Kind::keyNotFound: return "key_not_found";
    case Kind::valueNotFound: return "value_not_found";
    case Kind::typeMismatch: return "type_mismatch";
    case Kind::dataCorrupted: return "data_corrupted";
    case Kind::invalidValue: return "invalid_value";
    }
    return "malformed";
}

} // namespace vesk::json
