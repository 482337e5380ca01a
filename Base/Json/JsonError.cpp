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

JsonError::JsonError(Case errorCase, std::string description, std::string path)
    : CaseError(errorCase, composeMessage(description, path)),
      description_(std::move(description)),
      path_(std::move(path)) {}

JsonError JsonError::prefixed(std::string_view key) const {
    std::string path(key);
    if (!path_.empty()) {
        if (path_.front() != '[') path += '.';
        path += path_;
    }
    return JsonError(errorCase(), description_, std::move(path));
}

JsonError JsonError::prefixed(std::size_t index) const {
    std::string path;
    path.append("[").append(std::to_string(index)).append("]");
    if (!path_.empty()) {
        if (path_.front() != '[') path += '.';
        path += path_;
    }
    return JsonError(errorCase(), description_, std::move(path));
}

} // namespace vesk::json
