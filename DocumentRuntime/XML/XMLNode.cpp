#include "DocumentRuntime/XML/XMLNode.h"

#include "DocumentRuntime/XML/XMLEvents.h"

#include <utility>

namespace vesk::documents {

std::string localName(std::string_view qualifiedName) { return std::string(localNameView(qualifiedName)); }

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
