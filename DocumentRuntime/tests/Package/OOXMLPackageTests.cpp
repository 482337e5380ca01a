#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using testing::bytesOf;
using testing::expectDocumentError;
using Case = DocumentError::Case;
using Parts = BoundedZIP::Parts;

std::string text(const crypto::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(OOXML, EscapesForContentAndAttributes) {
    EXPECT_EQ(OOXML::escaped("a & b < c > d \" e ' f"), "a &amp; b &lt; c &gt; d &quot; e &apos; f");
    EXPECT_EQ(OOXML::escaped("&amp;"), "&amp;amp;");
    EXPECT_EQ(OOXML::escaped("x\x01y\xEF\xBF\xBFz\xEF\xBF\xBEw"), "xyzw");  // U+0001, U+FFFF, U+FFFE
    EXPECT_EQ(OOXML::escaped("\t\n\r \xC3\xA5 \xF0\x9F\x98\x80"), "\t\n\r \xC3\xA5 \xF0\x9F\x98\x80");
    EXPECT_EQ(OOXML::escaped("a\xFF" "b"), "a\xEF\xBF\xBD" "b");  // malformed UTF-8 reads as U+FFFD
}

TEST(OOXML, WritesPartsAndRelationships) {
    EXPECT_EQ(text(OOXML::data("<a/>")), R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><a/>)");
    EXPECT_EQ(text(OOXML::relationships({})),
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>)");
    EXPECT_EQ(text(OOXML::relationships({{"rId1", "officeDocument", "xl/workbook.xml"}, {"r\"2", "styles", "a&b.xml"}})),
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
              R"(<Relationship Id="r&quot;2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="a&amp;b.xml"/>)"
              R"(</Relationships>)");
}

TEST(OOXML, HashesAsLowerCaseHex) {
    EXPECT_EQ(OOXML::hash(bytesOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(OOXML, ResolvesRelationshipTargets) {
    struct Resolution {
        const char* target;
        const char* part;
        const char* expected;
    };
    const Resolution cases[] = {
        {"../media/a.png", "word/_rels/document.xml.rels", "media/a.png"},
        {"worksheets/sheet1.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"},
        {"/xl/workbook.xml", "_rels/.rels", "xl/workbook.xml"},
        {"xl/workbook.xml", "_rels/.rels", "xl/workbook.xml"},
        {"./a/./b.xml", "x/_rels/y.rels", "x/a/b.xml"},
        {"my%20sheet.xml", "xl/_rels/workbook.xml.rels", "xl/my sheet.xml"},
        {"%C3%A5.xml", "_rels/.rels", "\xC3\xA5.xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OOXML::resolve(c.target, c.part), c.expected) << c.target << " from " << c.part;
    }

    struct Refusal {
        const char* target;
        const char* part;
        const char* detail;
        Case errorCase;
    };
    const Refusal refusals[] = {
        {"../../x.xml", "xl/_rels/workbook.xml.rels", "relationship traversal", Case::unsafeContent},
        {"../x.xml", "_rels/.rels", "relationship traversal", Case::unsafeContent},
        {"https://example.com/a", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"file%3A///etc/passwd", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"a.xml#frag", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"a.xml?q", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"a\\b.xml", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"a%0Ab.xml", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"a%2", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"a%zz", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"%FF.xml", "_rels/.rels", "relationship URI", Case::unsafeContent},
        {"a.xml", "workbook.xml.rels", "relationship location", Case::invalidArchive},
        {"a.xml", "xl/rels/workbook.xml.rels", "relationship location", Case::invalidArchive},
        {"a%25b.xml", "_rels/.rels", "relationship path", Case::unsafeContent},
        {"..", "xl/_rels/workbook.xml.rels", "relationship path", Case::unsafeContent},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.target);
        expectDocumentError([&] { OOXML::resolve(r.target, r.part); }, r.errorCase, r.detail);
    }
}

const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";

std::string rels(const std::string& inner) {
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner +
           "</Relationships>";
}

std::string rel(const std::string& id, const std::string& target, const std::string& extra = "") {
    return R"(<Relationship Id=")" + id + R"(" Type="t" Target=")" + target + "\"" + extra + "/>";
}

/// A minimal workbook-like package, to which each case adds or changes parts.
Parts basePackage() {
    return {
        {"[Content_Types].xml", bytesOf(kContentTypes)},
        {"_rels/.rels", bytesOf(rels(rel("rId1", "xl/workbook.xml")))},
        {"xl/workbook.xml", bytesOf("<workbook/>")},
        {"xl/_rels/workbook.xml.rels", bytesOf(rels(rel("rId1", "worksheets/sheet1.xml")))},
        {"xl/worksheets/sheet1.xml", bytesOf("<worksheet/>")},
    };
}

TEST(OOXMLPackage, AcceptsAWellFormedPackageUnchanged) {
    const Parts parts = basePackage();
    EXPECT_EQ(OOXML::package(BoundedZIP::write(parts)), parts);

    // The same identifier in two different relationships parts is fine.
    Parts twoParts = basePackage();
    twoParts["xl/_rels/workbook.xml.rels"] = bytesOf(rels(rel("rId1", "worksheets/sheet1.xml") +
                                                          rel("rId2", "../xl/workbook.xml", " TargetMode=\"Internal\"")));
    EXPECT_NO_THROW(OOXML::package(BoundedZIP::write(twoParts)));
}

TEST(OOXMLPackage, RefusesUnsafeOrUnsupportedPackages) {
    struct Refusal {
        const char* description;
        std::function<void(Parts&)> change;
        Case errorCase;
        const char* detail;
    };
    const Refusal cases[] = {
        {"no content types", [](Parts& p) { p.erase("[Content_Types].xml"); }, Case::invalidArchive,
         "not an OOXML package"},
        {"no package relationships", [](Parts& p) { p.erase("_rels/.rels"); }, Case::invalidArchive,
         "not an OOXML package"},
        {"macro project", [](Parts& p) { p["xl/vbaProject.bin"] = bytesOf("MZ"); }, Case::unsafeContent,
         "active data connection or unsupported workbook feature"},
        {"macro project named in upper case", [](Parts& p) { p["xl/VBAPROJECT.BIN"] = bytesOf("MZ"); },
         Case::unsafeContent, "active data connection or unsupported workbook feature"},
        {"external link written with a Kelvin sign",
         [](Parts& p) { p["xl/externalLin\xE2\x84\xAAs/externalLink1.xml"] = bytesOf("<externalLink/>"); },
         Case::unsafeContent, "active data connection or unsupported workbook feature"},
        {"data connections", [](Parts& p) { p["xl/connections.xml"] = bytesOf("<connections/>"); },
         Case::unsafeContent, "active data connection or unsupported workbook feature"},
        {"pivot cache", [](Parts& p) { p["xl/pivotCache/pivotCacheDefinition1.xml"] = bytesOf("<p/>"); },
         Case::unsafeContent, "active data connection or unsupported workbook feature"},
        {"custom UI", [](Parts& p) { p["customUI/customUI.xml"] = bytesOf("<customUI/>"); }, Case::unsafeContent,
         "active data connection or unsupported workbook feature"},
        {"embedded object", [](Parts& p) { p["xl/embeddings/oleObject1.bin"] = bytesOf("x"); },
         Case::unsafeContent, "embedded object"},
        {"chart workbook without permission", [](Parts& p) { p["ppt/embeddings/chart-data.xlsx"] = bytesOf("PK"); },
         Case::unsafeContent, "embedded object"},
        {"macro content type",
         [](Parts& p) {
             p["[Content_Types].xml"] = bytesOf(
                 R"(<Types><Override PartName="/xl/workbook.xml" ContentType="application/vnd.ms-excel.sheet.MacroEnabled.main+xml"/></Types>)");
         },
         Case::unsafeContent, "active content type"},
        {"OLE content type",
         [](Parts& p) {
             p["[Content_Types].xml"] =
                 bytesOf(R"(<Types><Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/></Types>)");
         },
         Case::unsafeContent, "active content type"},
        {"image part", [](Parts& p) { p["xl/media/image1.png"] = bytesOf("\x89PNG"); }, Case::unsupported,
         "non-XML package part"},
        {"relationships part with another root", [](Parts& p) { p["_rels/.rels"] = bytesOf("<Types/>"); },
         Case::invalidArchive, "relationships root"},
        {"external hyperlink",
         [](Parts& p) {
             p["xl/_rels/workbook.xml.rels"] =
                 bytesOf(rels(rel("rId1", "worksheets/sheet1.xml") +
                              rel("rId2", "worksheets/sheet1.xml", " TargetMode=\"External\"")));
         },
         Case::unsafeContent, "external or ambiguous relationship"},
        {"repeated identifier",
         [](Parts& p) {
             p["xl/_rels/workbook.xml.rels"] =
                 bytesOf(rels(rel("rId1", "worksheets/sheet1.xml") + rel("rId1", "workbook.xml")));
         },
         Case::unsafeContent, "external or ambiguous relationship"},
        {"relationship without an identifier",
         [](Parts& p) { p["_rels/.rels"] = bytesOf(rels(R"(<Relationship Type="t" Target="xl/workbook.xml"/>)")); },
         Case::unsafeContent, "external or ambiguous relationship"},
        {"relationship without a target",
         [](Parts& p) { p["_rels/.rels"] = bytesOf(rels(R"(<Relationship Id="rId1" Type="t"/>)")); },
         Case::unsafeContent, "external or ambiguous relationship"},
        {"foreign child element",
         [](Parts& p) { p["_rels/.rels"] = bytesOf(rels(rel("rId1", "xl/workbook.xml") + "<Other/>")); },
         Case::unsafeContent, "external or ambiguous relationship"},
        {"relationship to a missing part",
         [](Parts& p) { p["_rels/.rels"] = bytesOf(rels(rel("rId1", "xl/missing.xml"))); }, Case::invalidArchive,
         "missing relationship target"},
        {"relationship that climbs out",
         [](Parts& p) { p["_rels/.rels"] = bytesOf(rels(rel("rId1", "../../etc/passwd"))); }, Case::unsafeContent,
         "relationship traversal"},
        {"relationships part outside a _rels folder",
         [](Parts& p) { p["xl/workbook.xml.rels"] = bytesOf(rels(rel("rId1", "workbook.xml"))); },
         Case::invalidArchive, "relationship location"},
        {"malformed XML part", [](Parts& p) { p["xl/worksheets/sheet1.xml"] = bytesOf("<worksheet>"); },
         Case::invalidArchive, "malformed XML"},
        {"entity declaration in a part",
         [](Parts& p) { p["xl/worksheets/sheet1.xml"] = bytesOf("<!DOCTYPE w [<!ENTITY a \"b\">]><worksheet/>"); },
         Case::unsafeContent, "XML DTD or entity declaration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Parts parts = basePackage();
        c.change(parts);
        const auto archive = BoundedZIP::write(parts);
        expectDocumentError([&] { OOXML::package(archive); }, c.errorCase, c.detail);
    }

    // Archive failures pass through unchanged.
    expectDocumentError([] { OOXML::package(crypto::Bytes(10, 0)); }, Case::resourceLimit, "archive size");
}

TEST(OOXMLPackage, AdmitsChartWorkbooksOnlyWithPermission) {
    struct Admission {
        const char* name;
        bool allowChart;
        bool allowResearch;
        bool admitted;
    };
    const Admission cases[] = {
        {"ppt/embeddings/chart-data.xlsx", true, false, true},
        {"ppt/embeddings/chart-data.xlsx", false, true, false},
        {"ppt/embeddings/chart-data3.xlsx", false, true, true},
        {"ppt/embeddings/chart-data1.xlsx", true, false, false},
        {"ppt/embeddings/chart-data5.xlsx", true, true, false},
        {"ppt/embeddings/chart-data0.xlsx", true, true, false},
        {"ppt/embeddings/Chart-Data.xlsx", true, true, false},
        {"ppt/embeddings/chart-data3.XLSX", true, true, false},
        {"xl/embeddings/chart-data.xlsx", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = basePackage();
        parts[c.name] = bytesOf("PK workbook bytes, not opened here");
        const auto archive = BoundedZIP::write(parts);
        if (c.admitted) {
            EXPECT_EQ(OOXML::package(archive, c.allowChart, c.allowResearch).at(c.name), parts.at(c.name));
        } else {
            expectDocumentError([&] { OOXML::package(archive, c.allowChart, c.allowResearch); },
                                Case::unsafeContent, "embedded object");
        }
    }
}

} // namespace
} // namespace vesk::documents
