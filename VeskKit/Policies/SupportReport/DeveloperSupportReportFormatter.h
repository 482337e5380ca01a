#pragma once

#include "VeskKit/Policies/SupportReport/DeveloperSupportReportInput.h"
#include "VeskKit/Services/Privacy/Redactor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// The plain-text developer support report of one conversation and its
/// recent tasks, safe to share: it states its privacy and scope rules at the
/// top, shows conversation text only where the user literally submitted it,
/// groups task events into correlated chains from accepted request to
/// terminal outcome, keeps process traces and audit rows apart as
/// uncorrelated metadata, fits every section into its byte budget and the
/// whole report into 256 KB. A pure function of its input.
class DeveloperSupportReportFormatter {
public:
    /// The cap on the whole report, in UTF-8 bytes.
    static constexpr std::size_t maximumByteCount = 262144;

    /// One pre-rendered row group of a section.
    struct ReportGroup {
        std::string text;
        /// A field of the row was shortened to fit its own limit.
        bool clipped = false;
    };

    explicit DeveloperSupportReportFormatter(Redactor redactor = Redactor()) : redactor_(redactor) {}

    std::string format(const DeveloperSupportReportInput& input) const;

    /// The one sanitiser of prose bound for the report.
    static std::string redactedDiagnosticText(std::string_view text);

    /// `text` when it fits `maximumBytes`; else its longest whole-character
    /// prefix of `maximumBytes - 3` bytes and "…".
    static std::string clippedUTF8(std::string_view text, std::size_t maximumBytes);
    /// As clippedUTF8 with the marker "\n\n[Report truncated at 256 KB]".
    static std::string boundedUTF8(std::string_view text, std::size_t maximumBytes);
    /// Unix milliseconds as 2026-03-01T09:15:02.481Z.
    static std::string timestamp(std::int64_t unixMillis);

    /// One titled section of groups within `budget` bytes (newest-first
    /// lists come out chronological when `oldestFirst` is set), saying how
    /// many groups it left out and whether fields were clipped.
    static std::string section(std::string_view title, const std::vector<ReportGroup>& groups, std::size_t budget,
                               std::string_view omittedDescription, bool oldestFirst,
                               std::size_t maximumGroups = SIZE_MAX);
    /// The correlated accepted-task chains: at most the newest six.
    static std::string taskChainSection(const std::vector<DeveloperTaskEvent>& events);
    static ReportGroup taskGroup(const DeveloperTaskEvent& event, std::size_t detailBytes);

private:
    Redactor redactor_;
};

} // namespace vesk::kit
