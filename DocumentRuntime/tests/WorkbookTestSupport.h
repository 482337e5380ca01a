#pragma once

// A minimal workbook built in the test, for the cases a spreadsheet program
// never writes (formulas without saved values, broken identities, limits).

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vesk::documents::testing {

inline crypto::Bytes partBytes(const std::string& text) { return crypto::Bytes(text.begin(), text.end()); }

struct TestWorkbook {
    std::string workbookExtra;  // inside <workbook>, before <sheets>
    std::string sheets = R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)";
    std::string sheetData;      // rows of sheet1
    std::string sheetExtra;     // after </sheetData>
    std::string sheetBefore;    // before <sheetData>
    std::string styles;         // whole styles part, or empty for none
    std::string sharedStrings;  // the <si> items, or empty for no part
    BoundedZIP::Parts extraParts;

    crypto::Bytes bytes() const {
        BoundedZIP::Parts parts = extraParts;
        std::string types = R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)";
        parts["[Content_Types].xml"] = partBytes(types);
        parts["_rels/.rels"] = partBytes(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
        parts["xl/workbook.xml"] = partBytes(
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
            workbookExtra + "<sheets>" + sheets + "</sheets></workbook>");
        std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (const auto& [name, content] : parts) {
            const std::string prefix = "xl/worksheets/sheet";
            if (name.rfind(prefix, 0) == 0) {
                const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
                rels += R"(<Relationship Id="rId)" + number +
                        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
                        number + R"(.xml"/>)";
            }
        }
        if (!parts.contains("xl/worksheets/sheet1.xml")) {
            rels += R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)";
            parts["xl/worksheets/sheet1.xml"] = partBytes(
                R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + sheetBefore +
                "<sheetData>" + sheetData + "</sheetData>" + sheetExtra + "</worksheet>");
        }
        parts["xl/_rels/workbook.xml.rels"] = partBytes(rels + "</Relationships>");
        if (!styles.empty()) parts["xl/styles.xml"] = partBytes(styles);
        if (!sharedStrings.empty()) {
            parts["xl/sharedStrings.xml"] = partBytes(
                R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + sharedStrings + "</sst>");
        }
        return BoundedZIP::write(parts);
    }
};

/// A styles part whose cell formats carry the given numFmtId attributes
/// (an empty entry writes an xf without one) and custom formats.
inline std::string stylesPart(const std::vector<std::string>& ids, const std::string& numFmts = {}) {
    std::string xml = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    if (!numFmts.empty()) xml += "<numFmts>" + numFmts + "</numFmts>";
    xml += "<cellXfs>";
    for (const auto& id : ids) xml += id.empty() ? std::string("<xf/>") : "<xf numFmtId=\"" + id + "\"/>";
    return xml + "</cellXfs></styleSheet>";
}

inline crypto::Bytes fixture(const std::string& name) {
    // The folder comes from the build, not from __FILE__, which a compiler
    // cache may have rewritten to a path relative to some other build folder.
    const auto path = std::filesystem::path(VESK_DOCUMENT_FIXTURES_DIR) / name;
    std::ifstream in(path, std::ios::binary);
    return crypto::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vesk::documents::testing
