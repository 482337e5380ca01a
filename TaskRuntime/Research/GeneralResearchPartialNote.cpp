#include "TaskRuntime/Research/GeneralResearchPartialNote.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "TaskRuntime/Digests/TaskDigests.h"

#include <optional>

namespace vesk::tasks {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

char32_t safeScalar(char32_t scalar) {
    if (scalar == U'\t' || scalar == U'\r') return U' ';
    if (scalar == U'\n') return scalar;
    if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) return kReplacement;
    if ((scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069)) return kReplacement;
    return scalar;
}

class NoteWriter {
public:
    void line(std::string_view text) {
        text_.append(text);
        text_.push_back('\n');
    }
    void empty() { text_.push_back('\n'); }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

std::string cellLine(const GeneralResearchCell& cell) {
    return "- " + GeneralResearchPartialNote::safe(cell.subject) + " \u2014 " +
           GeneralResearchPartialNote::safe(cell.criterion);
}

void writeCounts(NoteWriter& out, const GeneralResearchProgress& progress) {
    using Note = GeneralResearchPartialNote;
    if (progress.brief.question && !progress.brief.question->empty()) {
        out.line("Question: " + Note::safe(*progress.brief.question));
        out.empty();
    }
    out.line("Page attempts: " + std::to_string(progress.pageAttempts) + " / " +
             std::to_string(progress.brief.maximumPageAttempts));
    out.line("Available sources: " + std::to_string(progress.sources.size()));
    out.line("Unavailable pages: " + std::to_string(progress.unavailablePages));
    out.line("Unresolved page attempts: " + std::to_string(progress.unresolvedPages));
    out.empty();
}

void writeSources(NoteWriter& out, const GeneralResearchProgress& progress) {
    using Note = GeneralResearchPartialNote;
    out.line("Sources:");
    if (progress.sources.empty()) {
        out.line("None available yet.");
        return;
    }
    std::size_t number = 0;
    for (const auto& source : progress.sources) {
        out.line("[" + std::to_string(++number) + "] " + Note::safe(source.title));
        out.line(Note::safe(source.finalURL));
        out.line("Retrieved excerpt (untrusted page text):");
        const std::string excerpt = Note::safe(source.excerpt);
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = excerpt.find('\n', start);
            out.line("  " + excerpt.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        out.empty();
    }
}

/// 1-based position of the source `id` (the last one when repeated).
std::optional<std::size_t> sourceNumber(const GeneralResearchProgress& progress, const UUID& id) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < progress.sources.size(); ++i) {
        if (progress.sources[i].id == id) found = i + 1;
    }
    return found;
}

void writeClaims(NoteWriter& out, const GeneralResearchProgress& progress) {
    using Note = GeneralResearchPartialNote;
    out.empty();
    out.line("Candidate interpretations (unverified):");
    const auto& claims = progress.candidateClaims;
    if (claims.empty()) out.line("None recorded.");
    for (std::size_t i = 0; i < claims.size() && i < Note::kMaximumListedItems; ++i) {
        const auto& claim = claims[i];
        const auto number = sourceNumber(progress, claim.sourceID);
        const char* label = claim.kind == GeneralResearchClaimKind::quotedSource ? "excerpt-anchored" : "inference";
        out.line("- " + Note::safe(claim.subject) + " / " + Note::safe(claim.criterion) + ": " +
                 Note::safe(claim.value) + " (source [" + (number ? std::to_string(*number) : "?") + "], " +
                 label + ")");
    }
    if (claims.size() > Note::kMaximumListedItems) {
        out.line(std::to_string(claims.size() - Note::kMaximumListedItems) +
                 " more candidate interpretations omitted.");
    }
}

void writeConflicts(NoteWriter& out, const GeneralResearchProgress& progress) {
    using Note = GeneralResearchPartialNote;
    out.empty();
    out.line("Possible conflicting candidate values (needs source verification):");
    const auto& conflicts = progress.candidateConflicts;
    if (conflicts.empty()) out.line("None detected by exact claim key.");
    for (std::size_t i = 0; i < conflicts.size() && i < Note::kMaximumListedItems; ++i) {
        const auto& conflict = conflicts[i];
        out.line("- " + Note::safe(conflict.subject) + " / " + Note::safe(conflict.criterion) + " (" +
                 Note::safe(conflict.claimKey) + ")");
    }
    if (conflicts.size() > Note::kMaximumListedItems) {
        out.line(std::to_string(conflicts.size() - Note::kMaximumListedItems) + " more possible conflicts omitted.");
    }
}

} // namespace

std::string GeneralResearchPartialNote::safe(std::string_view input) {
    std::string mapped;
    mapped.reserve(input.size());
    for (std::size_t offset = 0; offset < input.size();) {
        const auto decoded = text::decodeScalar(input, offset);
        text::appendUTF8(mapped, safeScalar(decoded.scalar));
        offset += decoded.length;
    }
    return text::prefix(mapped, kMaximumFieldCharacters);
}

GeneralResearchPartialNote GeneralResearchPartialNote::make(const GeneralResearchProgress& progress) {
    NoteWriter out;
    writeCounts(out, progress);
    writeSources(out, progress);

    out.line("Possible evidence coverage (not claim verification):");
    const auto covered = sortedCells(progress.candidateCoveredCells);
    if (covered.empty()) out.line("None tagged yet.");
    for (const auto& cell : covered) out.line(cellLine(cell));

    writeClaims(out, progress);
    writeConflicts(out, progress);

    out.empty();
    out.line("Still missing or not tagged:");
    const auto missing = sortedCells(progress.missingCandidateCells());
    if (missing.empty()) out.line("No checklist cell is missing a candidate source.");
    for (const auto& cell : missing) out.line(cellLine(cell));

    GeneralResearchPartialNote note;
    note.text = out.take();
    note.sha256 = sha256Hex(note.text);
    for (const auto& source : progress.sources) note.sourceIDs.push_back(source.id);
    return note;
}

} // namespace vesk::tasks
