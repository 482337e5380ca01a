#include "DocumentRuntime/Profile/GeneratedDocumentProfile.h"

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"

#include <algorithm>
#include <array>

namespace vesk::documents::GeneratedDocumentProfile {

namespace {

/// Every element name the engine's writers use, by prefix.
constexpr std::string_view kAllowedElementList = R"(
Default Override Types Relationship Relationships
c is row sheet sheetData sheets t v workbook worksheet

w:b w:body w:bottom w:cantSplit w:color w:document w:gridCol w:insideH w:insideV w:left w:p
w:pgMar w:pgSz w:pPr w:r w:right w:rPr w:sectPr w:shd w:spacing w:sz w:t w:tbl w:tblBorders
w:tblCellMar w:tblGrid w:tblHeader w:tblLayout w:tblPr w:tblW w:tc w:tcPr w:tcW w:top w:tr w:trPr

p:bg p:bgPr p:bodyStyle p:clrMap p:clrMapOvr p:cNvGraphicFramePr p:cNvGrpSpPr p:cNvPr p:cNvSpPr
p:cSld p:graphicFrame p:grpSpPr p:notesSz p:nvGraphicFramePr p:nvGrpSpPr p:nvPr p:nvSpPr
p:otherStyle p:presentation p:sld p:sldId p:sldIdLst p:sldLayout p:sldLayoutId p:sldLayoutIdLst
p:sldMaster p:sldMasterId p:sldMasterIdLst p:sldSz p:sp p:spPr p:spTree p:titleStyle p:txBody
p:txStyles p:xfrm

a:accent1 a:accent2 a:accent3 a:accent4 a:accent5 a:accent6 a:avLst a:bgFillStyleLst a:bodyPr
a:buChar a:buClr a:buFont a:buNone a:buSzPct a:chExt a:chOff a:clrScheme a:cs a:dk1 a:dk2 a:ea
a:effectLst a:effectStyle a:effectStyleLst a:endParaRPr a:ext a:fillStyleLst a:fmtScheme
a:folHlink a:fontScheme a:graphic a:graphicData a:gridCol a:hlink a:latin a:ln a:lnSpc
a:lnStyleLst a:lstStyle a:lt1 a:lt2 a:majorFont a:masterClrMapping a:minorFont a:noAutofit
a:noFill a:off a:p a:pPr a:prstDash a:prstGeom a:r a:rPr a:schemeClr a:solidFill a:spcAft
a:spcPct a:spcPts a:srgbClr a:t a:tbl a:tblGrid a:tblPr a:tc a:tcPr a:theme a:themeElements
a:tr a:txBody a:xfrm

c:auto c:autoTitleDeleted c:autoUpdate c:axId c:axPos c:barChart c:barDir c:cat c:catAx c:chart
c:chartSpace c:crossAx c:crossBetween c:crosses c:date1904 c:delete c:dispBlanksAs
c:externalData c:f c:formatCode c:gapWidth c:grouping c:idx c:lang c:layout c:lblAlgn
c:lblOffset c:legend c:legendPos c:lineChart c:majorGridlines c:max c:min c:numCache c:numFmt
c:numRef c:order c:orientation c:overlay c:plotArea c:plotVisOnly c:pt c:ptCount c:rich
c:scaling c:ser c:showDLblsOverMax c:spPr c:strCache c:strRef c:tickLblPos c:title c:tx c:v
c:val c:valAx c:varyColors
)";

constexpr std::array<std::string_view, 3> kAllowedDefaultNamespaces = {
    OOXMLNamespaces::kSpreadsheetML,
    OOXMLNamespaces::kPackageRelationships,
    OOXMLNamespaces::kContentTypes,
};

std::unordered_set<std::string> buildAllowedElements() {
    std::unordered_set<std::string> names;
    constexpr std::string_view kWhitespace = " \t\r\n";
    std::size_t start = kAllowedElementList.find_first_not_of(kWhitespace);
    while (start != std::string_view::npos) {
        const std::size_t end = kAllowedElementList.find_first_of(kWhitespace, start);
        names.emplace(kAllowedElementList.substr(start, end - start));
        start = kAllowedElementList.find_first_not_of(kWhitespace, end);
    }
    return names;
}

/// Local names of the elements that carry text and nothing else (a run's
/// text, a cell value, a formula, a number format code): the readers take
/// their content as text, so an element inside one has no place.
bool holdsTextOnly(std::string_view localName) {
    return localName == "t" || localName == "v" || localName == "f" || localName == "formatCode";
}

void checkNode(const XMLNode& node, bool insideTable) {
    if (!allowedElements().contains(node.qualifiedName)) {
        throw DocumentError::validationFailed("unexpected executable or unsupported document element");
    }
    for (const auto& [attribute, value] : node.attributes) {
        if (!attribute.starts_with("xmlns:")) continue;
        const auto declared = namespaces().find(attribute);
        if (declared == namespaces().end() || declared->second != value) {
            throw DocumentError::validationFailed("unexpected document namespace");
        }
    }
    if (const auto defaultNamespace = node.attribute("xmlns")) {
        const bool allowed = std::find(kAllowedDefaultNamespaces.begin(), kAllowedDefaultNamespaces.end(),
                                       *defaultNamespace) != kAllowedDefaultNamespaces.end();
        if (!allowed) throw DocumentError::validationFailed("unexpected default namespace");
    }
    const bool isTable = node.name == "tbl";
    if ((holdsTextOnly(node.name) && !node.children.empty()) || (isTable && insideTable)) {
        throw DocumentError::validationFailed("unexpected document element nesting");
    }
    for (const XMLNode& child : node.children) checkNode(child, insideTable || isTable);
}

} // namespace

const std::unordered_set<std::string>& allowedElements() {
    static const std::unordered_set<std::string> kAllowed = buildAllowedElements();
    return kAllowed;
}

const std::map<std::string, std::string, std::less<>>& namespaces() {
    static const std::map<std::string, std::string, std::less<>> kNamespaces = {
        {"xmlns:w", std::string(OOXMLNamespaces::kWordprocessingML)},
        {"xmlns:a", std::string(OOXMLNamespaces::kDrawingML)},
        {"xmlns:p", std::string(OOXMLNamespaces::kPresentationML)},
        {"xmlns:c", std::string(OOXMLNamespaces::kDrawingMLChart)},
        {"xmlns:r", std::string(OOXMLNamespaces::kOfficeDocumentRelationships)},
    };
    return kNamespaces;
}

void check(const XMLNode& node) { checkNode(node, false); }

void validate(const BoundedZIP::Parts& parts) {
    for (const auto& [name, content] : parts) {
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        check(OOXML::xml(BoundedZIP::ByteView(content)));
    }
}

} // namespace vesk::documents::GeneratedDocumentProfile
