// The one XML parser of the engine: Expat without namespace processing,
// driven by bounds that stop the parse at the first refusal and pass the
// accepted events on to a reader's XMLEventHandler, with a tokenizer of
// plain XML tried first because Expat's callbacks cost more than reading
// the office applications' plain markup (see PlainXMLScanner). OOXML::xml
// is that parse with a handler that builds the XMLNode tree.

#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/XML/BoundedXMLParser.h"
#include "DocumentRuntime/XML/XMLEvents.h"

#include <expat.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <span>
#include <string>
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
/// comments and CDATA sections included. Found by the "!", which is far
/// rarer in office markup than "<".
bool declaresDTDOrEntity(std::string_view text) {
    for (std::size_t position = text.find('!', 1); position != std::string_view::npos;
         position = text.find('!', position + 1)) {
        if (text[position - 1] != '<') continue;
        if (matchesUppercased(text, position + 1, "DOCTYPE") || matchesUppercased(text, position + 1, "ENTITY")) {
            return true;
        }
    }
    return false;
}

/// The bounds of one parse, between the tokenizer and the reader's
/// handler: counts, nesting, attributes and the single root. The first
/// refusal is kept and ends the parse.
class Bounds {
public:
    explicit Bounds(XMLEventHandler& handler) : handler_(handler) {}

    bool sawRoot = false;
    std::optional<DocumentError> failure;

    bool finished() const { return depth_ == 0; }

    /// An element starts; false when the parse must stop.
    bool start(std::string_view name, std::span<const XMLAttribute> attributes) {
        // The tokenizer may still deliver an event that was under way when
        // the parse was stopped; nothing after the first refusal counts.
        if (failure) return false;
        if (++count_ > kMaximumElements) return refuse(DocumentError::resourceLimit("XML structure"));
        if (depth_ >= kMaximumDepth || attributes.size() > kMaximumAttributes) {
            return refuse(DocumentError::resourceLimit("XML structure"));
        }
        if (depth_ == 0) {
            if (sawRoot) return refuse(DocumentError::invalidArchive("multiple XML roots"));
            sawRoot = true;
        }
        ++depth_;
        handler_.start(name, attributes);
        return true;
    }

    void end() {
        if (failure || depth_ == 0) return;
        --depth_;
        handler_.end();
    }

    /// Character data and CDATA alike; the input was checked to be UTF-8
    /// before parsing, so CDATA needs no separate decoding check. Text
    /// outside every element is dropped.
    void characters(std::string_view text) {
        if (failure || depth_ == 0) return;
        handler_.characters(text);
    }

    /// Keeps the first refusal; always false.
    bool refuse(DocumentError error) {
        if (!failure) failure = std::move(error);
        return false;
    }

private:
    XMLEventHandler& handler_;
    std::size_t depth_ = 0;
    std::size_t count_ = 0;
};

/// Byte classes of the plain-XML tokenizer.
constexpr unsigned char kNameStart = 1, kName = 2, kContentStop = 4, kValueStop = 8;

constexpr std::array<unsigned char, 256> plainClasses() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        unsigned char bits = 0;
        if (letter || c == '_' || c == ':') bits |= kNameStart | kName;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') bits |= kName;
        // Controls (tab and line feed aside in text), the markup
        // characters, "]" of "]]>", and the lead bytes of U+FFFE,
        // U+FFFF and the surrogates.
        const bool control = c < 0x20;
        if ((control && c != '\t' && c != '\n') || c == '<' || c == '&' || c == ']' || c == 0xEF || c == 0xED) {
            bits |= kContentStop;
        }
        if (control || c == '<' || c == '&' || c == '"' || c == '\'' || c == 0xEF || c == 0xED) bits |= kValueStop;
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}
constexpr std::array<unsigned char, 256> kPlainClasses = plainClasses();

/// A tokenizer for the plain XML that office applications write: elements,
/// attributes, text and the five predefined and numeric references, after an
/// optional XML declaration of version 1.0 in UTF-8. It runs before Expat
/// and hands every document that holds anything else (comments, processing
/// instructions, CDATA, carriage returns, tabs or line feeds in attribute
/// values, non-ASCII names, other entities, more than 64 attributes on an
/// element) or that is not well-formed to Expat unread, so it only ever
/// accepts documents Expat accepts, with the same events; Expat stays the
/// judge of everything else. Its events go through the same bounds.
class PlainXMLScanner {
public:
    enum class Outcome { accepted, refused, handedOver };

    PlainXMLScanner(std::string_view text, Bounds& bounds) : text_(text), bounds_(bounds) {}

    Outcome run() {
        if (!declaration()) return Outcome::handedOver;
        skipSpace();
        if (!at('<')) return Outcome::handedOver;
        while (true) {
            if (next() == '/') {
                if (!endTag()) return Outcome::handedOver;
            } else if (!startTag()) {
                return refused_ ? Outcome::refused : Outcome::handedOver;
            }
            if (open_.empty()) break;
            if (!content()) return Outcome::handedOver;
        }
        skipSpace();
        return position_ == text_.size() ? Outcome::accepted : Outcome::handedOver;
    }

private:
    /// Where a stored attribute value lives: the input itself or `scratch_`.
    struct Value {
        bool copied = false;
        std::size_t offset = 0;
        std::size_t length = 0;
    };

    static unsigned char classOf(char c) { return kPlainClasses[static_cast<unsigned char>(c)]; }

    bool at(char c) const { return position_ < text_.size() && text_[position_] == c; }
    char next() const { return position_ + 1 < text_.size() ? text_[position_ + 1] : '\0'; }
    bool startsWith(std::string_view prefix) const { return text_.substr(position_).starts_with(prefix); }

    /// Space, tab and line feed; a carriage return is left for Expat, which
    /// folds line ends.
    bool skipSpace() {
        const std::size_t from = position_;
        while (position_ < text_.size() &&
               (text_[position_] == ' ' || text_[position_] == '\t' || text_[position_] == '\n')) {
            ++position_;
        }
        return position_ > from;
    }

    /// An ASCII name, or empty.
    std::string_view name() {
        const std::size_t from = position_;
        if (position_ >= text_.size() || !(classOf(text_[position_]) & kNameStart)) return {};
        ++position_;
        while (position_ < text_.size() && (classOf(text_[position_]) & kName)) ++position_;
        return text_.substr(from, position_ - from);
    }

    /// `<?xml version="1.0"`, then optionally ` encoding="UTF-8"` and
    /// ` standalone="yes"` or `"no"`, then `?>`, in either quote; or no
    /// declaration at all. Anything else starting with "<?" is Expat's.
    bool declaration() {
        if (!startsWith("<?")) return true;
        if (!startsWith("<?xml") || position_ + 5 >= text_.size()) return false;
        position_ += 5;
        if (!skipSpace() || !pseudoAttribute("version", [](std::string_view v) { return v == "1.0"; })) return false;
        const std::size_t beforeEncoding = position_;
        if (skipSpace() && startsWith("encoding")) {
            if (!pseudoAttribute("encoding", [](std::string_view v) {
                    return v.size() == 5 && (v[0] | 0x20) == 'u' && (v[1] | 0x20) == 't' && (v[2] | 0x20) == 'f' &&
                           v[3] == '-' && v[4] == '8';
                })) {
                return false;
            }
        } else {
            position_ = beforeEncoding;
        }
        const std::size_t beforeStandalone = position_;
        if (skipSpace() && startsWith("standalone")) {
            if (!pseudoAttribute("standalone", [](std::string_view v) { return v == "yes" || v == "no"; })) {
                return false;
            }
        } else {
            position_ = beforeStandalone;
        }
        skipSpace();
        if (!startsWith("?>")) return false;
        position_ += 2;
        return true;
    }

    /// After an attribute's name: "=" and the opening quote, spaces
    /// allowed around the "="; the quote character, or nothing.
    std::optional<char> valueStart() {
        skipSpace();
        if (!at('=')) return std::nullopt;
        ++position_;
        skipSpace();
        if (!at('"') && !at('\'')) return std::nullopt;
        return text_[position_++];
    }

    template <typename Accept>
    bool pseudoAttribute(std::string_view key, Accept accept) {
        if (!startsWith(key)) return false;
        position_ += key.size();
        const std::optional<char> opened = valueStart();
        if (!opened) return false;
        const char quote = *opened;
        const std::size_t close = text_.find(quote, position_);
        if (close == std::string_view::npos || !accept(text_.substr(position_, close - position_))) return false;
        position_ = close + 1;
        return true;
    }

    /// A reference after "&": one of the five predefined entities or a
    /// character reference to a character XML allows, appended as UTF-8.
    bool reference(std::string& out) {
        ++position_;  // "&"
        static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
            {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}}};
        for (const auto& [entity, character] : kEntities) {
            if (startsWith(entity)) {
                position_ += entity.size();
                out.push_back(character);
                return true;
            }
        }
        if (!at('#')) return false;
        ++position_;
        const bool hex = at('x');
        if (hex) ++position_;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; position_ < text_.size() && text_[position_] != ';'; ++position_, ++digits) {
            const char c = text_[position_];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0 || digits >= 7) return false;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (digits == 0 || !at(';')) return false;
        ++position_;
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                             (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
        if (!allowed) return false;
        text::appendUTF8(out, static_cast<char32_t>(value));
        return true;
    }

    /// Whether the stop byte at the position is harmless after all: a "]"
    /// not starting "]]>", or a lead byte of a character other than U+FFFE,
    /// U+FFFF or a surrogate.
    bool harmlessStop() const {
        const auto byte = [&](std::size_t at) {
            return at < text_.size() ? static_cast<unsigned char>(text_[at]) : 0u;
        };
        switch (byte(position_)) {
        case ']': return !startsWith("]]>");
        case 0xEF: return !(byte(position_ + 1) == 0xBF && (byte(position_ + 2) == 0xBE || byte(position_ + 2) == 0xBF));
        case 0xED: return byte(position_ + 1) < 0xA0;
        default: return false;
        }
    }

    /// An attribute value after its opening quote.
    bool attributeValue(char quote, Value& value) {
        const std::size_t from = position_;
        while (true) {
            while (position_ < text_.size() && !(classOf(text_[position_]) & kValueStop)) ++position_;
            if (position_ >= text_.size()) return false;
            if (text_[position_] == quote) break;
            if (text_[position_] == '"' || text_[position_] == '\'' || harmlessStop()) {
                ++position_;
                continue;
            }
            if (text_[position_] != '&') return false;
            // A reference: the value is decoded into the scratch space.
            value.copied = true;
            value.offset = scratch_.size();
            scratch_.append(text_.substr(from, position_ - from));
            return copiedValue(quote, value);
        }
        value.offset = from;
        value.length = position_ - from;
        ++position_;
        return true;
    }

    bool copiedValue(char quote, Value& value) {
        while (true) {
            const std::size_t from = position_;
            while (position_ < text_.size() && !(classOf(text_[position_]) & kValueStop)) ++position_;
            scratch_.append(text_.substr(from, position_ - from));
            if (position_ >= text_.size()) return false;
            const char c = text_[position_];
            if (c == quote) break;
            if (c == '&') {
                if (!reference(scratch_)) return false;
            } else if (c == '"' || c == '\'' || harmlessStop()) {
                scratch_.push_back(c);
                ++position_;
            } else {
                return false;
            }
        }
        value.length = scratch_.size() - value.offset;
        ++position_;
        return true;
    }

    static bool sameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    bool startTag() {
        ++position_;  // "<"
        const std::string_view element = name();
        if (element.empty()) return false;
        attributes_.clear();
        copied_.clear();
        scratch_.clear();
        bool empty = false;
        while (true) {
            const bool spaced = skipSpace();
            if (at('>')) {
                ++position_;
                break;
            }
            if (at('/')) {
                if (next() != '>') return false;
                position_ += 2;
                empty = true;
                break;
            }
            if (!spaced || attributes_.size() == kMaximumAttributes) return false;
            const std::string_view attribute = name();
            if (attribute.empty()) return false;
            for (const XMLAttribute& earlier : attributes_) {
                if (sameName(earlier.name, attribute)) return false;
            }
            const std::optional<char> quote = valueStart();
            Value value;
            if (!quote || !attributeValue(*quote, value)) return false;
            if (value.copied) {
                copied_.emplace_back(attributes_.size(), value);
                attributes_.push_back({attribute, {}});
            } else {
                attributes_.push_back({attribute, text_.substr(value.offset, value.length)});
            }
        }
        // Values with references were decoded into the scratch space, which
        // may have moved as it grew: point at it only now.
        for (const auto& [index, value] : copied_) {
            attributes_[index].value = std::string_view(scratch_).substr(value.offset, value.length);
        }
        if (!bounds_.start(element, attributes_)) {
            refused_ = true;
            return false;
        }
        if (empty) {
            bounds_.end();
        } else {
            open_.push_back(element);
        }
        return true;
    }

    /// An end tag, which must close the innermost open element.
    bool endTag() {
        position_ += 2;  // "</"
        if (open_.empty()) return false;
        const std::string_view element = open_.back();
        if (text_.size() - position_ <= element.size() || !sameName(text_.substr(position_, element.size()), element) ||
            (classOf(text_[position_ + element.size()]) & kName)) {
            return false;
        }
        position_ += element.size();
        skipSpace();
        if (!at('>')) return false;
        ++position_;
        open_.pop_back();
        bounds_.end();
        return true;
    }

    /// The text up to the next tag, passed on as it is read.
    bool content() {
        std::size_t from = position_;
        while (true) {
            while (position_ < text_.size() && !(classOf(text_[position_]) & kContentStop)) ++position_;
            if (position_ >= text_.size()) return false;
            if (harmlessStop()) {
                ++position_;
                continue;
            }
            if (position_ > from) bounds_.characters(text_.substr(from, position_ - from));
            if (text_[position_] == '<') {
                const char after = next();
                return after != '!' && after != '?';
            }
            if (text_[position_] != '&') return false;
            decoded_.clear();
            if (!reference(decoded_)) return false;
            bounds_.characters(decoded_);
            from = position_;
        }
    }

    std::string_view text_;
    Bounds& bounds_;
    std::size_t position_ = 0;
    bool refused_ = false;
    std::vector<std::string_view> open_;
    std::vector<XMLAttribute> attributes_;
    /// The attributes whose values are in `scratch_`, by index.
    std::vector<std::pair<std::size_t, Value>> copied_;
    std::string scratch_;
    std::string decoded_;
};

/// Expat's callbacks, passed on to the bounds.
class ExpatEvents {
public:
    ExpatEvents(XML_Parser parser, Bounds& bounds) : parser_(parser), bounds_(bounds) {}

    static void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<ExpatEvents*>(userData);
        // One past the limit is enough for the bounds to refuse the element.
        self->attributes_.clear();
        for (std::size_t i = 0; attributes[2 * i] != nullptr && i <= kMaximumAttributes; ++i) {
            self->attributes_.push_back({attributes[2 * i], attributes[2 * i + 1]});
        }
        if (!self->bounds_.start(name, self->attributes_)) self->stop();
    }
    static void XMLCALL endElement(void* userData, const XML_Char*) { static_cast<ExpatEvents*>(userData)->bounds_.end(); }
    static void XMLCALL characters(void* userData, const XML_Char* text, int length) {
        static_cast<ExpatEvents*>(userData)->bounds_.characters(
            std::string_view(text, static_cast<std::size_t>(length)));
    }
    static void XMLCALL doctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<ExpatEvents*>(userData)->refuse(DocumentError::unsafeContent("XML DTD or entity declaration"));
    }
    static void XMLCALL entityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<ExpatEvents*>(userData)->refuse(DocumentError::unsafeContent("XML DTD or entity declaration"));
    }
    static int XMLCALL externalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
        // The handler argument is the parser itself; its user data is us.
        static_cast<ExpatEvents*>(XML_GetUserData(parser))->refuse(DocumentError::unsafeContent("XML entity"));
        return XML_STATUS_ERROR;  // supply nothing
    }

private:
    void refuse(DocumentError error) {
        bounds_.refuse(std::move(error));
        stop();
    }
    void stop() {
        if (!stopped_) XML_StopParser(parser_, XML_FALSE);
        stopped_ = true;
    }

    XML_Parser parser_;
    Bounds& bounds_;
    std::vector<XMLAttribute> attributes_;
    bool stopped_ = false;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

/// text::isValidUTF8, with ASCII passed over eight bytes at a time: no
/// UTF-8 sequence holds an ASCII byte, so each stretch of other bytes is
/// valid exactly when it is valid on its own.
bool isValidUTF8(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        while (position + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + position, sizeof word);
            if (word & 0x8080808080808080ULL) break;
            position += 8;
        }
        while (position < text.size() && static_cast<unsigned char>(text[position]) < 0x80) ++position;
        const std::size_t from = position;
        while (position < text.size() && static_cast<unsigned char>(text[position]) >= 0x80) ++position;
        if (position > from && !text::isValidUTF8(text.substr(from, position - from))) return false;
    }
    return true;
}

/// The text checks that come before any parsing.
void checkText(std::string_view text) {
    if (text.size() > kMaximumXMLBytes || !isValidUTF8(text)) {
        throw DocumentError::unsupported("XML encoding or size");
    }
    if (declaresDTDOrEntity(text)) throw DocumentError::unsafeContent("XML DTD or entity declaration");
}

/// The parse by Expat, which decides every document.
void expatParse(std::string_view text, XMLEventHandler& handler) {
    // Forcing UTF-8 overrides any encoding the document declares. No
    // namespace processing: names arrive as written, declarations as
    // attributes.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) throw DocumentError::invalidArchive("malformed XML");
    Bounds bounds(handler);
    ExpatEvents events(parser.get(), bounds);
    XML_SetUserData(parser.get(), &events);
    XML_SetElementHandler(parser.get(), &ExpatEvents::startElement, &ExpatEvents::endElement);
    XML_SetCharacterDataHandler(parser.get(), &ExpatEvents::characters);
    XML_SetStartDoctypeDeclHandler(parser.get(), &ExpatEvents::doctype);
    XML_SetEntityDeclHandler(parser.get(), &ExpatEvents::entityDeclaration);
    XML_SetExternalEntityRefHandler(parser.get(), &ExpatEvents::externalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const XML_Status status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (status == XML_STATUS_OK && bounds.sawRoot && bounds.finished() && !bounds.failure) return;
    if (bounds.failure) throw *bounds.failure;
    throw DocumentError::invalidArchive("malformed XML");
}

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

} // namespace

void parseWithExpat(std::string_view text, XMLEventHandler& handler) {
    checkText(text);
    expatParse(text, handler);
}

bool parsePlain(std::string_view text, XMLEventHandler& handler) {
    checkText(text);
    Bounds bounds(handler);
    switch (PlainXMLScanner(text, bounds).run()) {
    case PlainXMLScanner::Outcome::accepted:
        return true;
    case PlainXMLScanner::Outcome::refused:
        throw *bounds.failure;
    case PlainXMLScanner::Outcome::handedOver:
        break;
    }
    return false;
}

void parse(std::string_view text, XMLEventHandler& handler) {
    if (parsePlain(text, handler)) return;
    handler.restart();
    expatParse(text, handler);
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
