#pragma once

// The tables and native charts of a research Word report, and the check of
// their charts after the package was read back. `ResearchWordDataAuthor`
// builds what the Word document writer inserts; `ResearchWordDocument`
// writes the whole DOCX package and proves it before returning it.

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Research/ResearchPresentation.h"
#include "DocumentRuntime/Research/ResearchSourceScope.h"
#include "DocumentRuntime/Research/ResearchWordReport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

namespace ResearchWordDataAuthor {

/// What the report's tables and charts add to the document.
struct Supplement {
    /// Every table (each followed by an empty paragraph), then every chart
    /// paragraph.
    std::string bodyXML;
    /// Every table cell's text, unescaped, in document order.
    std::vector<std::string> tableTexts;
    /// Chart parts, embedded workbooks, their relationships and the
    /// document's relationships; empty without charts.
    BoundedZIP::Parts packageParts;
    /// Content-type entries for the chart parts and the "xlsx" default;
    /// empty without charts.
    std::string contentTypes;
};

/// The supplement of a validated report. Throws validationFailed ("Missing
/// Word table dataset.", "Missing Word chart dataset.") and the errors of
/// the calculations and chart workbooks.
Supplement make(const ResearchWordReport& content, const std::vector<ResearchPresentation::Dataset>& datasets,
                bool zeroBaseline);

/// Proves the charts of a package read back from its bytes.
void verify(const BoundedZIP::Parts& parts, const ResearchWordReport& content,
            const std::vector<ResearchPresentation::Dataset>& datasets, bool zeroBaseline);

/// The text a table shows for a number: whole values without decimals,
/// others in their shortest form; percent columns times 100 with two
/// decimals and "%".
std::string tableNumberText(double value, bool percent);

} // namespace ResearchWordDataAuthor

namespace ResearchWordDocument {

/// The DOCX package of a research Word report. Throws resourceLimit("Word
/// report title") for an empty title, one over 120 characters or holding a
/// control character, the report's validation errors, the supplement's and
/// the engine's errors, and validationFailed when the package does not read
/// back as written.
crypto::Bytes make(std::string_view title, const ResearchWordReport& content,
                   const std::vector<std::string>& allowedSources, const std::optional<ResearchSourceScope>& sourceScope,
                   const std::vector<ResearchPresentation::Dataset>& datasets, bool requiresChart);

} // namespace ResearchWordDocument

} // namespace vesk::documents
