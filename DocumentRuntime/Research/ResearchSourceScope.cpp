#include "DocumentRuntime/Research/ResearchSourceScope.h"

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Research/ResearchText.h"

#include <algorithm>
#include <utility>

namespace vesk::documents {

namespace {

using Kind = ResearchSourceScope::Record::Kind;

constexpr std::pair<Kind, std::string_view> kKindRaw[] = {
    {Kind::localSnapshot, "localSnapshot"},
    {Kind::publicSearch, "publicSearch"},
    {Kind::publicPage, "publicPage"},
    {Kind::publicURL, "publicURL"},
};

[[noreturn]] void refuse() { throw DocumentError::validationFailed(std::string(kSourceScopeMessage)); }

} // namespace

std::string_view toString(Kind kind) { return rawCode(kKindRaw, kind); }

std::optional<Kind> sourceRecordKind(std::string_view raw) {
    for (const auto& [kind, text] : kKindRaw) {
        if (text == raw) return kind;
    }
    return std::nullopt;
}

ResearchSourceScope::Record::Record(std::string id, Kind kind, std::string label, std::optional<Date> observedAt,
                                    std::string coverage, std::optional<std::string> provenanceURL)
    : id(std::move(id)), kind(kind), label(std::move(label)), observedAt(observedAt), coverage(std::move(coverage)),
      provenanceURL(std::move(provenanceURL)) {}

std::string_view ResearchSourceScope::Record::kindLabel() const {
    switch (kind) {
    case Kind::localSnapshot: return "Local visible excerpt";
    case Kind::publicSearch: return "Public search snippet";
    case Kind::publicPage: return "Public page excerpt";
    case Kind::publicURL: return "Public source URL";
    }
    return "";
}

std::string ResearchSourceScope::Record::observedUTC() const {
    return observedAt ? researchtext::utcText(*observedAt) : "Not recorded";
}

std::string ResearchSourceScope::Record::metadata() const {
    std::string provenance = "No URL";
    if (provenanceURL) provenance = kind == Kind::localSnapshot ? "Provenance only: " + *provenanceURL : *provenanceURL;
    return researchtext::joined({id, std::string(toString(kind)), label, observedUTC(), coverage, provenance}, " | ");
}

ResearchSourceScope::ResearchSourceScope(const std::vector<std::string>& localSnapshotIDs,
                                         std::map<std::string, std::string> publicSources, std::vector<Record> records)
    : localSnapshotIDs_(localSnapshotIDs.begin(), localSnapshotIDs.end()), publicSources_(std::move(publicSources)),
      records_(std::move(records)) {}

void ResearchSourceScope::validate(const std::optional<std::vector<std::string>>& ids,
                                   const std::vector<std::string>& urls, bool requiresEvidence) const {
    const std::vector<std::string> cited = ids.value_or(std::vector<std::string>{});
    if (cited.size() > 8) refuse();
    if (std::set<std::string>(cited.begin(), cited.end()).size() != cited.size()) refuse();
    if (!std::all_of(cited.begin(), cited.end(), [](const std::string& id) { return researchtext::validIdentifier(id); })) {
        refuse();
    }
    for (const std::string& id : cited) {
        if (!localSnapshotIDs_.contains(id) && !publicSources_.contains(id)) refuse();
    }
    for (const std::string& url : urls) {
        const bool accepted = std::any_of(publicSources_.begin(), publicSources_.end(),
                                          [&](const auto& source) { return source.second == url; });
        if (!accepted) refuse();
    }
    const bool scopeHasEvidence = !localSnapshotIDs_.empty() || !publicSources_.empty();
    if (requiresEvidence && scopeHasEvidence && cited.empty() && urls.empty()) refuse();
}

std::vector<ResearchSourceScope::Record> ResearchSourceScope::selectedRecords(const std::vector<std::string>& ids,
                                                                              const std::vector<std::string>& urls) const {
    std::set<std::string> selected(ids.begin(), ids.end());
    for (const std::string& url : std::set<std::string>(urls.begin(), urls.end())) {
        const auto record = std::find_if(records_.begin(), records_.end(), [&](const Record& r) {
            return r.kind != Kind::localSnapshot && r.provenanceURL == url;
        });
        if (record != records_.end()) {
            selected.insert(record->id);
            continue;
        }
        // The map iterates in ascending key order: the first match sorts first.
        for (const auto& [id, sourceURL] : publicSources_) {
            if (sourceURL == url) {
                selected.insert(id);
                break;
            }
        }
    }
    std::vector<Record> out;
    for (const std::string& id : selected) {
        const auto record = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.id == id; });
        if (record != records_.end()) {
            out.push_back(*record);
        } else if (localSnapshotIDs_.contains(id)) {
            out.emplace_back(id, Kind::localSnapshot, "Visible source", std::nullopt,
                             "Partial visible excerpt; capture metadata unavailable", std::nullopt);
        } else if (const auto source = publicSources_.find(id); source != publicSources_.end()) {
            out.emplace_back(id, Kind::publicURL, "Public reference", std::nullopt,
                             "Returned public URL; coverage metadata unavailable", source->second);
        }
    }
    return out;
}

} // namespace vesk::documents
