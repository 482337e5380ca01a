#pragma once

// The engine's only spreadsheet reader: an immutable view of one XLSX file.
//
// Construction runs the package check and reads the workbook-level parts
// and the worksheets from that check's own parse of each part, so a request
// parses every part once; a worksheet's refusals are kept until an operation
// reads that sheet. The reader never evaluates formulas, never looks outside
// the package and refuses rather than guesses whenever a part is ambiguous;
// every refusal is a DocumentError whose detail names the structure that
// failed.

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Cells/CellAddress.h"
#include "DocumentRuntime/Cells/CellRange.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Workbook/WorksheetReader.h"
#include "DocumentWorkerProtocol/Records/WorkbookInspection.h"
#include "DocumentWorkerProtocol/Tables/SourceCell.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"
#include "DocumentWorkerProtocol/Tables/TableSelection.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vesk::documents {

class WorkbookReader {
public:
    struct Sheet {
        /// The name exactly as the workbook writes it.
        std::string name;
        /// Any state but "visible" (hidden and very hidden alike).
        bool hidden = false;
        /// The worksheet's part name, resolved from the workbook relationships.
        std::string path;
        bool operator==(const Sheet&) const = default;
    };

    /// One worksheet part as operations read it.
    using ParsedSheet = ParsedWorksheet;

    static constexpr std::size_t kMaximumSourceNameBytes = 512;
    static constexpr std::size_t kMaximumSheets = 64;
    static constexpr std::size_t kMaximumSheetNameCharacters = 64;
    static constexpr std::size_t kMaximumSharedStrings = 50'000;
    static constexpr std::size_t kMaximumSharedStringCharacters = 32'768;
    static constexpr std::size_t kMaximumFormatCodeCharacters = 256;
    static constexpr std::size_t kMaximumPopulatedCells = 50'000;
    static constexpr int kMaximumSelectedColumns = 8;
    static constexpr int kMaximumDataRows = 200;
    static constexpr std::size_t kMaximumHeaderCharacters = 120;
    static constexpr std::size_t kMaximumCellTextCharacters = 2'000;

    /// Checks the package and reads the workbook-level parts. Throws
    /// DocumentError (or CancellationError from the package check).
    WorkbookReader(crypto::ByteView data, std::string_view sourceName);

    const std::string& sourceName() const noexcept { return sourceName_; }
    const std::string& sourceSHA256() const noexcept { return sourceSHA256_; }
    bool uses1904Dates() const noexcept { return uses1904Dates_; }
    const std::string& calculationMode() const noexcept { return calculationMode_; }
    const std::vector<Sheet>& sheets() const noexcept { return sheets_; }
    const std::vector<std::string>& sharedStrings() const noexcept { return sharedStrings_; }
    /// Per cell format of the style sheet, its number-format code or nothing.
    const std::vector<std::optional<std::string>>& styles() const noexcept { return styles_; }
    const BoundedZIP::Parts& parts() const noexcept { return parts_; }

    /// Every worksheet summarised; the first sheet that fails to parse ends it.
    WorkbookInspection inspection() const;

    /// One worksheet of this reader: read during construction when the
    /// package check parsed its part, else parsed now. Throws the sheet's
    /// refusal.
    std::shared_ptr<const ParsedSheet> parsed(const Sheet& sheet) const;

    /// Reads one rectangular range of a visible worksheet as a table.
    /// `acceptedEmptyFormulaCells` names formula cells whose saved result may
    /// be empty. Checks the current task's cancellation before each row.
    SourceTable table(const TableSelection& selection,
                      const std::unordered_set<CellAddress>& acceptedEmptyFormulaCells = {}) const;

    /// A plain decimal number: at most 64 characters, an optional sign,
    /// digits with an optional fraction (or a fraction alone), an optional
    /// exponent, and finite as a double.
    static bool validNumber(std::string_view text);

    /// Whether the lower-cased code is one of the date (or time) codes whose
    /// serial numbers the reader turns into calendar texts.
    static bool isDateFormat(std::string_view code);
    static bool isTimeFormat(std::string_view code);

private:
    static const std::map<int, std::string>& builtinFormats();
    static bool isoDateOnly(std::string_view text);

    SourceCell cell(const ParsedSheet& worksheet, const ParsedSheet::Cell* node, CellAddress address, bool hidden,
                    bool allowCache, bool acceptEmptyFormula) const;
    std::string excelDate(std::string_view text, const std::string& address, const std::string& format) const;

    std::string sourceName_;
    std::string sourceSHA256_;
    bool uses1904Dates_ = false;
    std::string calculationMode_;
    std::vector<Sheet> sheets_;
    std::vector<std::string> sharedStrings_;
    std::vector<std::optional<std::string>> styles_;
    BoundedZIP::Parts parts_;
    /// The worksheets read during construction, by part name: the sheet or
    /// its refusal.
    struct ReadWorksheet {
        std::shared_ptr<const ParsedSheet> sheet;
        std::optional<DocumentError> failure;
    };
    std::map<std::string, ReadWorksheet, std::less<>> worksheets_;
};

} // namespace vesk::documents
