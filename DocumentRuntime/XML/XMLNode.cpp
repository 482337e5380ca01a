#include "DocumentRuntime/XML/XMLNode.h"

#include <utility>

namespace vesk::documents {

std::string localName(std::string_view qualifiedName) {
    // The last non-empty piece between colons.
    std::size_t end = qualifiedName.size();
    while (end > 0) {
        const std::size_t colon = qualifiedName.rfind(':', end - 1);
        const std::size_t begin = colon == std::string_view::npos ? 0 : colon + 1;
        if (begin < end) return std::string(qualifiedName.substr(begin, end - begin));
        if (colon == std::string_view::npos) break;
        end = colon;
    }
    return std::string(qualifiedName);
}

XMLNode::XMLNode(std::string qualifiedName, std::map<std::string, std::string, std::less<>> attributes)
    : name(localName(qualifiedName)), qualifiedName(std::move(qualifiedName)), attributes(std::move(attributes)) {}

const XMLNode* XMLNode::child(std::string_view localName) const {
    for (const XMLNode& node : children) {
        if (node.name == localName) return &node;
    }
    return nullptr;
}

std::vector<const XMLNode*> XMLNode::all(std::string_view localName) const {
    std::vector<const XMLNode*> found;
    for (const XMLNode& node : children) {
        if (node.name == localName) found.push_back(&node);
    }
    return found;
}

std::optional<std::string_view> XMLNode::attribute(std::string_view qualifiedName) const {
    const auto it = attributes.find(qualifiedName);
    if (it == attributes.end()) return std::nullopt;
    return std::string_view(it->second);
}

std::string XMLNode::content() const {
    std::string out;
    appendContent(out);
    return out;
}

void XMLNode::appendContent(std::string& out) const {
    out += text;
    for (const XMLNode& node : children) node.appendContent(out);
}

} // namespace vesk::documents
