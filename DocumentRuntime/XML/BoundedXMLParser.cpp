// The one XML parser of the engine: Expat without namespace processing,
// driven by a handler that enforces the bounds, stops the parse at the first
// refusal and passes the accepted events on to a reader's XMLEventHandler.
// OOXML::xml is that parse with a handler that builds the XMLNode tree.

#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/XML/XMLEvents.h"

#include <expat.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk::documents::OOXML {

namespace {

constexpr std::size_t kMaximumXMLBytes = 16'777'216;
constexpr std::size_t kMaximumElements = 200'000;
constexpr std::size_t kMaximumDepth = 64;
constexpr std::size_t kMaximumAttributes = 64;

/// Whether the letters at `position` spell `upper` when upper-cased. ASCII
/// letters match in either case; the dotless "ı", which upper-cases to "I",
/// matches "I" as well, so the check is no weaker than one over the
/// upper-cased text.
bool matchesUppercased(std::string_view text, std::size_t position, std::string_view upper) {
    for (const char expected : upper) {
        if (position >= text.size()) return false;
        const char c = text[position];
        if (c == expected || (c >= 'a' && c <= 'z' && c - 'a' + 'A' == expected)) {
            ++position;
            continue;
        }
        if (expected == 'I' && text.substr(position).starts_with("\xC4\xB1")) {
            position += 2;
            continue;
        }
        return false;
    }
    return true;
}

/// Whether "<!DOCTYPE" or "<!ENTITY" appears anywhere, in any letter case,
/// comments and CDATA sections included.
bool declaresDTDOrEntity(std::string_view text) {
    for (std::size_t position = text.find("<!"); position != std::string_view::npos;
         position = text.find("<!", position + 1)) {
        if (matchesUppercased(text, position + 2, "DOCTYPE") || matchesUppercased(text, position + 2, "ENTITY")) {
            return true;
        }
    }
    return false;
}

/// The bounds of one parse, between Expat and the reader's handler.
class BoundedXMLParser {
public:
    BoundedXMLParser(XML_Parser parser, XMLEventHandler& handler) : parser_(parser), handler_(handler) {}

    bool sawRoot = false;
    std::optional<DocumentError> failure;

    bool finished() const { return depth_ == 0; }

    static void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
        static_cast<BoundedXMLParser*>(userData)->start(name, attributes);
    }
    static void XMLCALL endElement(void* userData, const XML_Char*) {
        static_cast<BoundedXMLParser*>(userData)->end();
    }
    static void XMLCALL characters(void* userData, const XML_Char* text, int length) {
        static_cast<BoundedXMLParser*>(userData)->append(text, length);
    }
    static void XMLCALL doctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<BoundedXMLParser*>(userData)->stop(
            DocumentError::unsafeContent("XML DTD or entity declaration"));
    }
    static void XMLCALL entityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<BoundedXMLParser*>(userData)->stop(
            DocumentError::unsafeContent("XML DTD or entity declaration"));
    }
    static int XMLCALL externalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
        // The handler argument is the parser itself; its user data is us.
        static_cast<BoundedXMLParser*>(XML_GetUserData(parser))->stop(DocumentError::unsafeContent("XML entity"));
        return XML_STATUS_ERROR;  // supply nothing
    }

private:
    void start(const XML_Char* name, const XML_Char** attributes) {
        // Expat may still deliver an event that was under way when the parse
        // was stopped; nothing after the first refusal counts.
        if (failure) return;
        if (++count_ > kMaximumElements) return stop(DocumentError::resourceLimit("XML structure"));
        std::size_t attributeCount = 0;
        while (attributes[2 * attributeCount] != nullptr) ++attributeCount;
        if (depth_ >= kMaximumDepth || attributeCount > kMaximumAttributes) {
            return stop(DocumentError::resourceLimit("XML structure"));
        }
        if (depth_ == 0) {
            if (sawRoot) return stop(DocumentError::invalidArchive("multiple XML roots"));
            sawRoot = true;
        }
        attributes_.clear();
        for (std::size_t i = 0; i < attributeCount; ++i) {
            attributes_.push_back({attributes[2 * i], attributes[2 * i + 1]});
        }
        ++depth_;
        handler_.start(name, attributes_);
    }

    void end() {
        if (failure || depth_ == 0) return;
        --depth_;
        handler_.end();
    }

    void append(const XML_Char* text, int length) {
        // Character data and CDATA arrive alike; the input was checked to be
        // UTF-8 before parsing, so CDATA needs no separate decoding check.
        if (failure || depth_ == 0) return;
        handler_.characters(std::string_view(text, static_cast<std::size_t>(length)));
    }

    void stop(DocumentError error) {
        if (failure) return;
        failure = std::move(error);
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
    XMLEventHandler& handler_;
    std::vector<XMLAttribute> attributes_;
    std::size_t depth_ = 0;
    std::size_t count_ = 0;
};

/// Builds the XMLNode tree of one parse.
class TreeBuilder final : public XMLEventHandler {
public:
    std::optional<XMLNode> root;

    void start(std::string_view qualifiedName, std::span<const XMLAttribute> attributes) override {
        std::map<std::string, std::string, std::less<>> values;
        for (const XMLAttribute& attribute : attributes) values.emplace(attribute.name, attribute.value);
        XMLNode node(std::string(qualifiedName), std::move(values));
        if (stack_.empty()) {
            root = std::move(node);
            stack_.push_back(&*root);
            return;
        }
        // Appending may move the earlier siblings, never the open ancestors:
        // they live in their own parents' vectors.
        stack_.back()->children.push_back(std::move(node));
        stack_.push_back(&stack_.back()->children.back());
    }
    void end() override { stack_.pop_back(); }
    void characters(std::string_view text) override { stack_.back()->text.append(text); }
    void restart() override {
        root.reset();
        stack_.clear();
    }

private:
    std::vector<XMLNode*> stack_;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

} // namespace

void parse(std::string_view text, XMLEventHandler& handler) {
    if (text.size() > kMaximumXMLBytes || !text::isValidUTF8(text)) {
        throw DocumentError::unsupported("XML encoding or size");
    }
    if (declaresDTDOrEntity(text)) throw DocumentError::unsafeContent("XML DTD or entity declaration");

    // Forcing UTF-8 overrides any encoding the document declares. No
    // namespace processing: names arrive as written, declarations as
    // attributes.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) throw DocumentError::invalidArchive("malformed XML");
    BoundedXMLParser bounds(parser.get(), handler);
    XML_SetUserData(parser.get(), &bounds);
    XML_SetElementHandler(parser.get(), &BoundedXMLParser::startElement, &BoundedXMLParser::endElement);
    XML_SetCharacterDataHandler(parser.get(), &BoundedXMLParser::characters);
    XML_SetStartDoctypeDeclHandler(parser.get(), &BoundedXMLParser::doctype);
    XML_SetEntityDeclHandler(parser.get(), &BoundedXMLParser::entityDeclaration);
    XML_SetExternalEntityRefHandler(parser.get(), &BoundedXMLParser::externalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const XML_Status status =
        XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (status == XML_STATUS_OK && bounds.sawRoot && bounds.finished() && !bounds.failure) return;
    if (bounds.failure) throw *bounds.failure;
    throw DocumentError::invalidArchive("malformed XML");
}

void parse(ByteView bytes, XMLEventHandler& handler) {
    parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), handler);
}

XMLNode xml(std::string_view text) {
    TreeBuilder tree;
    parse(text, tree);
    return std::move(*tree.root);
}

XMLNode xml(ByteView bytes) {
    return xml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace vesk::documents::OOXML
