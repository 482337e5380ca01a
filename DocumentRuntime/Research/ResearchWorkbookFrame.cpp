#include "DocumentRuntime/Research/ResearchWorkbookFrame.h"

#include "DocumentRuntime/Docx/DocumentAuthorDocx.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Research/ResearchWorkbook.h"

namespace vesk::documents::ResearchWorkbook {

std::string letter(std::size_t index) { return std::string(1, static_cast<char>('A' + index)); }

std::string sheetPart(std::size_t number) { return "xl/worksheets/sheet" + std::to_string(number) + ".xml"; }

void addRelationships(BoundedZIP::Parts& parts, std::size_t sheetCount, bool withStyles) {
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "xl/workbook.xml"}});
    std::vector<OOXML::Relationship> workbook;
    for (std::size_t n = 1; n <= sheetCount; ++n) {
        workbook.push_back({"rId" + std::to_string(n), "worksheet", "worksheets/sheet" + std::to_string(n) + ".xml"});
    }
    if (withStyles) workbook.push_back({"rIdStyles", "styles", "styles.xml"});
    parts["xl/_rels/workbook.xml.rels"] = OOXML::relationships(workbook);
}

crypto::Bytes contentTypes(std::size_t sheetCount, const std::vector<Override>& before,
                           const std::vector<Override>& after) {
    std::vector<Override> overrides{
        {"xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"}};
    overrides.insert(overrides.end(), before.begin(), before.end());
    for (std::size_t n = 1; n <= sheetCount; ++n) overrides.emplace_back(sheetPart(n), kWorksheetContentType);
    overrides.insert(overrides.end(), after.begin(), after.end());
    return DocumentAuthor::contentTypes(overrides, false);
}

} // namespace vesk::documents::ResearchWorkbook
