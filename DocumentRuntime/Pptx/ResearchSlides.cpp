// The three research slide layouts. Each refuses text that would not fit
// its boxes, with a message saying what to shorten.

#include "Base/Text/Characters.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Pptx/DocumentAuthorPptx.h"
#include "DocumentRuntime/Pptx/DocumentAuthorResearch.h"
#include "DocumentRuntime/Research/ResearchText.h"

#include <cstdint>
#include <cstdio>

namespace vesk::documents::DocumentAuthor {

namespace {

using Slide = ResearchPresentation::Slide;

constexpr std::int64_t kX = 711200;
constexpr std::int64_t kWidth = 10769600;

struct Paragraph {
    bool right = false;
    bool bullet = false;
    int spaceAfter = 0;
    int size = 0;
    bool bold = false;
    std::string_view colour;
    std::string_view text;
};

struct Box {
    int id = 0;
    std::string_view name;
    std::int64_t y = 0;
    std::int64_t cx = kWidth;
    std::int64_t cy = 0;
    std::int64_t x = kX;
};

std::string solid(std::string_view colour) {
    return "<a:solidFill><a:srgbClr val=\"" + std::string(colour) + "\"/></a:solidFill>";
}

std::string transform(const Box& box) {
    return "<a:xfrm><a:off x=\"" + std::to_string(box.x) + "\" y=\"" + std::to_string(box.y) + "\"/><a:ext cx=\"" +
           std::to_string(box.cx) + "\" cy=\"" + std::to_string(box.cy) + "\"/></a:xfrm>";
}

std::string paragraph(const Paragraph& p) {
    const std::string size = std::to_string(p.size);
    std::string xml = "<a:p><a:pPr algn=\"" + std::string(p.right ? "r" : "l") + "\"";
    if (p.bullet) xml += " marL=\"304800\" indent=\"-304800\"";
    xml += "><a:lnSpc><a:spcPct val=\"115000\"/></a:lnSpc><a:spcAft><a:spcPts val=\"" + std::to_string(p.spaceAfter) +
           "\"/></a:spcAft>";
    xml += p.bullet ? "<a:buClr><a:srgbClr val=\"257A6B\"/></a:buClr><a:buSzPct val=\"80000\"/>"
                      "<a:buFont typeface=\"Arial\"/><a:buChar char=\"\u2022\"/>"
                    : "<a:buNone/>";
    xml += "</a:pPr><a:r><a:rPr sz=\"" + size + "\" b=\"" + (p.bold ? "1" : "0") + "\">" + solid(p.colour) +
           "<a:latin typeface=\"Arial\"/></a:rPr><a:t>" + OOXML::escaped(p.text) + "</a:t></a:r><a:endParaRPr sz=\"" +
           size + "\"/></a:p>";
    return xml;
}

std::string styledTextBox(const Box& box, const std::string& paragraphs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(box.id) + "\" name=\"" + std::string(box.name) +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + transform(box) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln></p:spPr>"
           "<p:txBody><a:bodyPr wrap=\"square\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" anchor=\"t\">"
           "<a:noAutofit/></a:bodyPr><a:lstStyle/>" +
           paragraphs + "</p:txBody></p:sp>";
}

std::string styledRectangle(const Box& box, std::string_view colour) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(box.id) + "\" name=\"" + std::string(box.name) +
           "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + transform(box) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + solid(colour) + "<a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
}

/// The slide frame around `shapes`.
std::string frame(std::string_view background, const std::string& shapes) {
    return "<p:sld xmlns:a=\"" + std::string(OOXMLNamespaces::kDrawingML) + "\" xmlns:r=\"" +
           std::string(OOXMLNamespaces::kOfficeDocumentRelationships) + "\" xmlns:p=\"" +
           std::string(OOXMLNamespaces::kPresentationML) + "\"><p:cSld><p:bg><p:bgPr>" + solid(background) +
           "<a:effectLst/></p:bgPr></p:bg><p:spTree>" + groupHeader() + shapes +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

std::string slideNumber(std::size_t index, std::size_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d / %02d", static_cast<int>(index + 1), static_cast<int>(count));
    return text;
}

/// The footer rule, the presentation title and the slide number.
std::string footer(const ResearchPresentation& presentation, std::size_t index, std::string_view rule,
                   std::string_view colour) {
    const std::string number = slideNumber(index, presentation.slides.size());
    return styledRectangle({6, "Footer rule", 6197600, kWidth, 12700}, rule) +
           styledTextBox({7, "Presentation footer", 6413500, 9575800, 228600},
                         paragraph({false, false, 0, 1000, false, colour, presentation.title})) +
           styledTextBox({8, "Slide number", 6413500, 1016000, 228600, 10464800},
                         paragraph({true, false, 0, 1000, false, colour, number}));
}

bool pointTooLong(const std::string& point, double width, double size) {
    return estimatedLines(point, width, size) > 2 || text::characterCount(point) > 100 ||
           researchtext::wordCount(point) > 12;
}

} // namespace

std::string researchSlide(const Slide& slide, std::size_t index, const ResearchPresentation& presentation) {
    const bool cover = index == 0;
    if (slide.body.size() > (cover ? 2u : 3u) || estimatedLines(slide.title, 848, cover ? 48 : 36) > 2) {
        throw DocumentError::validationFailed("Use a shorter heading, 1\u20132 cover points and at most 3 points per slide.");
    }
    for (const std::string& point : slide.body) {
        if (pointTooLong(point, cover ? 848 : 824, 24)) {
            throw DocumentError::validationFailed(
                "Keep each point to 100 characters and 12 words, with at most two lines.");
        }
    }
    const std::string_view heading = cover ? "FFFFFF" : "14252E";
    const std::string_view pointColour = cover ? "C6D3D8" : "435962";
    std::string shapes = styledRectangle({2, "Accent", cover ? 609600 : 533400, 457200, 50800},
                                         cover ? "6AD4BF" : "257A6B");
    if (cover) {
        shapes += styledTextBox({3, "Presentation label", 838200, kWidth, 254000},
                                paragraph({false, false, 0, 1100, true, "C6D3D8", presentation.title}));
    }
    shapes += styledTextBox({4, "Slide heading", cover ? 1473200 : 838200, kWidth, cover ? 1625600 : 1270000},
                            paragraph({false, false, 0, cover ? 4800 : 3600, true, heading, slide.title}));
    std::string points;
    for (std::size_t i = 0; i < slide.body.size(); ++i) {
        const int after = i + 1 == slide.body.size() ? 0 : (cover ? 2200 : 2600);
        points += paragraph({false, !cover, after, 2400, false, pointColour, slide.body[i]});
    }
    shapes += styledTextBox({5, cover ? "Cover introduction" : "Key points", cover ? 3606800 : 2565400, kWidth,
                             cover ? 1981200 : 3149600},
                            points);
    shapes += footer(presentation, index, cover ? "344951" : "D9E1E1", cover ? "94ABB4" : "62747C");
    return frame(cover ? "14252E" : "F7F8F7", shapes);
}

std::string researchChartSlide(const Slide& slide, std::size_t index, const ResearchPresentation& presentation) {
    if (estimatedLines(slide.title, 848, 32) > 2 || slide.body.size() != 1 || pointTooLong(slide.body.front(), 848, 18)) {
        throw DocumentError::validationFailed("Keep a chart slide to a short heading and one concise insight.");
    }
    std::string shapes = styledTextBox({4, "Slide heading", 685800, kWidth, 1168400},
                                       paragraph({false, false, 0, 3200, true, "14252E", slide.title}));
    shapes += styledTextBox({5, "Chart insight", 1905000, kWidth, 584200},
                            paragraph({false, false, 0, 1800, false, "435962", slide.body.front()}));
    const std::string chart(OOXMLNamespaces::kDrawingMLChart);
    shapes += "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"9\" name=\"Editable research chart\"/>"
              "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"711200\" y=\"2540000\"/>"
              "<a:ext cx=\"10769600\" cy=\"3556000\"/></p:xfrm><a:graphic><a:graphicData uri=\"" +
              chart + "\"><c:chart xmlns:c=\"" + chart +
              "\" r:id=\"rId2\"/></a:graphicData></a:graphic></p:graphicFrame>";
    shapes += footer(presentation, index, "D9E1E1", "62747C");
    return frame("F7F8F7", shapes);
}

std::string legacyResearchSlide(const Slide& slide, std::size_t index, const ResearchPresentation& presentation) {
    if (estimatedLines(slide.title, 864, 32) > 2) throw DocumentError::validationFailed("Slide heading needs fewer words.");
    std::string shapes = textBox(2, 460000, 1100000, 3200, slide.title);
    std::int64_t y = 1700000;
    for (std::size_t i = 0; i < slide.body.size(); ++i) {
        const std::int64_t height =
            std::max<std::int64_t>(static_cast<std::int64_t>(estimatedLines(slide.body[i], 850, 24)) * 390000, 650000);
        if (y + height > 5850000) throw DocumentError::validationFailed("Slide content needs fewer words.");
        shapes += textBox(static_cast<int>(i + 3), y, height, 2400, slide.body[i]);
        y += height + 250000;
    }
    shapes += textBox(9, 6250000, 350000, 1000,
                      presentation.title + "  \u00B7  " + std::to_string(index + 1) + " / " +
                          std::to_string(presentation.slides.size()));
    return frame("FFFFFF", shapes);
}

} // namespace vesk::documents::DocumentAuthor
