#include "AgentRuntime/Ask/AnswerSource.h"

#include "AgentRuntime/Ask/AnswerOutputSanitizer.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Store/MemoryStore.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/CloudContentProvenance.h"
#include "VeskKit/Records/URLComponents.h"
#include "VeskKit/Services/Config/AppDirectory.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <array>
#include <memory>
#include <utility>

namespace vesk::agent {

namespace {

constexpr std::size_t kReferenceCharacters = 160;
constexpr std::size_t kTitleCharacters = 160;
constexpr std::string_view kConversationPrefix = "conversation:";

/// A regular expression built once; nothing when ICU refuses it, and the
/// step that uses it is then skipped.
const Regex* compiled(std::string_view pattern) {
    try {
        return new Regex(pattern, RegexOptions::caseInsensitive);
    } catch (const RegexError&) {
        return nullptr;
    }
}

const Regex* markerRegex() {
    static const Regex* regex = compiled(R"(\[\[\s*source\s*:\s*([^\]\r\n]+)\]\])");
    return regex;
}

bool startsWithPathLike(std::string_view text) {
    return text.starts_with("/") || text.starts_with("~/") || text.starts_with("file://");
}

bool looksLikeUUID(std::string_view text) {
    if (text.size() == 36 && UUID::fromString(text)) return true;
    static const Regex* loose = compiled("^[0-9a-f]{8}-[0-9a-f-]{27,}$");
    return loose && loose->matches(text);
}

/// The chip label of a title, or nothing when the title is unusable.
std::optional<std::string> label(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    std::string trimmed = text::trimmingWhitespaceAndNewlines(*title);
    if (trimmed.empty() || text::characterCount(trimmed) > kTitleCharacters) return std::nullopt;
    if (looksLikeUUID(trimmed) || startsWithPathLike(trimmed)) return std::nullopt;
    static const Regex* dotted = compiled(R"(^[a-z0-9-]+(?:\.[a-z0-9-]+){2,}$)");
    if (dotted && dotted->matches(trimmed)) return std::nullopt;
    return trimmed;
}

std::string_view cardTypeLabel(kit::CardType type) {
    using T = kit::CardType;
    switch (type) {
    case T::task: return "Task";
    case T::decision: return "Decision";
    case T::idea: return "Idea";
    case T::problem: return "Problem";
    case T::fact: return "Memory";
    case T::preference: return "Preference";
    case T::research: return "Research";
    case T::browsing: return "Web activity";
    case T::meeting: return "Meeting";
    case T::reflection: return "Reflection";
    case T::media: return "Media";
    case T::questionOpen: return "Open question";
    case T::documentWork: return "Document";
    case T::communication: return "Conversation";
    case T::purchaseConsideration: return "Consideration";
    case T::journalEntry: return "Journal";
    case T::codeWork: return "Code work";
    case T::dailySummary: return "Daily summary";
    }
    return "Memory";
}

/// Unix milliseconds as an abbreviated date without time ("Jan 5, 2026").
std::string formattedDate(std::int64_t unixMillis, std::string_view localeName) {
    const icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeName).c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format) return {};
    icu::UnicodeString out;
    format->format(static_cast<UDate>(unixMillis), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::pair<std::optional<std::string>, std::optional<std::string>> sourceMetadata(
    const std::optional<std::string>& meta) {
    std::optional<std::string> appName;
    if (meta) {
        try {
            const json::Value object = json::parse(*meta);
            if (object.is_object()) {
                for (const char* key : {"app_name", "appName", "app"}) {
                    const auto entry = object.find(key);
                    if (entry == object.end() || !entry->is_string()) continue;
                    const auto& value = entry->get_ref<const std::string&>();
                    if (value.empty() || startsWithPathLike(value)) continue;
                    appName = value.find('.') != std::string::npos ? kit::AppDirectory::friendlyName(value) : value;
                    break;
                }
            }
        } catch (const json::JsonError&) {
        }
    }
    auto provenance = kit::CloudContentProvenance::recorded(meta);
    if (!provenance) provenance = kit::CloudContentProvenance::legacyHint(meta);
    if (!appName && provenance && !provenance->bundleIds.empty()) {
        appName = kit::AppDirectory::friendlyName(provenance->bundleIds.front());
    }
    std::optional<std::string> host;
    if (provenance) {
        for (const auto& url : provenance->urls) {
            const std::string full = url.find("://") == std::string::npos ? "https://" + url : url;
            const auto components = kit::URLComponents::parse(full);
            const auto found = components ? components->host() : std::nullopt;
            if (!found || found->empty()) continue;
            host = found->starts_with("www.") ? found->substr(4) : *found;
            break;
        }
    }
    return {appName, host};
}

std::optional<AnswerSource> conversationSource(const std::string& reference,
                                               const std::set<std::string>& historicalThreadIds,
                                               const memory::MemoryStore& store, std::string_view locale) {
    const std::string threadID = text::dropFirst(reference, kConversationPrefix.size());
    if (!historicalThreadIds.contains(threadID)) return std::nullopt;
    const auto thread = store.thread(threadID);
    if (!thread) return std::nullopt;
    auto title = label(thread->title);
    if (!title) return std::nullopt;
    return AnswerSource{reference, std::move(*title), "Conversation · " + formattedDate(thread->lastActiveAt, locale),
                        std::nullopt, std::nullopt};
}

std::optional<AnswerSource> cardSource(const std::string& reference, const std::set<std::string>& allowedCardIds,
                                       const memory::MemoryStore& store, std::string_view locale) {
    if (!allowedCardIds.contains(reference)) return std::nullopt;
    const auto card = store.card(reference);
    if (!card) return std::nullopt;
    auto title = label(card->title);
    if (!title) return std::nullopt;
    auto [appName, host] = sourceMetadata(card->meta);
    std::string detail = std::string(cardTypeLabel(card->type)) + " · " + formattedDate(card->occurredAt, locale);
    return AnswerSource{reference, std::move(*title), std::move(detail), std::move(appName), std::move(host)};
}

std::string replacingAll(const Regex* regex, std::string_view text, std::string_view replacement) {
    return regex ? regex->replaceAll(text, replacement) : std::string(text);
}

} // namespace

std::vector<std::string> AnswerSourceResolver::citedIDs(std::string_view text) {
    std::vector<std::string> references;
    const Regex* regex = markerRegex();
    if (!regex) return references;
    for (const auto& match : regex->allMatches(text)) {
        const std::string trimmed = text::trimmingWhitespaceAndNewlines(match.group(1).value_or(""));
        if (trimmed.empty()) continue;
        references.push_back(text::prefix(trimmed, kReferenceCharacters));
    }
    return references;
}

AnswerSourceResolver::Resolution AnswerSourceResolver::resolve(
    std::string_view text, const std::set<std::string>& allowedCardIds,
    const std::set<std::string>& historicalThreadIds, const memory::MemoryStore& store,
    const std::map<std::string, AnswerSource>& webSources, const std::vector<AnswerSource>& readWebSources,
    std::string_view locale) {
    Resolution resolution;
    std::set<std::string> seen;
    for (const auto& reference : citedIDs(text)) {
        if (!seen.insert(reference).second) continue;
        const std::string lower = text::lowercased(reference);
        std::optional<AnswerSource> source;
        if (lower.starts_with("web:")) {
            if (const auto found = webSources.find(lower); found != webSources.end()) source = found->second;
        } else if (lower.starts_with(kConversationPrefix)) {
            source = conversationSource(reference, historicalThreadIds, store, locale);
        } else {
            source = cardSource(reference, allowedCardIds, store, locale);
        }
        if (source) resolution.sources.push_back(std::move(*source));
    }
    for (const auto& read : readWebSources) {
        if (seen.insert(read.id).second) resolution.sources.push_back(read);
    }
    resolution.text = stripArtifacts(text);
    return resolution;
}

std::string AnswerSourceResolver::stripArtifacts(std::string_view text) {
    static const Regex* rawIdentifier = compiled(R"(\s*\(?(?:id|ref|moment)\s*:\s*[0-9a-f]{8}-[0-9a-f-]{27,}\)?)");
    static const Regex* memoryTag = compiled(R"(</?(?:memory_source|past_conversation)\b[^>]*>)");
    static const Regex* spaceBeforePunctuation = compiled(R"([ \t]+([.,;:!?]))");
    static const Regex* blankLine = compiled(R"(\n[ \t]+\n)");

    std::string result = replacingAll(markerRegex(), text, "");
    result = replacingAll(rawIdentifier, result, "");
    result = replacingAll(memoryTag, result, "");
    AnswerOutputSanitizer pass;
    std::string sanitized = pass.consume(result);
    sanitized += pass.finish();
    result = replacingAll(spaceBeforePunctuation, sanitized, "$1");
    result = replacingAll(blankLine, result, "\n\n");
    return text::trimmingWhitespaceAndNewlines(result);
}

} // namespace vesk::agent
