#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Profile/GeneratedDocumentProfile.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using testing::bytesOf;
using testing::expectDocumentError;
using Case = DocumentError::Case;
using Parts = BoundedZIP::Parts;

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string document(const std::string& body, const std::string& declarations = "") {
    return std::string(R"(<w:document xmlns:w=")") + kW + R"(" xmlns:r=")" + kR + "\"" + declarations + "><w:body>" +
           body + "</w:body></w:document>";
}

Parts wordPackage(const std::string& documentXML) {
    return {
        {"[Content_Types].xml",
         bytesOf(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                 R"(<Default Extension="xml" ContentType="application/xml"/></Types>)")},
        {"_rels/.rels", OOXML::relationships({{"rId1", "officeDocument", "word/document.xml"}})},
        {"word/document.xml", OOXML::data(documentXML)},
    };
}

TEST(GeneratedDocumentProfile, HoldsTheWritersVocabulary) {
    EXPECT_EQ(GeneratedDocumentProfile::allowedElements().size(), 214u);
    EXPECT_EQ(GeneratedDocumentProfile::namespaces().size(), 5u);
    EXPECT_EQ(GeneratedDocumentProfile::kIdentifier, "tavren-ooxml-profile-1");
}

TEST(GeneratedDocumentProfile, AcceptsTheEnginesOwnParts) {
    Parts parts = wordPackage(document("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"));
    parts["xl/worksheets/sheet1.xml"] = OOXML::data(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" +
        std::string(kR) + R"("><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)");
    // A non-XML part is left to whoever embeds it.
    parts["ppt/embeddings/chart-data.xlsx"] = bytesOf("not XML at all <<<");
    EXPECT_NO_THROW(GeneratedDocumentProfile::validate(parts));
}

TEST(GeneratedDocumentProfile, RefusesAnythingOutsideTheVocabulary) {
    struct Refusal {
        const char* description;
        std::string part;
        const char* detail;
    };
    const std::string spreadsheet = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const Refusal cases[] = {
        {"hyperlink", document("<w:hyperlink/>"), "unexpected executable or unsupported document element"},
        {"drawing", document("<w:p><w:drawing/></w:p>"), "unexpected executable or unsupported document element"},
        {"field", document("<w:fldSimple/>"), "unexpected executable or unsupported document element"},
        {"markup compatibility", document("<mc:AlternateContent/>"),
         "unexpected executable or unsupported document element"},
        {"allowed namespace under another prefix",
         R"(<x:worksheet xmlns:x=")" + spreadsheet + R"("/>)", "unexpected executable or unsupported document element"},
        {"prefix-less element not in the list", R"(<worksheet xmlns=")" + spreadsheet + R"("><sheetView/></worksheet>)",
         "unexpected executable or unsupported document element"},
        {"cols", R"(<worksheet><cols/></worksheet>)", "unexpected executable or unsupported document element"},
        {"case matters", document("<w:T/>"), "unexpected executable or unsupported document element"},
        {"markup-compatibility declaration", document("", R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"),
         "unexpected document namespace"},
        {"x14ac declaration deep inside", document(R"(<w:p xmlns:x14ac="urn:x"/>)"), "unexpected document namespace"},
        {"r bound to the package relationships namespace",
         R"(<w:document xmlns:w=")" + std::string(kW) +
             R"(" xmlns:r="http://schemas.openxmlformats.org/package/2006/relationships"/>)",
         "unexpected document namespace"},
        {"text inside text",
         document("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a<w:t>b</w:t></w:t></w:r></w:p></w:tc></w:tr></w:tbl>"),
         "unexpected document element nesting"},
        {"a run inside text", document("<w:p><w:r><w:t><w:r/></w:t></w:r></w:p>"),
         "unexpected document element nesting"},
        {"a table inside a table cell",
         document("<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc/></w:tr></w:tbl></w:tc></w:tr></w:tbl>"),
         "unexpected document element nesting"},
        {"a cell value holding an element",
         R"(<worksheet xmlns=")" + spreadsheet + R"("><sheetData><row><c><v><v>1</v></v></c></row></sheetData></worksheet>)",
         "unexpected document element nesting"},
        {"WordprocessingML as the default namespace", R"(<worksheet xmlns=")" + std::string(kW) + R"("/>)",
         "unexpected default namespace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const Parts parts = wordPackage(c.part);
        expectDocumentError([&] { GeneratedDocumentProfile::validate(parts); }, Case::validationFailed, c.detail);
    }
}

TEST(GeneratedDocumentProfile, ParseFailuresPassThrough) {
    expectDocumentError([] { GeneratedDocumentProfile::validate(wordPackage("<w:document>")); },
                        Case::invalidArchive, "malformed XML");
    expectDocumentError(
        [] { GeneratedDocumentProfile::validate({{"a.rels", bytesOf("<!DOCTYPE x><Relationships/>")}}); },
        Case::unsafeContent, "XML DTD or entity declaration");
}

} // namespace
} // namespace vesk::documents
