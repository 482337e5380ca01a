#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using testing::expectDocumentError;
using Case = DocumentError::Case;

std::string nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<e>";
    for (int i = 0; i < depth; ++i) xml += "</e>";
    return xml;
}

/// One element with `declarations` namespace declarations and `plain`
/// ordinary attributes.
std::string withAttributes(int declarations, int plain) {
    std::string xml = "<e";
    for (int i = 0; i < declarations; ++i) {
        xml += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    }
    for (int i = 0; i < plain; ++i) xml += " a" + std::to_string(i) + "=\"v\"";
    return xml + "/>";
}

std::string flat(int elements) {
    std::string xml = "<r>";
    for (int i = 1; i < elements; ++i) xml += "<c/>";
    return xml + "</r>";
}

TEST(BoundedXML, BuildsTheTreeWithNamesAsWritten) {
    const XMLNode root = OOXML::xml(std::string_view(
        R"(<?xml version="1.0"?><w:document xmlns:w="urn:w" xmlns="urn:d" r:id="rId1" v="a &amp; &lt;b&gt; &#x41;">)"
        R"(<w:body><w:t>x</w:t><a:t>y</a:t><t>z</t><T>no</T></w:body></w:document>)"));
    EXPECT_EQ(root.qualifiedName, "w:document");
    EXPECT_EQ(root.name, "document");
    EXPECT_EQ(root.attributes.at("xmlns:w"), "urn:w");
    EXPECT_EQ(root.attributes.at("xmlns"), "urn:d");
    EXPECT_EQ(root.attributes.at("r:id"), "rId1");
    EXPECT_EQ(root.attributes.at("v"), "a & <b> A");

    const XMLNode* body = root.child("body");
    ASSERT_NE(body, nullptr);
    const auto ts = body->all("t");
    ASSERT_EQ(ts.size(), 3u);
    EXPECT_EQ(ts[0]->qualifiedName, "w:t");
    EXPECT_EQ(ts[1]->qualifiedName, "a:t");
    EXPECT_EQ(ts[2]->qualifiedName, "t");
    EXPECT_EQ(body->child("t")->text, "x");
    EXPECT_EQ(body->child("T")->text, "no");
    EXPECT_EQ(body->child("missing"), nullptr);
    EXPECT_TRUE(body->all("missing").empty());
}

TEST(BoundedXML, TextIsDirectContentAndContentIsTheWholeSubtree) {
    const XMLNode a = OOXML::xml(std::string_view("<a>x<b>y</b>z<![CDATA[<c>&amp;]]> </a>"));
    EXPECT_EQ(a.text, "xz<c>&amp; ");
    EXPECT_EQ(a.content(), "xz<c>&amp; y");
    EXPECT_EQ(a.child("b")->text, "y");
}

TEST(BoundedXML, ReadsUTF8WhateverTheDeclarationSays) {
    const XMLNode root =
        OOXML::xml(std::string_view("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA6</a>"));
    EXPECT_EQ(root.text, "\xC3\xA6");
}

TEST(BoundedXML, AcceptsEveryLimitExactly) {
    EXPECT_NO_THROW(OOXML::xml(nested(64)));
    EXPECT_NO_THROW(OOXML::xml(withAttributes(0, 64)));
    EXPECT_NO_THROW(OOXML::xml(withAttributes(32, 32)));
    EXPECT_NO_THROW(OOXML::xml(flat(200'000)));

    const std::string largest = "<a>" + std::string(16'777'216 - 7, 'x') + "</a>";
    ASSERT_EQ(largest.size(), 16'777'216u);
    EXPECT_EQ(OOXML::xml(largest).text.size(), 16'777'216u - 7);
}

TEST(BoundedXML, RefusesHostileXMLWithTheExactError) {
    struct HostileXML {
        const char* description;
        std::string xml;
        Case errorCase;
        const char* detail;
    };
    const HostileXML cases[] = {
        {"document type declaration", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", Case::unsafeContent,
         "XML DTD or entity declaration"},
        {"lower-case document type", "<!doctype a><a/>", Case::unsafeContent, "XML DTD or entity declaration"},
        {"mixed-case entity declaration", "<a><!EnTiTy x \"y\"></a>", Case::unsafeContent,
         "XML DTD or entity declaration"},
        {"entity declaration with a dotless i", "<a><!ent\xC4\xB1ty x></a>", Case::unsafeContent,
         "XML DTD or entity declaration"},
        {"declaration inside a comment", "<a><!-- <!DOCTYPE --></a>", Case::unsafeContent,
         "XML DTD or entity declaration"},
        {"declaration inside CDATA", "<a><![CDATA[<!ENTITY]]></a>", Case::unsafeContent,
         "XML DTD or entity declaration"},
        {"external entity through a system identifier", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
         Case::unsafeContent, "XML DTD or entity declaration"},
        {"65 levels of nesting", nested(65), Case::resourceLimit, "XML structure"},
        {"65 attributes", withAttributes(0, 65), Case::resourceLimit, "XML structure"},
        {"65 attributes, namespace declarations included", withAttributes(33, 32), Case::resourceLimit, "XML structure"},
        {"200,001 elements", flat(200'001), Case::resourceLimit, "XML structure"},
        // The parser itself refuses content after the root before a second
        // root element is ever reported.
        {"two roots", "<a/><b/>", Case::invalidArchive, "malformed XML"},
        {"empty part", "", Case::invalidArchive, "malformed XML"},
        {"text only", "just text", Case::invalidArchive, "malformed XML"},
        {"unclosed element", "<a><b></a>", Case::invalidArchive, "malformed XML"},
        {"undeclared entity reference", "<a>&nbsp;</a>", Case::invalidArchive, "malformed XML"},
        {"invalid UTF-8", "<a>\xC3\x28</a>", Case::unsupported, "XML encoding or size"},
        {"overlong UTF-8", "<a>\xC0\xBC</a>", Case::unsupported, "XML encoding or size"},
        {"UTF-16 text", std::string("\xFF\xFE<\0a\0/\0>\0", 10), Case::unsupported, "XML encoding or size"},
        {"one byte over 16 MiB", "<a>" + std::string(16'777'216 - 6, 'x') + "</a>", Case::unsupported,
         "XML encoding or size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        expectDocumentError([&] { OOXML::xml(c.xml); }, c.errorCase, c.detail);
    }
}

TEST(BoundedXML, FirstRefusalWins) {
    // The depth limit stops the parse before the second root is seen.
    expectDocumentError([] { OOXML::xml(nested(65) + "<b/>"); }, Case::resourceLimit, "XML structure");
}

} // namespace
} // namespace vesk::documents
