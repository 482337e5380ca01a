#include "Memory/Export/Exporter.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Memory/Export/DatabaseExport.h"
#include "Memory/Export/ExportFiles.h"
#include "Memory/Knowledge/TextFragments.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/Upkeep/DailySummarizer.h"
#include "VeskKit/Services/Config/AppDirectory.h"
#include "VeskKit/Services/Metering/UsageLedger.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>
#include <map>

namespace vesk::memory {

using namespace kit;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSlugCharacters = 60;
constexpr std::size_t kLinkedNameCharacters = 4;
constexpr int kEntityCards = 12;
constexpr std::size_t kSessionApps = 3;

/// Whether the character counts as a letter or a number: its first scalar is
/// alphabetic or has a numeric type.
bool isLetterOrNumber(std::string_view character) {
    std::int32_t offset = 0;
    UChar32 scalar = 0;
    U8_NEXT(character.data(), offset, static_cast<std::int32_t>(character.size()), scalar);
    if (scalar < 0) return false;
    return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

/// How many records share each key.
template <class Key>
std::map<std::string, int> tally(const std::vector<Key>& keys) {
    std::map<std::string, int> counts;
    for (const auto& key : keys) ++counts[key];
    return counts;
}

/// The key, and "-" with the id's slug when another record shares the key.
std::string fileStem(const std::string& key, const std::map<std::string, int>& counts, const std::string& id) {
    const auto it = counts.find(key);
    return it != counts.end() && it->second > 1 ? key + "-" + Exporter::slug(id) : key;
}

void writeFile(const fs::path& folder, const std::string& stem, const std::string& text) {
    kit::PrivateFiles::createDirectory(folder);
    kit::PrivateFiles::write(text, folder / (stem + ".md"));
}

std::string sessionLabel(const WorkSession& session) {
    if (session.title) return *session.title;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < session.apps.size() && i < kSessionApps; ++i) {
        names.push_back(AppDirectory::friendlyName(session.apps[i]));
    }
    return joined(names, ", ");
}

} // namespace

Exporter::Exporter(std::shared_ptr<const MemoryStore> store, std::string timeZone)
    : store_(std::move(store)), timeZone_(std::move(timeZone)) {}

std::string Exporter::slug(std::string_view text) {
    std::string out;
    text::forEachCharacter(text::lowercased(text), [&](std::string_view character) {
        if (isLetterOrNumber(character)) {
            out += character;
        } else if (out.empty() || out.back() != '-') {
            out += '-';
        }
        return true;
    });
    const std::size_t first = out.find_first_not_of('-');
    if (first == std::string::npos) return "untitled";
    out = out.substr(first, out.find_last_not_of('-') - first + 1);
    out = text::prefix(out, kSlugCharacters);
    return out.empty() ? "untitled" : out;
}

std::string Exporter::dayKey(std::int64_t millis) { return DailySummarizer::dayKey(Date::fromUnixMillis(millis), {}); }

std::string Exporter::dayKeyIn(std::int64_t millis) const {
    return DailySummarizer::dayKey(Date::fromUnixMillis(millis), timeZone_);
}

std::string Exporter::cardMarkdown(const Card& card, const std::set<std::string>& entityNames) {
    std::string body = card.body;
    for (const auto& name : entityNames) {
        if (text::characterCount(name) < kLinkedNameCharacters) continue;
        const std::size_t at = body.find(name);
        if (at != std::string::npos) body.replace(at, name.size(), "[[" + name + "]]");
    }
    return joined({"---", "type: " + std::string(toString(card.type)), "occurred: " + dayKey(card.occurredAt),
                   fmt::format("importance: {:.2f}", card.importance),
                   std::string("pinned: ") + (card.pinned ? "true" : "false"),
                   "source: " + std::string(toString(card.source)), "---", "", "# " + card.title, "", body},
                  "\n");
}

Exporter::ExportReport Exporter::exportMarkdown(const fs::path& folder, Date now) const {
    ExportReport report;
    report.root = folder;
    kit::PrivateFiles::createDirectory(folder);
    const std::int64_t nowMillis = now.unixMillis();
    const std::vector<Card> cards =
        store_->cardsInRange(ClosedRange{0, nowMillis}, std::nullopt, std::numeric_limits<int>::max());
    const std::vector<Entity> entities = store_->entities(std::nullopt);

    std::set<std::string> entityNames;
    std::vector<std::string> cardSlugs, entitySlugs, summaryDays;
    for (const auto& entity : entities) {
        entityNames.insert(entity.name);
        entitySlugs.push_back(slug(entity.name));
    }
    std::vector<const Card*> summaries;
    for (const auto& card : cards) {
        cardSlugs.push_back(slug(card.title));
        if (card.type == CardType::dailySummary) {
            summaries.push_back(&card);
            summaryDays.push_back(dayKeyIn(card.occurredAt));
        }
    }
    const auto cardCounts = tally(cardSlugs);
    const auto entityCounts = tally(entitySlugs);
    const auto dayCounts = tally(summaryDays);

    for (std::size_t i = 0; i < cards.size(); ++i) {
        const Card& card = cards[i];
        if (card.type == CardType::dailySummary) continue;
        const fs::path month = folder / "cards" / UsageLedger::monthKey(Date::fromUnixMillis(card.occurredAt), timeZone_);
        writeFile(month, fileStem(cardSlugs[i], cardCounts, card.id), cardMarkdown(card, entityNames));
        ++report.cardFiles;
    }

    for (std::size_t i = 0; i < entities.size(); ++i) {
        const Entity& entity = entities[i];
        std::vector<std::string> parts{"---", "kind: " + std::string(toString(entity.kind)),
                                       "aliases: [" + joined(entity.aliases, ", ") + "]", "---", "",
                                       "# " + entity.name};
        if (entity.summary) parts.push_back("\n" + *entity.summary);
        const auto edges = store_->edgesTouching(entity.id, nowMillis);
        if (!edges.empty()) parts.emplace_back("\n## Relations");
        for (const auto& edge : edges) {
            const bool outgoing = edge.src == entity.id;
            const auto other = store_->entity(outgoing ? edge.dst : edge.src);
            if (!other) continue;
            parts.push_back(std::string("- ") + (outgoing ? "→" : "←") + " " + edge.rel + " [[" + other->name + "]]");
        }
        const auto linked = store_->cardsForEntity(entity.id, kEntityCards);
        if (!linked.empty()) parts.emplace_back("\n## Recent memory");
        for (const auto& card : linked) parts.push_back("- [" + std::string(toString(card.type)) + "] " + card.title);
        writeFile(folder / "entities", fileStem(entitySlugs[i], entityCounts, entity.id), joined(parts, "\n"));
        ++report.entityFiles;
    }

    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const Card& summary = *summaries[i];
        std::vector<std::string> parts{"# " + summary.title, "", summary.body};
        // The calendar day, 23 or 25 hours long when the clocks change.
        if (const auto day = DailySummarizer::dayRange(Date::fromUnixMillis(summary.occurredAt), timeZone_)) {
            const auto sessions = store_->sessions(*day);
            if (!sessions.empty()) parts.emplace_back("\n## Sessions");
            for (const auto& session : sessions) {
                if (!session.title && session.apps.empty()) continue;
                parts.push_back("- " + sessionLabel(session));
            }
        }
        writeFile(folder / "days", fileStem(summaryDays[i], dayCounts, summary.id), joined(parts, "\n"));
        ++report.dayFiles;
    }
    return report;
}

void Exporter::exportJSON(const fs::path& folder, Date now) const {
    kit::PrivateFiles::createDirectory(folder);
    const std::int64_t nowMillis = now.unixMillis();
    const ClosedRange everything{0, nowMillis};
    json::Value dump = json::Value::object();
    dump["formatVersion"] = 1;
    dump["exportedAt"] = ExportFiles::iso8601(now);
    dump["cards"] = store_->cardsInRange(everything, std::nullopt, std::numeric_limits<int>::max());
    dump["entities"] = store_->entities(std::nullopt);
    dump["sessions"] = store_->sessions(everything);
    dump["profileFacts"] = store_->activeProfileFacts(nowMillis);
    kit::PrivateFiles::write(json::write(dump, json::WriteOptions::prettySorted()), folder / "memory.json");

    const fs::path moments = folder / "moments.jsonl";
    if (const auto* sqlite = dynamic_cast<const SQLiteMemoryStore*>(store_.get())) {
        DatabaseExport::exportMomentsJSONL(*sqlite, moments);
        return;
    }
    ExportFiles::writeEmptyFile(moments);
    ExportFiles::LineFile out(moments);
    for (const auto& moment : store_->moments(everything, std::nullopt)) {
        json::OrderedValue line;
        to_json(line, moment);
        out.appendLine(json::write(line, json::WriteOptions::inOrder()));
    }
    out.synchronize();
}

} // namespace vesk::memory
