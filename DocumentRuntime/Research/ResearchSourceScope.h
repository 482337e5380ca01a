#pragma once

// The closed set of sources that one research deliverable may cite: trusted
// local snapshots, accepted public sources with their exact URLs, and
// descriptive records for some of them. Built once per task and passed by
// value to every research model and writer; it never changes.

#include "Base/Time/Date.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

class ResearchSourceScope {
public:
    struct Record {
        enum class Kind { localSnapshot, publicSearch, publicPage, publicURL };

        std::string id;
        Kind kind = Kind::localSnapshot;
        std::string label;
        std::optional<Date> observedAt;
        std::string coverage;
        std::optional<std::string> provenanceURL;

        Record() = default;
        Record(std::string id, Kind kind, std::string label, std::optional<Date> observedAt, std::string coverage,
               std::optional<std::string> provenanceURL);

        /// "Local visible excerpt", "Public search snippet", "Public page
        /// excerpt" or "Public source URL".
        std::string_view kindLabel() const;
        /// The observation time as "2025-03-04T05:06:07Z", or "Not recorded".
        std::string observedUTC() const;
        /// id | raw kind | label | observedUTC | coverage | provenance, where
        /// the provenance is "No URL", "Provenance only: " and the URL for a
        /// local snapshot, or the URL. Fields are copied unescaped.
        std::string metadata() const;

        bool operator==(const Record&) const = default;
    };

    /// Snapshot identifiers collapse into a set; records keep their order.
    ResearchSourceScope(const std::vector<std::string>& localSnapshotIDs, std::map<std::string, std::string> publicSources,
                        std::vector<Record> records);

    const std::set<std::string>& localSnapshotIDs() const noexcept { return localSnapshotIDs_; }
    const std::map<std::string, std::string>& publicSources() const noexcept { return publicSources_; }
    const std::vector<Record>& records() const noexcept { return records_; }

    /// Checks one element's citations: at most 8 distinct, valid identifiers,
    /// each known to the scope; every URL exactly one accepted public URL;
    /// with `requiresEvidence` and a scope holding any evidence, at least one
    /// citation. Throws DocumentError::validationFailed with the one scope
    /// message.
    void validate(const std::optional<std::vector<std::string>>& ids, const std::vector<std::string>& urls,
                  bool requiresEvidence) const;

    /// The records to print for these citations, one per identifier, sorted
    /// by identifier; made-up records stand in for known identifiers without
    /// one. Identifiers and URLs outside the scope select nothing. Never
    /// fails.
    std::vector<Record> selectedRecords(const std::vector<std::string>& ids, const std::vector<std::string>& urls) const;

    bool operator==(const ResearchSourceScope&) const = default;

private:
    std::set<std::string> localSnapshotIDs_;
    std::map<std::string, std::string> publicSources_;
    std::vector<Record> records_;
};

/// The raw value of a kind: its case name.
std::string_view toString(ResearchSourceScope::Record::Kind kind);
/// The kind of a raw value (exact, case-sensitive), or nothing.
std::optional<ResearchSourceScope::Record::Kind> sourceRecordKind(std::string_view raw);

/// The message of every scope refusal.
inline constexpr std::string_view kSourceScopeMessage =
    "Use exact trusted local snapshot IDs or accepted public evidence; local evidence needs no public URL.";

} // namespace vesk::documents
