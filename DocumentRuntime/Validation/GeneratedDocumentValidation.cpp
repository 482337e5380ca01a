// DocumentEngine::validate: reads a generated package back and compares the
// table it shows with the frozen source table.

#include "Base/Text/Regex.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Engine/DocumentEngine.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Profile/GeneratedDocumentProfile.h"
#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <set>

namespace vesk::documents::DocumentEngine {

namespace {

using Rows = std::vector<std::vector<std::string>>;

DocumentError failed(const char* message) { return DocumentError::validationFailed(message); }

/// Every element at any depth below `node` named `local`, in document order.
void searchInto(const XMLNode& node, std::string_view local, std::vector<const XMLNode*>& out) {
    for (const XMLNode& child : node.children) {
        if (child.name == local) out.push_back(&child);
        searchInto(child, local, out);
    }
}
std::vector<const XMLNode*> search(const XMLNode& node, std::string_view local) {
    std::vector<const XMLNode*> out;
    searchInto(node, local, out);
    return out;
}
const XMLNode* firstBelow(const XMLNode* node, std::string_view local) {
    if (!node) return nullptr;
    const auto found = search(*node, local);
    return found.empty() ? nullptr : found.front();
}

/// The text of every "t" element below `node`, in document order, each
/// character once: one walk, with no copy per enclosing element. (The
/// profile refuses a "t" inside a "t"; a tree that had one would still
/// cost no more than its own size here.)
void appendRunTexts(const XMLNode& node, bool insideText, std::string& out) {
    for (const XMLNode& child : node.children) {
        const bool text = insideText || child.name == "t";
        if (text) out += child.text;
        appendRunTexts(child, text, out);
    }
}

std::string cellText(const XMLNode& cell) {
    std::string out;
    appendRunTexts(cell, false, out);
    return out;
}

Rows tableRows(const XMLNode& table) {
    Rows rows;
    for (const XMLNode* row : table.all("tr")) {
        std::vector<std::string> texts;
        for (const XMLNode* cell : row->all("tc")) texts.push_back(cellText(*cell));
        rows.push_back(std::move(texts));
    }
    return rows;
}

bool rowsEqual(const Rows& a, const Rows& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!textListEqual(a[i], b[i])) return false;
    }
    return true;
}

const XMLNode parsePart(const BoundedZIP::Parts& parts, std::string_view name) {
    return OOXML::xml(parts.find(name)->second);
}

std::set<std::string> names(const BoundedZIP::Parts& parts) {
    std::set<std::string> out;
    for (const auto& [name, bytes] : parts) out.insert(name);
    return out;
}

const std::set<std::string> kDocxParts{"[Content_Types].xml", "_rels/.rels", "word/document.xml"};
const std::set<std::string> kPptxFixedParts{
    "[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
    "ppt/slideMasters/slideMaster1.xml", "ppt/slideMasters/_rels/slideMaster1.xml.rels",
    "ppt/slideLayouts/slideLayout1.xml", "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/theme/theme1.xml",
    "ppt/charts/chart1.xml", "ppt/charts/_rels/chart1.xml.rels", "ppt/embeddings/chart-data.xlsx"};
const std::set<std::string> kChartWorkbookParts{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                                "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"};

std::vector<std::string> points(const XMLNode& cache) {
    std::vector<std::string> out;
    for (const XMLNode* point : cache.all("pt")) {
        const XMLNode* v = point->child("v");
        out.push_back(v ? v->content() : std::string());
    }
    return out;
}

void validateChartPackage(crypto::ByteView chartBytes, const BoundedZIP::Parts& parts,
                          const std::optional<SourceTable>& expectedTable,
                          const std::optional<ChartSelection>& expectedChart) {
    const auto workbookPart = parts.find("ppt/embeddings/chart-data.xlsx");
    if (workbookPart == parts.end()) throw failed("chart workbook");
    const BoundedZIP::Parts workbookParts = OOXML::package(workbookPart->second, false, false);
    GeneratedDocumentProfile::validate(workbookParts);
    if (names(workbookParts) != kChartWorkbookParts) throw failed("unexpected data in embedded chart workbook");

    const XMLNode chart = OOXML::xml(chartBytes);
    const XMLNode* stringCache = firstBelow(firstBelow(&chart, "cat"), "strCache");
    const XMLNode* numberCache = firstBelow(firstBelow(&chart, "val"), "numCache");
    if (chart.name != "chartSpace" || search(chart, "ser").size() != 1 || !stringCache || !numberCache) {
        throw failed("chart data");
    }
    const std::vector<std::string> categories = points(*stringCache);
    const std::vector<std::string> values = points(*numberCache);
    const std::size_t n = categories.size();
    if (n < 1 || n > 30 || values.size() != n) throw failed("chart values");
    for (const std::string& value : values) {
        if (!numbertext::validNumber(value)) throw failed("chart values");
    }

    const std::string last = std::to_string(n + 1);
    std::vector<std::string> formulas;
    for (const XMLNode* f : search(chart, "f")) formulas.push_back(f->content());
    const bool countsMatch = [&] {
        for (const XMLNode* cache : {stringCache, numberCache}) {
            const XMLNode* count = cache->child("ptCount");
            if (!count || count->attribute("val") != std::to_string(n)) return false;
        }
        for (const XMLNode* cache : {stringCache, numberCache}) {
            std::size_t i = 0;
            for (const XMLNode* point : cache->all("pt")) {
                if (point->attribute("idx") != std::to_string(i++)) return false;
            }
        }
        return true;
    }();
    if (formulas != std::vector<std::string>{"ChartData!$B$1", "ChartData!$A$2:$A$" + last, "ChartData!$B$2:$B$" + last} ||
        !countsMatch) {
        throw failed("chart references or cache indexes");
    }

    const WorkbookReader reader(workbookPart->second, "chart-data.xlsx");
    const SourceTable data = reader.table(TableSelection("ChartData", "A1:B" + last, true, false, false), {});
    std::vector<std::string> workbookCategories, workbookValues;
    for (const auto& row : data.rows) {
        workbookCategories.push_back(row.at(0).value.displayText());
        workbookValues.push_back(row.at(1).value.displayText());
    }
    const XMLNode* seriesPoint = firstBelow(firstBelow(&chart, "tx"), "strCache");
    seriesPoint = seriesPoint ? seriesPoint->child("pt") : nullptr;
    const XMLNode* seriesName = seriesPoint ? seriesPoint->child("v") : nullptr;
    if (!textListEqual(workbookCategories, categories) || !textListEqual(workbookValues, values) || !seriesName ||
        !textEqual(seriesName->content(), data.columns.at(1))) {
        throw failed("chart cache and embedded data disagree");
    }

    if (expectedTable && expectedChart) {
        validateChart(*expectedChart, *expectedTable);
        const auto category = static_cast<std::size_t>(expectedChart->categoryColumn);
        const auto value = static_cast<std::size_t>(expectedChart->valueColumn);
        std::vector<std::string> expectedCategories, expectedValues;
        for (const auto& row : expectedTable->rows) {
            expectedCategories.push_back(row[category].displayText());
            expectedValues.push_back(row[value].value.displayText());
        }
        if (!textListEqual(categories, expectedCategories) || !textListEqual(values, expectedValues) ||
            !textListEqual(data.columns, {expectedTable->columns[category], expectedTable->columns[value]})) {
            throw failed("chart data differs from the approved columns");
        }
    }
}

} // namespace

DocumentValidation validate(crypto::ByteView data, DocumentFormat format,
                            const std::optional<SourceTable>& expectedTable,
                            const std::optional<ChartSelection>& expectedChart) {
    const bool isPresentation = format == DocumentFormat::pptx;
    const BoundedZIP::Parts parts = OOXML::package(data, isPresentation, false);
    GeneratedDocumentProfile::validate(parts);
    const std::string mainPart = isPresentation ? "ppt/presentation.xml" : "word/document.xml";
    if (!parts.contains(mainPart)) throw failed("main document part");
    {
        const XMLNode relationships = parsePart(parts, "_rels/.rels");
        const auto relationshipType = std::string(OOXMLNamespaces::kOfficeDocumentRelationships) + "/officeDocument";
        if (relationships.children.size() != 1 ||
            relationships.children[0].attribute("Type") != relationshipType ||
            OOXML::resolve(relationships.children[0].attribute("Target").value_or(""), "_rels/.rels") != mainPart) {
            throw failed("main document relationship");
        }
    }

    Rows readBack;
    if (!isPresentation) {
        if (names(parts) != kDocxParts) throw failed("unexpected Word package part");
        const XMLNode document = parsePart(parts, mainPart);
        const XMLNode* body = document.child("body");
        if (document.name != "document" || document.attribute("xmlns:w") != OOXMLNamespaces::kWordprocessingML ||
            !body || body->all("tbl").size() != 1) {
            throw failed("Word table");
        }
        readBack = tableRows(*body->child("tbl"));
    } else {
        static const Regex slidePart(R"(^ppt/slides/(?:_rels/)?slide[1-9][0-9]*\.xml(?:\.rels)?$)");
        for (const auto& [name, bytes] : parts) {
            if (!kPptxFixedParts.contains(name) && !slidePart.matches(name)) {
                throw failed("unexpected presentation package part");
            }
        }
        const XMLNode presentation = parsePart(parts, mainPart);
        const XMLNode* slideList = presentation.child("sldIdLst");
        if (presentation.name != "presentation" ||
            presentation.attribute("xmlns:p") != OOXMLNamespaces::kPresentationML || !slideList ||
            slideList->children.empty() || slideList->children.size() > 21 ||
            !parts.contains("ppt/_rels/presentation.xml.rels")) {
            throw failed("presentation slides");
        }
        const XMLNode relationships = parsePart(parts, "ppt/_rels/presentation.xml.rels");
        std::set<std::string> seen;
        for (const XMLNode* slide : slideList->all("sldId")) {
            const auto id = slide->attribute("r:id");
            const XMLNode* relationship = nullptr;
            if (id) {
                for (const XMLNode& candidate : relationships.children) {
                    if (candidate.attribute("Id") == *id) {
                        relationship = &candidate;
                        break;
                    }
                }
            }
            if (!relationship || !relationship->attribute("Target")) throw failed("slide identity");
            const std::string target =
                OOXML::resolve(*relationship->attribute("Target"), "ppt/_rels/presentation.xml.rels");
            if (!seen.insert(target).second || !parts.contains(target)) throw failed("duplicate slide");
            const XMLNode root = parsePart(parts, target);
            if (root.name != "sld") throw failed("slide root");
            for (const XMLNode* table : search(root, "tbl")) {
                Rows rows = tableRows(*table);
                if (readBack.empty()) {
                    readBack = std::move(rows);
                } else {
                    if (rows.empty() || !textListEqual(rows.front(), readBack.front())) {
                        throw failed("repeated table header");
                    }
                    readBack.insert(readBack.end(), std::make_move_iterator(rows.begin() + 1),
                                    std::make_move_iterator(rows.end()));
                }
            }
        }
        if (const auto chart = parts.find("ppt/charts/chart1.xml"); chart != parts.end()) {
            if (expectedTable && !expectedChart) throw failed("unexpected chart");
            validateChartPackage(chart->second, parts, expectedTable, expectedChart);
        } else if (parts.contains("ppt/embeddings/chart-data.xlsx") || expectedChart) {
            throw failed("missing chart or orphaned chart workbook");
        }
    }

    if (readBack.empty() || readBack.size() > 201 || readBack.front().empty() || readBack.front().size() > 8) {
        throw failed("table dimensions");
    }
    for (const auto& row : readBack) {
        if (row.size() != readBack.front().size()) throw failed("table dimensions");
    }

    DocumentValidation validation;
    validation.structurallyValid = true;
    validation.validatorVersion = std::string(GeneratedDocumentProfile::kIdentifier);
    validation.warnings = {"Layout has not been rendered or checked in Word/PowerPoint."};
    if (expectedTable) {
        validateInput(*expectedTable, "Validation");
        Rows expected{expectedTable->columns};
        for (const auto& row : expectedTable->rows) {
            std::vector<std::string> texts;
            for (const SourceCell& cell : row) texts.push_back(cell.displayText());
            expected.push_back(std::move(texts));
        }
        if (!rowsEqual(readBack, expected)) throw failed("table cells differ from frozen source values");
        validation.sourceValuesVerified = true;
        validation.warnings.insert(validation.warnings.end(), expectedTable->warnings.begin(),
                                   expectedTable->warnings.end());
    }
    validation.outputSHA256 = OOXML::hash(data);
    return validation;
}

} // namespace vesk::documents::DocumentEngine
