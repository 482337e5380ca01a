#include "DocumentRuntime/Engine/DocumentEngine.h"
#include "DocumentRuntime/Pptx/DocumentAuthorPptx.h"

#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using testing::below;
using testing::deckTable;
using testing::expectDocumentError;
using testing::partText;
using Case = DocumentError::Case;

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

/// A text of `lines` one-letter lines.
std::string lineBreaks(std::size_t lines) { return repeated("a\n", lines - 1) + "a"; }

struct SlideReadBack {
    std::string title;
    std::string footer;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> rowFills;
    std::vector<std::string> rowBold;
    std::vector<std::string> gridWidths;
    std::vector<std::int64_t> rowHeights;
    std::int64_t frameHeight = 0;
    bool hasChart = false;
};

/// Reads each slide, in presentation order, through the presentation part
/// and its relationships, as a viewer would.
std::vector<SlideReadBack> readSlides(const BoundedZIP::Parts& parts) {
    const XMLNode presentation = OOXML::xml(parts.at("ppt/presentation.xml"));
    const XMLNode relationships = OOXML::xml(parts.at("ppt/_rels/presentation.xml.rels"));
    std::vector<SlideReadBack> slides;
    for (const XMLNode* id : presentation.child("sldIdLst")->all("sldId")) {
        std::string target;
        for (const XMLNode& relationship : relationships.children) {
            if (relationship.attribute("Id") == id->attribute("r:id")) target = *relationship.attribute("Target");
        }
        const XMLNode slide = OOXML::xml(parts.at(OOXML::resolve(target, "ppt/_rels/presentation.xml.rels")));
        SlideReadBack read;
        for (const XMLNode* shape : below(slide, "sp")) {
            const std::string name(*shape->child("nvSpPr")->child("cNvPr")->attribute("name"));
            (name == "Text 2" ? read.title : read.footer) = below(*shape, "t").front()->content();
        }
        for (const XMLNode* column : below(slide, "gridCol")) read.gridWidths.emplace_back(*column->attribute("w"));
        for (const XMLNode* row : below(slide, "tr")) {
            read.rowHeights.push_back(std::stoll(std::string(*row->attribute("h"))));
            std::vector<std::string> texts;
            for (const XMLNode* cell : row->all("tc")) texts.push_back(below(*cell, "t").front()->content());
            read.rows.push_back(texts);
            const XMLNode* first = row->all("tc").front();
            read.rowFills.emplace_back(*below(*first->child("tcPr"), "srgbClr").front()->attribute("val"));
            read.rowBold.emplace_back(*below(*first, "rPr").front()->attribute("b"));
        }
        for (const XMLNode* frame : below(slide, "graphicFrame")) {
            read.frameHeight = std::stoll(std::string(*below(*frame, "ext").front()->attribute("cy")));
        }
        read.hasChart = !below(slide, "chart").empty();
        slides.push_back(std::move(read));
    }
    return slides;
}

TEST(PptxLayout, LineEstimateCountsWideAndNarrowScalarsAndLineBreaks) {
    struct Case {
        std::string text;
        int lines;
    };
    // At 28 points in 864 points: a narrow scalar is 18.2, a wide one 28.
    const std::vector<Case> cases = {
        {"", 1},
        {repeated("a", 94), 2},
        {repeated("a", 95), 3},
        {repeated("W", 61), 2},
        {repeated("W", 62), 3},
        {repeated("%", 62), 3},
        {repeated("\u00E9", 94), 2},       // precomposed, below U+0300: narrow
        {repeated("e\u0301", 38), 3},      // a combining mark counts wide: 38 * (18.2 + 28) = 1755.6
        {"a\nb", 2},
        {"a\r\nb", 2},
        {"a\n\nb", 3},
        {"a\u2028b\u2029c\vd\fe\u0085f", 6},
        {"\n", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentAuthor::estimatedLines(c.text, 864, 28), c.lines) << c.text;
    }
}

TEST(PptxLayout, RowHeightFollowsTheLongestCellInItsShareOfTheWidth) {
    // One column gives (10972800 - 182880) / 12700 = 849.6 points: 93 narrow
    // letters at 14 points (9.1 each) fit one line, 94 need two.
    EXPECT_EQ(DocumentAuthor::rowHeight({repeated("a", 93)}), 411480);
    EXPECT_EQ(DocumentAuthor::rowHeight({repeated("a", 94)}), 571500);
    EXPECT_EQ(DocumentAuthor::rowHeight({lineBreaks(3)}), 811530);
    EXPECT_EQ(DocumentAuthor::rowHeight({""}), 411480);
    // Two columns give each cell 417.6 points: 46 letters wrap, 45 do not.
    EXPECT_EQ(DocumentAuthor::rowHeight({"x", repeated("a", 46)}), 571500);
    EXPECT_EQ(DocumentAuthor::rowHeight({"x", repeated("a", 45)}), 411480);
    // 17 lines: 17 * 18.9 + 7.2 is a hair under 328.5 in binary, and the
    // height is truncated, not rounded.
    EXPECT_EQ(DocumentAuthor::rowHeight({lineBreaks(2), lineBreaks(17)}), 4171949);
}

TEST(PptxLayout, PagesRepeatTheHeaderAndSplitWhenTheSlideIsFull) {
    // Ten one-line rows under a one-line header fill 4,526,280 of 4,650,000.
    const auto ten = DocumentAuthor::tablePages(deckTable(2, 10));
    ASSERT_EQ(ten.size(), 1u);
    EXPECT_EQ(ten[0].size(), 11u);

    const auto eleven = DocumentAuthor::tablePages(deckTable(2, 11));
    ASSERT_EQ(eleven.size(), 2u);
    EXPECT_EQ(eleven[1], (DocumentAuthor::TablePage{{"H0", "H1"}, {"100", "101"}}));

    EXPECT_EQ(DocumentAuthor::tablePages(deckTable(2, 200)).size(), 20u);
    expectDocumentError([] { DocumentAuthor::tablePages(deckTable(2, 201)); }, Case::resourceLimit,
                        "presentation exceeds 20 table slides");
}

TEST(PptxLayout, TallRowMovesToANewPageOrFailsWhenItCannotFitUnderTheHeader) {
    SourceTable table = deckTable(1, 3);
    table.rows[1][0].value = SourceCellValue::text(lineBreaks(17));
    // The 4,171,949-high row fits only beside the header, so it takes a
    // slide of its own and the next row opens a third.
    const auto pages = DocumentAuthor::tablePages(table);
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& page : pages) EXPECT_EQ(page.size(), 2u);
    EXPECT_EQ(pages[1][1][0], lineBreaks(17));

    // Eighteen lines exceed the slide under the header even alone.
    table.rows = {table.rows[0]};
    table.rows[0][0].value = SourceCellValue::text(lineBreaks(18));
    expectDocumentError([&] { DocumentAuthor::tablePages(table); }, Case::unsupported,
                        "presentation cells need too much vertical space; use Word or fewer columns");
}

TEST(PptxDeck, SplitTableReadsBackAsOneTableWithRepeatedHeadersAndBanding) {
    const SourceTable table = deckTable(7, 23);
    const GeneratedDocument document = DocumentEngine::createPPTX(table, "Quarterly & <numbers>", std::nullopt);
    EXPECT_EQ(document.format, DocumentFormat::pptx);
    EXPECT_EQ(document.sourceSHA256, table.sourceSHA256);
    EXPECT_TRUE(document.validation.sourceValuesVerified);

    const auto parts = BoundedZIP::read(document.data);
    const auto slides = readSlides(parts);
    ASSERT_EQ(slides.size(), 3u);
    std::vector<std::vector<std::string>> body;
    for (std::size_t n = 0; n < slides.size(); ++n) {
        const SlideReadBack& slide = slides[n];
        EXPECT_EQ(slide.title, "Quarterly & <numbers> \u00B7 " + std::to_string(n + 1) + "/3");
        EXPECT_EQ(slide.footer, "Budget.xlsx \u00B7 Data!A1:G24 \u00B7 saved snapshot");
        EXPECT_EQ(slide.gridWidths, std::vector<std::string>(7, "1567542"));
        EXPECT_EQ(slide.rows.front(), table.columns);
        EXPECT_EQ(slide.rowBold.front(), "1");
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < slide.rows.size(); ++i) {
            EXPECT_EQ(slide.rowFills[i], i == 0 ? "EDEFF2" : (i % 2 == 1 ? "FFFFFF" : "F7F8FA")) << n << ":" << i;
            if (i > 0) {
                EXPECT_EQ(slide.rowBold[i], "0");
            }
            sum += slide.rowHeights[i];
        }
        EXPECT_EQ(slide.frameHeight, sum);
        body.insert(body.end(), slide.rows.begin() + 1, slide.rows.end());
        EXPECT_FALSE(slide.hasChart);
    }
    ASSERT_EQ(body.size(), 23u);
    EXPECT_EQ(body[22][6], "226");
    EXPECT_EQ(parts.count("ppt/charts/chart1.xml"), 0u);
    EXPECT_EQ(partText(parts, "[Content_Types].xml").find("xlsx"), std::string::npos);

    // Standing on its own, the deck still passes the validator.
    const DocumentValidation alone = DocumentEngine::validate(document.data, DocumentFormat::pptx, std::nullopt,
                                                              std::nullopt);
    EXPECT_FALSE(alone.sourceValuesVerified);
    EXPECT_EQ(alone.outputSHA256, OOXML::hash(document.data));
}

TEST(PptxDeck, OnePageKeepsTheTitleAndTheFullWidthColumn) {
    SourceTable table = deckTable(1, 2);
    table.rows[0][0] = SourceCell("A2", SourceCellValue::number("5"), "B1*2", true, std::nullopt, false);
    const GeneratedDocument document = DocumentEngine::createPPTX(table, "Plain", std::nullopt);
    const auto slides = readSlides(BoundedZIP::read(document.data));
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(slides[0].title, "Plain");
    EXPECT_EQ(slides[0].gridWidths, std::vector<std::string>{"10972800"});
    EXPECT_EQ(slides[0].footer,
              "Budget.xlsx \u00B7 Data!A1:A3 \u00B7 saved snapshot \u00B7 cached formula results");
}

TEST(PptxDeck, FixedPartsAndRelationshipsNameEachOther) {
    const auto parts = BoundedZIP::read(DocumentAuthor::pptx(deckTable(2, 11), "Deck", std::nullopt));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : parts) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "[Content_Types].xml", "_rels/.rels", "ppt/_rels/presentation.xml.rels",
                         "ppt/presentation.xml", "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                         "ppt/slideLayouts/slideLayout1.xml", "ppt/slideMasters/_rels/slideMaster1.xml.rels",
                         "ppt/slideMasters/slideMaster1.xml", "ppt/slides/_rels/slide1.xml.rels",
                         "ppt/slides/_rels/slide2.xml.rels", "ppt/slides/slide1.xml", "ppt/slides/slide2.xml",
                         "ppt/theme/theme1.xml"}));
    const std::string types = partText(parts, "[Content_Types].xml");
    const auto at = [&](std::string_view part) { return types.find("PartName=\"/" + std::string(part) + "\""); };
    EXPECT_LT(at("ppt/presentation.xml"), at("ppt/slideMasters/slideMaster1.xml"));
    EXPECT_LT(at("ppt/theme/theme1.xml"), at("ppt/slides/slide1.xml"));
    EXPECT_LT(at("ppt/slides/slide1.xml"), at("ppt/slides/slide2.xml"));

    const std::string presentation = partText(parts, "ppt/presentation.xml");
    EXPECT_NE(presentation.find("<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/>"
                                "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/>"),
              std::string::npos);
    const std::string master = partText(parts, "ppt/slideMasters/_rels/slideMaster1.xml.rels");
    EXPECT_NE(master.find("Target=\"../theme/theme1.xml\""), std::string::npos);
    EXPECT_NE(partText(parts, "ppt/theme/theme1.xml").find("<a:folHlink><a:srgbClr val=\"681DA8\"/></a:folHlink>"),
              std::string::npos);
}

TEST(PptxDeck, TitlesMustFitTwoLinesWithTheirPageSuffix) {
    const std::string ninety = repeated("a", 90);
    // Alone the title fits; " · 1/3" adds six narrow scalars and a third line.
    EXPECT_NO_THROW(DocumentAuthor::pptx(deckTable(2, 5), ninety, std::nullopt));
    expectDocumentError([&] { DocumentAuthor::pptx(deckTable(2, 25), ninety, std::nullopt); }, Case::unsupported,
                        "presentation title is too long for two lines");
    expectDocumentError([&] { DocumentAuthor::pptx(deckTable(2, 5), "T", ChartSelection(0, 1, repeated("W", 62))); },
                        Case::unsupported, "chart title is too long for two lines");
    // The table titles are checked before the chart title.
    expectDocumentError(
        [&] { DocumentAuthor::pptx(deckTable(2, 25), ninety, ChartSelection(0, 1, repeated("W", 62))); },
        Case::unsupported, "presentation title is too long for two lines");
}

TEST(PptxDeck, EngineRefusesLongSlideCellsBeforeAuthoring) {
    SourceTable table = deckTable(2, 1);
    table.columns[0] = repeated("h", 61);
    expectDocumentError([&] { DocumentEngine::createPPTX(table, "T", std::nullopt); }, Case::unsupported,
                        "long slide cells; use a Word table or a smaller presentation selection");
    table.columns[0] = repeated("h", 60);
    EXPECT_NO_THROW(DocumentEngine::createPPTX(table, "T", std::nullopt));
}

} // namespace
} // namespace vesk::documents
