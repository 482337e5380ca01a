#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

/// One parsed XML element. Names are kept as written: namespace prefixes
/// are not resolved, and namespace declarations are ordinary attributes.
/// Lookups go by local name, so `child("t")` finds w:t, a:t and t alike.
///
/// A tree is built by one parse (OOXML::xml) and only read afterwards; its
/// depth is at most 64, which bounds every recursive walk over it.
struct XMLNode {
    /// The local name: the last non-empty piece of the qualified name split
    /// at ":", or the qualified name itself when it has none.
    std::string name;
    /// The element name as written, for example "w:document".
    std::string qualifiedName;
    /// Every attribute keyed by its name as written ("r:id", "xmlns:w"),
    /// references already replaced in the values.
    std::map<std::string, std::string, std::less<>> attributes;
    /// Child elements in document order.
    std::vector<XMLNode> children;
    /// The character data and CDATA directly inside this element,
    /// concatenated in document order, white space included.
    std::string text;

    XMLNode() = default;
    XMLNode(std::string qualifiedName, std::map<std::string, std::string, std::less<>> attributes);

    /// The first direct child whose local name is exactly `localName`, or
    /// nullptr.
    const XMLNode* child(std::string_view localName) const;
    /// Every direct child whose local name is exactly `localName`, in order.
    std::vector<const XMLNode*> all(std::string_view localName) const;
    /// The value of the attribute named exactly `qualifiedName`, if any.
    std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
    /// The node's own text followed by the content of each child in order.
    std::string content() const;

    bool operator==(const XMLNode&) const = default;

private:
    void appendContent(std::string& out) const;
};

/// The local name of a qualified name ("w:t" -> "t", "t" -> "t",
/// "a:" -> "a").
std::string localName(std::string_view qualifiedName);

} // namespace vesk::documents
