// The plain tokenizer in front of Expat must give exactly Expat's answer:
// the same events for every document it reads, the same refusal for every
// document it refuses, and every other document handed over.

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/XML/BoundedXMLParser.h"
#include "DocumentRuntime/tests/XML/XMLEventRecorder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vesk::documents {
namespace {

using testing::parseOutcome;
using testing::XMLEventRecorder;

std::string expat(std::string_view text) {
    return parseOutcome([](std::string_view t, XMLEventHandler& h) { OOXML::parseWithExpat(t, h); }, text);
}

std::string combined(std::string_view text) {
    return parseOutcome([](std::string_view t, XMLEventHandler& h) { OOXML::parse(t, h); }, text);
}

/// Whether the plain tokenizer decided the document itself.
bool readPlain(std::string_view text) {
    XMLEventRecorder recorder;
    try {
        return OOXML::parsePlain(text, recorder);
    } catch (const DocumentError&) {
        return true;
    }
}

struct Case {
    std::string xml;
    /// Whether the plain tokenizer decides it rather than Expat.
    bool plain;
};

TEST(PlainXMLTokenizer, GivesExpatsAnswerOnEveryCase) {
    const std::vector<Case> cases = {
        // What office applications write: read by the plain tokenizer.
        {R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         "\n<x:worksheet xmlns:x=\"urn:x\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t='s'><x:v>0</x:v></x:c>"
         "</x:row></x:sheetData></x:worksheet>",
         true},
        {"<a b=\"1 &amp; &lt;2&gt; &quot;q&quot; &apos;\" c='\"' d=\"'\">t &#65;&#x42;&#x1F600; \xC3\xA6 > ] ]] "
         "\xEF\xBF\xBD</a>",
         true},
        {"<a>\t\n x\n</a>\n", true},
        {"<?xml version='1.0'?><a/>", true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", true},
        {"<a  b = \"1\"\n\tc=\"2\" ></a >", true},
        {"<a><b/><b></b><c:d e:f=\"g\"/></a>", true},
        {"<a>&#0065;&#x000041;</a>", true},
        {"<_a.b-c:d/>", true},
        // Well-formed documents the plain tokenizer leaves to Expat.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>x</a>", false},
        {"<a><!-- note --><![CDATA[<b>&amp;]]></a>", false},
        {"<?xml version=\"1.0\"?><?pi data?><a/>", false},
        {"<a>x\r\ny\rz</a>", false},
        {"<a b=\"x\ty\nz\r\"/>", false},
        {"<a b=\"x&#10;y\"/>", false},
        {"<\xC3\xA6/>", false},
        {"\xEF\xBB\xBF<a/>", false},
        {"<a/><!-- after -->", false},
        {"<a>&#x10FFFF;</a>", false},
        {"<a>&#00000065;</a>", false},
        // Malformed: Expat's refusal, whoever meets it first.
        {"", false},
        {"   ", false},
        {"<a>", false},
        {"<a></b>", false},
        {"<a></a><b/>", false},
        {"<a/>junk", false},
        {"junk<a/>", false},
        {"<a b=\"1\" b=\"2\"/>", false},
        {"<a b=\"1\"c=\"2\"/>", false},
        {"<a b=1/>", false},
        {"<a b=\"<\"/>", false},
        {"<a>&unknown;</a>", false},
        {"<a>&amp</a>", false},
        {"<a>&#0;</a>", false},
        {"<a>&#xD800;</a>", false},
        {"<a>&#xFFFE;</a>", false},
        {"<a>&#X41;</a>", false},
        {"<a>&#;</a>", false},
        {"<a>\x01</a>", false},
        {"<a>\xEF\xBF\xBE</a>", false},
        {"<a>\xEF\xBF\xBF</a>", false},
        {"<a>x]]>y</a>", false},
        {"<1a/>", false},
        {"<a/ >", false},
        {"< a/>", false},
        {"<a></ a>", false},
        {"<?xml version=\"1.1\"?><a/>", false},
        {"<?xml encoding=\"UTF-8\"?><a/>", false},
        {" <?xml version=\"1.0\"?><a/>", false},
        {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", false},
        {"<?xml version=\"1.0\"?>", false},
        {"<a>x", false},
        {"<a", false},
        {"<a b=\"1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(combined(c.xml), expat(c.xml));
        if (c.plain) {
            EXPECT_TRUE(readPlain(c.xml));
        }
    }
}

std::string nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<e>";
    for (int i = 0; i < depth; ++i) xml += "</e>";
    return xml;
}

std::string attributes(int count, bool repeatLast) {
    std::string xml = "<e";
    for (int i = 0; i < count; ++i) xml += " a" + std::to_string(repeatLast && i == count - 1 ? 0 : i) + "=\"v\"";
    return xml + "/>";
}

std::string flat(int elements, const std::string& tail) {
    std::string xml = "<r>";
    for (int i = 1; i < elements; ++i) xml += "<c/>";
    return xml + tail + "</r>";
}

TEST(PlainXMLTokenizer, MeetsTheBoundsWhereExpatMeetsThem) {
    const std::vector<Case> cases = {
        {nested(64), true},
        {nested(65), true},
        {attributes(64, false), true},
        {attributes(65, false), false},
        // Past the attribute limit a repeated name is still malformed XML.
        {attributes(66, true), false},
        {flat(200'000, ""), true},
        {flat(200'001, ""), true},
        // Malformed after the limit: the limit comes first.
        {flat(200'001, "<"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.substr(0, 60));
        const std::string answer = expat(c.xml);
        EXPECT_EQ(combined(c.xml), answer);
        if (c.plain) {
            EXPECT_TRUE(readPlain(c.xml));
        }
    }
    EXPECT_EQ(combined(flat(200'001, "")), "refused: resourceLimit The document exceeds a safe processing limit: XML structure");
}

/// Small random edits of a document that uses every construct, each parsed
/// both ways: whatever the edit breaks, both give the same answer.
TEST(PlainXMLTokenizer, AgreesWithExpatOnRandomEdits) {
    const std::string seed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:doc xmlns:w=\"urn:w\" a='1'><w:p b=\"x &amp; y\">text &lt; &#x41; \xC3\xA6</w:p>"
        "<w:q/><w:r c=\"&#65;\">]</w:r><!-- c --><![CDATA[d]]></w:doc>\n";
    const std::string alphabet = "<>/=\"'&;#x ?!-[]\t\n\r\x01" "ab:0\xC3\xA6\xEF\xBF\xBE";
    std::mt19937 random(36);
    int plainRead = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0: text.insert(at, 1, c); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            default: if (at < text.size()) text[at] = c; break;
            }
        }
        SCOPED_TRACE(text);
        ASSERT_EQ(combined(text), expat(text));
        if (readPlain(text)) ++plainRead;
    }
    // The edits must exercise the plain tokenizer, not only Expat.
    EXPECT_GT(plainRead, 0);
}

} // namespace
} // namespace vesk::documents
