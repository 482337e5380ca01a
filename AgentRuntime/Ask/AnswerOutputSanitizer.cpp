#include "AgentRuntime/Ask/AnswerOutputSanitizer.h"

#include "Base/Text/Regex.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/uchar.h>

#include <array>
#include <optional>

namespace vesk::agent {

namespace {

constexpr std::string_view kMarkerStart = "[[source:";
constexpr std::array<std::string_view, 4> kTagStarts{"<memory_source", "</memory_source", "<past_conversation",
                                                     "</past_conversation"};
constexpr std::array<std::string_view, 6> kRawPrefixes{"(id:", "id:", "(ref:", "ref:", "(moment:", "moment:"};
constexpr std::size_t kUUIDLength = 36;
/// More than any pattern needs: the longest prefix plus a whole UUID.
constexpr std::size_t kViewLimit = 64;

const Regex* completeRawIdentifier() {
    static const std::optional<Regex> regex = []() -> std::optional<Regex> {
        try {
            return Regex(R"(^(?:\s*\((?:id|ref|moment)\s*:\s*[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\)|\s*(?:id|ref|moment)\s*:\s*[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}))",
                         RegexOptions::caseInsensitive);
        } catch (const RegexError&) {
            return std::nullopt;
        }
    }();
    return regex ? &*regex : nullptr;
}

/// The first kViewLimit scalars of a text, case-folded: `lower` keeps
/// whitespace, `compact` drops it. `compactEnds[i]` is the byte offset in the
/// text just after the compact view's i-th scalar; `truncated` says the
/// compact view stopped at the limit.
struct Views {
    std::string lower;
    std::string compact;
    std::vector<std::size_t> compactEnds;
    std::size_t compactScalars = 0;
    bool truncated = false;
};

Views viewsOf(std::string_view text) {
    Views views;
    std::size_t lowerScalars = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [scalar, length] = text::decodeScalar(text, at);
        at += length;
        const auto lowered =
            static_cast<char32_t>(u_foldCase(static_cast<UChar32>(scalar), U_FOLD_CASE_DEFAULT));
        if (lowerScalars < kViewLimit) {
            text::appendUTF8(views.lower, lowered);
            ++lowerScalars;
        }
        if (!text::isWhitespaceOrNewline(scalar)) {
            if (views.compactScalars == kViewLimit) {
                views.truncated = true;
                break;
            }
            text::appendUTF8(views.compact, lowered);
            views.compactEnds.push_back(at);
            ++views.compactScalars;
        }
    }
    return views;
}

/// `view` is itself a beginning of `pattern` (the empty view is not).
bool beginsPattern(std::string_view view, std::string_view pattern) {
    return !view.empty() && view.size() <= pattern.size() && pattern.starts_with(view);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUUIDPrefix(std::string_view s, bool truncated) {
    if (truncated || s.size() > kUUIDLength) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHexDigit(s[i])) return false;
    }
    return true;
}

bool couldBecomeRawIdentifier(const Views& views) {
    const std::string_view compact = views.compact;
    if (compact.empty()) return false;
    for (auto prefix : kRawPrefixes) {
        if (beginsPattern(compact, prefix)) return true;
        if (compact.starts_with(prefix)) return isUUIDPrefix(compact.substr(prefix.size()), views.truncated);
    }
    return false;
}

bool mayStartRawIdentifier(std::string_view compact) {
    for (auto start : {"(id", "id", "(ref", "ref", "(moment", "moment"}) {
        if (compact.starts_with(start)) return true;
    }
    return false;
}

enum class Candidate { complete, open, ended };

/// Scans a marker or tag candidate from `from`: complete when `closing`
/// comes first (`end` is just past it), ended at a line break or, for a
/// marker, at a "]" that does not close it, open when neither is there yet.
Candidate scanCandidate(std::string_view text, std::size_t from, bool marker, bool final, std::size_t& end) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') return Candidate::ended;
        if (marker && c == ']') {
            if (i + 1 == text.size()) return final ? Candidate::ended : Candidate::open;
            if (text[i + 1] != ']') return Candidate::ended;
            end = i + 2;
            return Candidate::complete;
        }
        if (!marker && c == '>') {
            end = i + 1;
            return Candidate::complete;
        }
    }
    return Candidate::open;
}

} // namespace

std::string AnswerOutputSanitizer::consume(std::string_view chunk) {
    pending_ += chunk;
    return drain(false);
}

std::string AnswerOutputSanitizer::finish() { return drain(true); }

std::string AnswerOutputSanitizer::drain(bool final) {
    std::string output;
    std::size_t start = 0; // pending_ begins here; the consumed head is erased once at the end
    const auto releaseOne = [&](std::string_view rest) {
        const std::size_t length = text::decodeScalar(rest, 0).length;
        output.append(rest.substr(0, length));
        start += length;
    };
    for (;;) {
        const std::string_view rest = std::string_view(pending_).substr(start);
        if (rest.empty()) break;
        const Views views = viewsOf(rest);

        if (views.compact.starts_with(kMarkerStart)) {
            std::size_t end = 0;
            const std::size_t afterColon = views.compactEnds[kMarkerStart.size() - 1];
            const Candidate candidate = scanCandidate(rest, afterColon, true, final, end);
            if (candidate == Candidate::complete) {
                start += end;
                continue;
            }
            if (candidate == Candidate::open) break;
            releaseOne(rest);
            continue;
        }

        bool tagHandled = false;
        bool stop = false;
        for (auto tag : kTagStarts) {
            if (!views.lower.starts_with(tag)) continue;
            std::size_t end = 0;
            const Candidate candidate = scanCandidate(rest, tag.size(), false, final, end);
            if (candidate == Candidate::complete) {
                start += end;
            } else if (candidate == Candidate::open) {
                stop = true;
            } else {
                releaseOne(rest);
            }
            tagHandled = true;
            break;
        }
        if (stop) break;
        if (tagHandled) continue;

        if (mayStartRawIdentifier(views.compact)) {
            if (const Regex* regex = completeRawIdentifier()) {
                const std::size_t bound =
                    views.compactEnds.empty() ? rest.size() : views.compactEnds.back();
                if (auto match = regex->firstMatch(rest.substr(0, bound)); match && match->begin() == 0) {
                    start += match->end();
                    continue;
                }
            }
        }

        if (couldBecomeRawIdentifier(views)) {
            if (final) {
                if (rest.find(':') == std::string_view::npos) output.append(rest);
                start = pending_.size();
            }
            break;
        }

        bool mayGrow = false;
        for (auto tag : kTagStarts) mayGrow = mayGrow || beginsPattern(views.lower, tag);
        mayGrow = mayGrow || beginsPattern(views.compact, kMarkerStart);
        if (mayGrow) break;

        releaseOne(rest);
    }
    if (final) {
        pending_.clear();
    } else {
        pending_.erase(0, start);
    }
    return output;
}

} // namespace vesk::agent
