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

void checkContentTypes(const XMLNode& root) {
    for (const XMLNode& child : root.children) {
        const std::string type = text::lowercased(child.attribute("ContentType").value_or(""));
        if (containsAny(type, kRefusedContentTypeMarkers)) throw DocumentError::unsafeContent("active content type");
    }
}

void checkRelationships(const XMLNode& root, const std::string& partName, const BoundedZIP::Parts& parts) {
    if (root.name != "Relationships") throw DocumentError::invalidArchive("relationships root");
    std::set<std::string, std::less<>> ids;
    for (const XMLNode& child : root.children) {
        const auto id = child.attribute("Id");
        const auto target = child.attribute("Target");
        const auto mode = child.attribute("TargetMode");
        if (child.name != "Relationship" || !id || !ids.insert(std::string(*id)).second || !target ||
            (mode && *mode != "Internal")) {
            throw DocumentError::unsafeContent("external or ambiguous relationship");
        }
        if (!parts.contains(resolve(*target, partName))) {
            throw DocumentError::invalidArchive("missing relationship target");
        }
    }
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
            const XMLNode root = xml(ByteView(content));
            if (name == kContentTypesPart) checkContentTypes(root);
            if (lower.ends_with(".rels")) checkRelationships(root, name, parts);
            continue;
        }
        if (!admittedWorkbook) throw DocumentError::unsupported("non-XML package part");
    }
    return parts;
}

} // namespace vesk::documents::OOXML
