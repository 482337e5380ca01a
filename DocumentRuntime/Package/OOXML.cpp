#include "DocumentRuntime/Package/OOXML.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"

#include <algorithm>
#include <cstddef>
#include <array>
#include <optional>
#include <set>
#include <span>

namespace vesk::documents::OOXML {

namespace {

/// Part-name markers of features the engine refuses (matched in the
/// lower-cased name).
constexpr std::array<std::string_view, 8> kRefusedNameMarkers = {
    "vbaproject", "activex/", "externallinks/", "connections.xml",
    "querytables/", "pivotcache", "pivottable", "customui/",
};

/// Content-type markers of active content (matched in the lower-cased type).
constexpr std::array<std::string_view, 4> kRefusedContentTypeMarkers = {
    "macroenabled", "vbaproject", "activex", "oleobject",
};

constexpr std::string_view kChartWorkbook = "ppt/embeddings/chart-data.xlsx";
constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
constexpr std::string_view kPackageRelationshipsPart = "_rels/.rels";

bool containsAny(std::string_view text, std::span<const std::string_view> markers) {
    return std::any_of(markers.begin(), markers.end(),
                       [&](std::string_view marker) { return text.find(marker) != std::string_view::npos; });
}

/// Whether `name`, as stored, is one of ppt/embeddings/chart-data1.xlsx to
/// chart-data4.xlsx (exactly, case-sensitive).
bool isResearchChartWorkbookName(std::string_view name) {
    constexpr std::string_view prefix = "ppt/embeddings/chart-data";
    constexpr std::string_view suffix = ".xlsx";
    return name.size() == prefix.size() + 1 + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix) &&
           name[prefix.size()] >= '1' && name[prefix.size()] <= '4';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Percent-decoding as URL readers do it: every "%" must start two
/// hexadecimal digits and the result must be UTF-8.
std::optional<std::string> percentDecoded(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out.push_back(encoded[i]);
            continue;
        }
        const int high = i + 1 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hexValue(encoded[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!text::isValidUTF8(out)) return std::nullopt;
    return out;
}

/// The pieces of `text` between "/", empty pieces dropped.
std::vector<std::string_view> pathPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t slash = text.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
        if (end > start) pieces.push_back(text.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return pieces;
}

/// Sends the events of one parse to two handlers.
class BothHandlers final : public XMLEventHandler {
public:
    BothHandlers(XMLEventHandler& first, XMLEventHandler& second) : first_(first), second_(second) {}
    void start(std::string_view name, std::span<const XMLAttribute> attributes) override {
        first_.start(name, attributes);
        second_.start(name, attributes);
    }
    void end() override {
        first_.end();
        second_.end();
    }
    void characters(std::string_view text) override {
        first_.characters(text);
        second_.characters(text);
    }
    void restart() override {
        first_.restart();
        second_.restart();
    }

private:
    XMLEventHandler& first_;
    XMLEventHandler& second_;
};

/// Receives a parse and does nothing with it.
class NoHandler final : public XMLEventHandler {
public:
    void start(std::string_view, std::span<const XMLAttribute>) override {}
    void end() override {}
    void characters(std::string_view) override {}
    void restart() override {}
};

/// The content check of a package part, run on the events of its parse. A
/// refusal is kept until the parse has succeeded, since a malformed part is
/// refused as malformed whatever its content; the first refusal in document
/// order wins.
class PartCheck : public XMLEventHandler {
public:
    void characters(std::string_view) override {}
    void restart() override {
        depth_ = 0;
        failure_.reset();
    }
    void end() override { --depth_; }
    void start(std::string_view name, std::span<const XMLAttribute> attributes) override {
        if (!failure_) {
            try {
                check(depth_, name, attributes);
            } catch (const DocumentError& error) {
                failure_ = error;
            }
        }
        ++depth_;
    }
    /// Throws the recorded refusal, if any.
    void finish() const {
        if (failure_) throw *failure_;
    }

protected:
    /// Checks one starting element at `depth` (0 for the root); throws
    /// DocumentError to refuse.
    virtual void check(std::size_t depth, std::string_view name, std::span<const XMLAttribute> attributes) = 0;

private:
    std::size_t depth_ = 0;
    std::optional<DocumentError> failure_;
};

/// Every child of the root may name a content type; none may be active
/// content.
class ContentTypesCheck final : public PartCheck {
    void check(std::size_t depth, std::string_view, std::span<const XMLAttribute> attributes) override {
        if (depth != 1) return;
        const XMLAttribute* type = findAttribute(attributes, "ContentType");
        const std::string lower = text::lowercased(type ? type->value : std::string_view());
        if (containsAny(lower, kRefusedContentTypeMarkers)) throw DocumentError::unsafeContent("active content type");
    }
};

/// A relationships part: internal, unambiguous relationships whose targets
/// exist.
class RelationshipsCheck final : public PartCheck {
public:
    RelationshipsCheck(const std::string& partName, const BoundedZIP::Parts& parts)
        : partName_(partName), parts_(parts) {}

    void restart() override {
        PartCheck::restart();
        ids_.clear();
    }

private:
    void check(std::size_t depth, std::string_view name, std::span<const XMLAttribute> attributes) override {
        if (depth == 0) {
            if (localNameView(name) != "Relationships") throw DocumentError::invalidArchive("relationships root");
            return;
        }
        if (depth != 1) return;
        const XMLAttribute* id = findAttribute(attributes, "Id");
        const XMLAttribute* target = findAttribute(attributes, "Target");
        const XMLAttribute* mode = findAttribute(attributes, "TargetMode");
        if (localNameView(name) != "Relationship" || !id || !ids_.insert(std::string(id->value)).second || !target ||
            (mode && mode->value != "Internal")) {
            throw DocumentError::unsafeContent("external or ambiguous relationship");
        }
        if (!parts_.contains(resolve(target->value, partName_))) {
            throw DocumentError::invalidArchive("missing relationship target");
        }
    }

    const std::string& partName_;
    const BoundedZIP::Parts& parts_;
    std::set<std::string, std::less<>> ids_;
};

/// Parses one XML part for the package check, with the check its name asks
/// for and the caller's reader, if any, on the same parse.
void checkXMLPart(const std::string& name, ByteView content, std::string_view lower, const BoundedZIP::Parts& parts,
                  XMLEventHandler* reader) {
    std::optional<ContentTypesCheck> contentTypes;
    std::optional<RelationshipsCheck> relationships;
    PartCheck* check = nullptr;
    // The content-types part's name does not end in ".rels", so a part gets
    // at most one of the two checks.
    if (name == kContentTypesPart) check = &contentTypes.emplace();
    if (lower.ends_with(".rels")) check = &relationships.emplace(name, parts);

    if (check && reader) {
        BothHandlers both(*check, *reader);
        parse(content, both);
    } else if (check || reader) {
        parse(content, check ? static_cast<XMLEventHandler&>(*check) : *reader);
    } else {
        NoHandler nothing;
        parse(content, nothing);
    }
    if (check) check->finish();
}

} // namespace

std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t position = 0;
    while (position < value.size()) {
        // Malformed UTF-8 reads as U+FFFD, as everywhere in the system.
        const text::DecodedScalar decoded = text::decodeScalar(value, position);
        position += decoded.length;
        const char32_t c = decoded.scalar;
        const bool allowed = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
        if (!allowed) continue;
        switch (c) {
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        case U'"': out += "&quot;"; break;
        case U'\'': out += "&apos;"; break;
        default: text::appendUTF8(out, c); break;
        }
    }
    return out;
}

Bytes data(std::string_view xml) {
    Bytes out(kXMLDeclaration.size() + xml.size());
    std::copy(kXMLDeclaration.begin(), kXMLDeclaration.end(), out.begin());
    std::copy(xml.begin(), xml.end(), out.begin() + static_cast<std::ptrdiff_t>(kXMLDeclaration.size()));
    return out;
}

Bytes relationships(const std::vector<Relationship>& relationships) {
    std::string xml = "<Relationships xmlns=\"";
    xml += OOXMLNamespaces::kPackageRelationships;
    xml += "\">";
    for (const Relationship& relationship : relationships) {
        xml += "<Relationship Id=\"";
        xml += escaped(relationship.id);
        xml += "\" Type=\"";
        xml += OOXMLNamespaces::kOfficeDocumentRelationships;
        xml += "/";
        xml += relationship.type;
        xml += "\" Target=\"";
        xml += escaped(relationship.target);
        xml += "\"/>";
    }
    xml += "</Relationships>";
    return OOXML::data(xml);
}

std::string hash(ByteView bytes) { return crypto::hexEncode(crypto::sha256(bytes)); }

std::string resolve(std::string_view target, std::string_view relationshipPart) {
    const std::optional<std::string> decoded = percentDecoded(target);
    if (!decoded || decoded->find_first_of(":\\#?") != std::string::npos ||
        std::any_of(decoded->begin(), decoded->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        throw DocumentError::unsafeContent("relationship URI");
    }

    const std::vector<std::string_view> location = pathPieces(relationshipPart);
    if (location.size() < 2 || location[location.size() - 2] != "_rels") {
        throw DocumentError::invalidArchive("relationship location");
    }
    std::vector<std::string_view> base(location.begin(), location.end() - 2);
    if (decoded->starts_with('/')) base.clear();

    for (const std::string_view piece : pathPieces(*decoded)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (base.empty()) throw DocumentError::unsafeContent("relationship traversal");
            base.pop_back();
            continue;
        }
        base.push_back(piece);
    }
    std::string resolved;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (i > 0) resolved.push_back('/');
        resolved += base[i];
    }
    if (!BoundedZIP::safeName(resolved)) throw DocumentError::unsafeContent("relationship path");
    return resolved;
}

BoundedZIP::Parts package(ByteView archive, bool allowChartWorkbook, bool allowResearchChartWorkbooks) {
    return package(archive, allowChartWorkbook, allowResearchChartWorkbooks, nullptr);
}

BoundedZIP::Parts package(ByteView archive, bool allowChartWorkbook, bool allowResearchChartWorkbooks,
                          const PartReaders& readers) {
    BoundedZIP::Parts parts = BoundedZIP::read(archive);
    if (!parts.contains(kContentTypesPart) || !parts.contains(kPackageRelationshipsPart)) {
        throw DocumentError::invalidArchive("not an OOXML package");
    }
    for (const auto& [name, content] : parts) {
        checkCancellation();
        const bool researchChartWorkbook = allowResearchChartWorkbooks && isResearchChartWorkbookName(name);
        const bool admittedWorkbook = (allowChartWorkbook && name == kChartWorkbook) || researchChartWorkbook;
        const std::string lower = text::lowercased(name);
        if (containsAny(lower, kRefusedNameMarkers)) {
            throw DocumentError::unsafeContent("active data connection or unsupported workbook feature");
        }
        if (lower.find("embeddings/") != std::string::npos && !admittedWorkbook) {
            throw DocumentError::unsafeContent("embedded object");
        }
        if (lower.ends_with(".xml") || lower.ends_with(".rels")) {
            checkXMLPart(name, content, lower, parts, readers ? readers(name, content) : nullptr);
            continue;
        }
        if (!admittedWorkbook) throw DocumentError::unsupported("non-XML package part");
    }
    return parts;
}

} // namespace vesk::documents::OOXML
