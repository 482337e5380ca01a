// The research Word document: a bold title, one paragraph per report line,
// the cited URLs, the trusted source records, then the dataset tables and
// native charts. The package is read back and every part, paragraph and
// table text and chart proved before the bytes are returned.

#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Research/ResearchPackage.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Research/ResearchWordData.h"

#include <algorithm>

namespace vesk::documents::ResearchWordDocument {

namespace {

/// A record's line: the metadata layout with the kind's display label.
std::string recordLine(const ResearchSourceScope::Record& record) {
    std::string provenance = "No URL";
    if (record.provenanceURL) {
        provenance = record.kind == ResearchSourceScope::Record::Kind::localSnapshot
                         ? "Provenance only: " + *record.provenanceURL
                         : *record.provenanceURL;
    }
    return researchtext::joined({record.id, std::string(record.kindLabel()), record.label, record.observedUTC(),
                                 record.coverage, provenance},
                                " | ");
}

std::vector<std::string> lineList(std::string_view title, const ResearchWordReport& content,
                                  const std::optional<ResearchSourceScope>& scope) {
    std::vector<std::string> lines{std::string(title)};
    // Every line-break scalar separates on its own: CR LF leaves an empty line.
    std::size_t start = 0;
    std::size_t offset = 0;
    const std::string& body = content.text;
    while (offset < body.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(body, offset);
        const char32_t c = decoded.scalar;
        if (c == U'\n' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            lines.push_back(body.substr(start, offset - start));
            start = offset + decoded.length;
        }
        offset += decoded.length;
    }
    lines.push_back(body.substr(start));
    if (!content.sources.empty()) {
        lines.emplace_back("Sources");
        lines.insert(lines.end(), content.sources.begin(), content.sources.end());
    }
    if (scope) {
        const auto records =
            scope->selectedRecords(content.sourceIDs.value_or(std::vector<std::string>{}), content.sources);
        if (!records.empty()) {
            lines.emplace_back("Source coverage");
            for (const auto& record : records) lines.push_back(recordLine(record));
        }
    }
    return lines;
}

std::string paragraph(const std::string& line, bool title) {
    const std::string properties = title ? "<w:b/><w:sz w:val=\"32\"/>" : "<w:sz w:val=\"22\"/>";
    return "<w:p><w:pPr><w:spacing w:after=\"140\"/></w:pPr><w:r><w:rPr>" + properties +
           "</w:rPr><w:t xml:space=\"preserve\">" + OOXML::escaped(line) + "</w:t></w:r></w:p>";
}

std::string documentXML(const std::vector<std::string>& lines, const ResearchWordDataAuthor::Supplement& supplement) {
    std::string xml = "<w:document xmlns:w=\"" + std::string(OOXMLNamespaces::kWordprocessingML) + "\"";
    if (!supplement.packageParts.empty()) {
        xml += " xmlns:r=\"" + std::string(OOXMLNamespaces::kOfficeDocumentRelationships) +
               "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" xmlns:a=\"" +
               std::string(OOXMLNamespaces::kDrawingML) + "\" xmlns:c=\"" +
               std::string(OOXMLNamespaces::kDrawingMLChart) + "\"";
    }
    xml += "><w:body>";
    for (std::size_t i = 0; i < lines.size(); ++i) xml += paragraph(lines[i], i == 0);
    xml += supplement.bodyXML;
    return xml + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                 "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>";
}

std::string contentTypesXML(const ResearchWordDataAuthor::Supplement& supplement) {
    return "<Types xmlns=\"" + std::string(OOXMLNamespaces::kContentTypes) +
           "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>" +
           supplement.contentTypes + "</Types>";
}

/// The texts of every element named "t", depth first in document order.
std::vector<std::string> texts(const XMLNode& root) {
    std::vector<std::string> out;
    for (const XMLNode* t : researchpackage::descendants(root, "t")) out.push_back(t->content());
    return out;
}

void verifyStructure(const BoundedZIP::Parts& written, const BoundedZIP::Parts& read,
                     const std::vector<std::string>& expected) {
    const auto fail = [] {
        throw DocumentError::validationFailed("Word report text and sources did not survive structural readback.");
    };
    if (researchpackage::names(read) != researchpackage::names(written) || !read.contains("word/document.xml")) fail();
    if (texts(OOXML::xml(read.at("word/document.xml"))) != expected) fail();
    for (const auto& [name, bytes] : read) {
        if (written.at(name) != bytes) fail();
    }
}

} // namespace

crypto::Bytes make(std::string_view title, const ResearchWordReport& content,
                   const std::vector<std::string>& allowedSources, const std::optional<ResearchSourceScope>& sourceScope,
                   const std::vector<ResearchPresentation::Dataset>& datasets, bool requiresChart) {
    std::size_t offset = 0;
    bool control = false;
    while (offset < title.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(title, offset);
        control = control || decoded.scalar < 0x20;
        offset += decoded.length;
    }
    if (title.empty() || text::characterCount(title) > 120 || control) {
        throw DocumentError::resourceLimit("Word report title");
    }
    content.validate(allowedSources, sourceScope, datasets, requiresChart);
    const std::vector<std::string> lines = lineList(title, content, sourceScope);
    const bool zeroBaseline = sourceScope.has_value();
    const ResearchWordDataAuthor::Supplement supplement = ResearchWordDataAuthor::make(content, datasets, zeroBaseline);

    BoundedZIP::Parts parts = supplement.packageParts;
    parts["[Content_Types].xml"] = OOXML::data(contentTypesXML(supplement));
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "word/document.xml"}});
    parts["word/document.xml"] = OOXML::data(documentXML(lines, supplement));
    crypto::Bytes bytes = BoundedZIP::write(parts);

    const BoundedZIP::Parts read = BoundedZIP::read(bytes);
    std::vector<std::string> expected = lines;
    expected.insert(expected.end(), supplement.tableTexts.begin(), supplement.tableTexts.end());
    verifyStructure(parts, read, expected);
    ResearchWordDataAuthor::verify(read, content, datasets, zeroBaseline);
    return bytes;
}

} // namespace vesk::documents::ResearchWordDocument
