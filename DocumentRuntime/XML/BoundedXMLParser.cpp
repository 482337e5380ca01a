// The one XML parser of the engine: Expat without namespace processing,
// driven by a handler that builds the XMLNode tree and stops the parse at
// the first refusal.

#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"

#include <expat.h>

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

/// The event handler of one parse.
class BoundedXMLParser {
public:
    explicit BoundedXMLParser(XML_Parser parser) : parser_(parser) {}

    std::optional<XMLNode> root;
    std::optional<DocumentError> failure;

    bool finished() const { return stack_.empty(); }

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
        if (stack_.size() >= kMaximumDepth || attributeCount > kMaximumAttributes) {
            return stop(DocumentError::resourceLimit("XML structure"));
        }
        std::map<std::string, std::string, std::less<>> values;
        for (std::size_t i = 0; i < attributeCount; ++i) {
            values.emplace(attributes[2 * i], attributes[2 * i + 1]);
        }
        XMLNode node(name, std::move(values));
        XMLNode* placed = nullptr;
        if (!stack_.empty()) {
            // Appending may move the earlier siblings, never the open
            // ancestors: they live in their own parents' vectors.
            stack_.back()->children.push_back(std::move(node));
            placed = &stack_.back()->children.back();
        } else if (root) {
            return stop(DocumentError::invalidArchive("multiple XML roots"));
        } else {
            root = std::move(node);
            placed = &*root;
        }
        stack_.push_back(placed);
    }

    void end() {
        if (failure) return;
        if (!stack_.empty()) stack_.pop_back();
    }

    void append(const XML_Char* text, int length) {
        // Character data and CDATA arrive alike; the input was checked to be
        // UTF-8 before parsing, so CDATA needs no separate decoding check.
        if (failure || stack_.empty()) return;
        stack_.back()->text.append(text, static_cast<std::size_t>(length));
    }

    void stop(DocumentError error) {
        if (failure) return;
        failure = std::move(error);
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
    std::vector<XMLNode*> stack_;
    std::size_t count_ = 0;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

} // namespace

XMLNode xml(std::string_view text) {
    if (text.size() > kMaximumXMLBytes || !text::isValidUTF8(text)) {
        throw DocumentError::unsupported("XML encoding or size");
    }
    if (declaresDTDOrEntity(text)) throw DocumentError::unsafeContent("XML DTD or entity declaration");

    // Forcing UTF-8 overrides any encoding the document declares. No
    // namespace processing: names arrive as written, declarations as
    // attributes.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) throw DocumentError::invalidArchive("malformed XML");
    BoundedXMLParser handler(parser.get());
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(parser.get(), &BoundedXMLParser::startElement, &BoundedXMLParser::endElement);
    XML_SetCharacterDataHandler(parser.get(), &BoundedXMLParser::characters);
    XML_SetStartDoctypeDeclHandler(parser.get(), &BoundedXMLParser::doctype);
    XML_SetEntityDeclHandler(parser.get(), &BoundedXMLParser::entityDeclaration);
    XML_SetExternalEntityRefHandler(parser.get(), &BoundedXMLParser::externalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const XML_Status status =
        XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (status == XML_STATUS_OK && handler.root && handler.finished() && !handler.failure) {
        return std::move(*handler.root);
    }
    if (handler.failure) throw *handler.failure;
    throw DocumentError::invalidArchive("malformed XML");
}

XMLNode xml(ByteView bytes) {
    return xml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace vesk::documents::OOXML
