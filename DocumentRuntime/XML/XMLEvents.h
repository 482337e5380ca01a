#pragma once

// The events of one bounded parse (OOXML::parse), for readers that take what
// they need of a part as it streams past instead of walking a tree.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

/// One attribute of a starting element: the name as written ("r:id",
/// "xmlns:w") and the value with references already replaced.
struct XMLAttribute {
    std::string_view name;
    std::string_view value;
};

/// Receives the events of one parse in document order. The views are valid
/// only during the call. Handlers never throw: the parse runs inside the XML
/// library's callbacks, so a handler that refuses what it sees records the
/// refusal and reports it after the parse. Events arrive only for elements the
/// parse accepted; after the parse fails, whatever a handler saw is to be
/// discarded.
class XMLEventHandler {
public:
    virtual ~XMLEventHandler() = default;
    /// An element starts; `qualifiedName` is the name as written.
    virtual void start(std::string_view qualifiedName, std::span<const XMLAttribute> attributes) = 0;
    /// The innermost open element ends.
    virtual void end() = 0;
    /// Character data or CDATA inside the innermost open element; one run
    /// of text may arrive in several pieces.
    virtual void characters(std::string_view text) = 0;
    /// The parse starts over from the first byte: forget every event
    /// received so far.
    virtual void restart() = 0;
};

/// The local name of a qualified name, as `localName` gives it, without
/// copying: "w:t" -> "t", "t" -> "t", "a:" -> "a".
std::string_view localNameView(std::string_view qualifiedName);

/// The value of the attribute named exactly `qualifiedName`, or nullptr.
const XMLAttribute* findAttribute(std::span<const XMLAttribute> attributes, std::string_view qualifiedName);

/// Builds `XMLNode::content()` of one element from its events: the
/// element's own text, then the content of each child in order. `begin`
/// starts at the element's own start event; `start`, `characters` and `end`
/// take the events inside it; `end` returns true at the element's own end,
/// when `out` has received the whole content.
class XMLContentText {
public:
    void begin(std::string& out);
    void start();
    void characters(std::string_view text);
    bool end();
    bool active() const noexcept { return out_ != nullptr; }

private:
    std::string* out_ = nullptr;
    /// Per open descendant, its own text so far and its children's content;
    /// index 0 holds only the element's children's content, its own text
    /// goes to `out_` directly.
    struct Level {
        std::string text;
        std::string children;
    };
    std::vector<Level> levels_;
    std::size_t depth_ = 0;
};

} // namespace vesk::documents
