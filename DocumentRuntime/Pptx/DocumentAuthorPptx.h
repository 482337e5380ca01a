#pragma once

// The presentation writer: one frozen table and a title as a 16:9
// PresentationML package. The table is split into slides that fit the slide
// height, each repeating the header row; an optional column chart follows on
// one last slide. Also the pieces other presentation writers reuse: the text
// width model and line estimate, the slide, master, layout, theme and
// presentation parts, and the text boxes. Every function is pure.

#include "Base/Crypto/Bytes.h"
#include "DocumentWorkerProtocol/Tables/ChartSelection.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents::DocumentAuthor {

/// One slide's worth of table rows (cell texts), the header row first.
using TablePage = std::vector<std::vector<std::string>>;

/// Slide geometry in EMU (12,700 per point).
inline constexpr std::int64_t kSlideWidth = 12192000;
inline constexpr std::int64_t kSlideHeight = 6858000;
inline constexpr std::int64_t kContentX = 609600;
inline constexpr std::int64_t kContentWidth = 10972800;
inline constexpr std::int64_t kContentY = 1371600;
inline constexpr std::int64_t kUsableTableHeight = 4650000;
inline constexpr std::int64_t kMinimumRowHeight = 411480;
inline constexpr std::int64_t kChartHeight = 4572000;
inline constexpr std::size_t kMaximumTableSlides = 20;

/// The package bytes: the table slides, then the chart slide when `chart` is
/// given. Expects a table the engine's input checks accepted (at least one
/// body row; with a chart, two valid columns). Throws DocumentError:
/// unsupported when a row cannot fit a slide under the header or a slide
/// title needs more than two lines, resourceLimit past 20 table slides, and
/// whatever the chart workbook or BoundedZIP::write throws. Checks run in
/// that order; nothing is returned on failure.
crypto::Bytes pptx(const SourceTable& table, std::string_view title, const std::optional<ChartSelection>& chart);

/// The table as slide pages: header plus as many body rows (display texts)
/// as fit 4,650,000 EMU. Throws unsupported when the header and one row do
/// not fit together, resourceLimit for more than 20 pages. No body rows, no
/// pages.
std::vector<TablePage> tablePages(const SourceTable& table);

/// The height in EMU of a table row of these cells at 14 points, the cells
/// sharing the table width equally; at least 411,480.
std::int64_t rowHeight(const std::vector<std::string>& cells);

/// Estimated wrapped lines of `text` at `fontSize` points in a line of
/// `widthPoints` points: a scalar at U+0300 or above and W, M, @ and % count
/// the full font size, every other scalar 0.65 of it; every line (split at
/// each line break, empty lines included) counts at least 1.
int estimatedLines(std::string_view text, double widthPoints, double fontSize);

/// The table frame (`p:graphicFrame`, shape id 3) of one page.
std::string presentationTable(const TablePage& page);

/// A text box shape: shape `id` at `y` with height `cy` (EMU), the full
/// content width, one run of `size` hundredths of a point.
std::string textBox(int id, std::int64_t y, std::int64_t cy, int size, std::string_view text);

/// The group header every shape tree starts with.
std::string groupHeader();

/// A slide: white background, the title box, `content` verbatim, the footer
/// box.
std::string slideXML(std::string_view title, std::string_view content, std::string_view footer);

/// The fixed slide master, slide layout and theme parts.
std::string masterXML();
std::string layoutXML();
std::string themeXML();

/// The presentation part for `slides` slides, slide i (from 0) related as
/// "rId" i + 2; "rId1" is the slide master.
std::string presentationXML(std::size_t slides);

/// The chart frame (`p:graphicFrame`, shape id 3) relating to the chart as
/// "rId2".
std::string chartFrame();

} // namespace vesk::documents::DocumentAuthor
