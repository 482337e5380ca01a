// The store's privacy eraser: everything the memory database holds about a
// closed window of time, and everything derived from it, removed in one
// write transaction that ends with one audit entry. Files are never touched
// here: the report names the frame and audio files of the deleted moments
// for the caller to remove.

#include "Base/Identifiers/UUIDv7.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <fmt/format.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::string_view kDropScratch =
    "DROP TABLE IF EXISTS privacy_moments; DROP TABLE IF EXISTS privacy_cards; "
    "DROP TABLE IF EXISTS privacy_entities; DROP TABLE IF EXISTS privacy_sessions";

/// The affected cards: those of the range, those drawn from its moments and
/// the day summaries of its sessions, closed over successors and over the
/// roll-ups that list a card already in the set.
constexpr std::string_view kAffectedCards = R"(INSERT INTO privacy_cards
WITH RECURSIVE affected(id) AS (
  SELECT id FROM cards WHERE created_at BETWEEN ? AND ? OR occurred_at BETWEEN ? AND ?
  UNION SELECT card_id FROM card_moments WHERE moment_id IN privacy_moments
  UNION SELECT cards.id FROM cards, json_each(CASE WHEN json_valid(cards.meta) THEN cards.meta END,
                                              '$.rollup_session_ids') AS item
        WHERE cards.type = 'daily_summary' AND item.value IN privacy_sessions
  UNION SELECT cards.superseded_by FROM cards JOIN affected ON cards.id = affected.id
        WHERE cards.superseded_by IS NOT NULL
  UNION SELECT cards.id FROM cards, json_each(CASE WHEN json_valid(cards.meta) THEN cards.meta END,
                                              '$.rollup_source_ids') AS item
        JOIN affected ON item.value = affected.id
        WHERE cards.type IN ('reflection', 'daily_summary')
)
SELECT id FROM affected WHERE id IS NOT NULL)";

std::int64_t changed(Database& db, std::string_view sql, const StatementArguments& arguments = {}) {
    db.execute(sql, arguments);
    return db.changes();
}

} // namespace

std::vector<std::string> SQLiteMemoryStore::dayKeys(ClosedRange range) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString("yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    std::vector<std::string> keys;
    auto format = [&](UDate instant) {
        icu::UnicodeString text;
        formatter.format(instant, text);
        std::string key;
        text.toUTF8String(key);
        if (keys.empty() || keys.back() != key) keys.push_back(std::move(key));
    };
    const UDate end = static_cast<double>(range.upperBound);
    if (U_SUCCESS(status)) {
        calendar->setTime(static_cast<double>(range.lowerBound), status);
        while (U_SUCCESS(status)) {
            const UDate current = calendar->getTime(status);
            if (U_FAILURE(status) || current > end) break;
            format(current);
            calendar->add(UCAL_DATE, 1, status);
        }
    }
    format(end);
    return keys;
}

AttachmentPaths SQLiteMemoryStore::deletionAttachmentPaths(ClosedRange range) const {
    return writer_->read([&](Database& db) {
        AttachmentPaths paths;
        db.forEachRow("SELECT frame_path, audio_path FROM moments WHERE ts BETWEEN ? AND ?",
                      {range.lowerBound, range.upperBound}, [&](const Row& row) {
                          if (auto frame = row.optionalText("frame_path")) paths.frames.push_back(*frame);
                          if (auto audio = row.optionalText("audio_path")) paths.audio.push_back(*audio);
                      });
        return paths;
    });
}

RangeDeletionReport SQLiteMemoryStore::deleteRange(ClosedRange range) {
    const std::int64_t from = range.lowerBound;
    const std::int64_t to = range.upperBound;
    const std::vector<std::string> days = dayKeys(range);
    const Date now = clock_->now();
    const std::int64_t nowMs = nowMillis();

    return writer_->write([&](Database& db) {
        RangeDeletionReport report(0, 0, {}, 0);
        try {
            db.execute("CREATE TEMP TABLE privacy_moments (id TEXT PRIMARY KEY); "
                       "CREATE TEMP TABLE privacy_cards (id TEXT PRIMARY KEY); "
                       "CREATE TEMP TABLE privacy_entities (id TEXT PRIMARY KEY); "
                       "CREATE TEMP TABLE privacy_sessions (id TEXT PRIMARY KEY)");
            db.execute("INSERT INTO privacy_moments SELECT id FROM moments WHERE ts BETWEEN ? AND ?", {from, to});
            db.execute("INSERT INTO privacy_sessions SELECT DISTINCT session_id FROM moments "
                       "WHERE id IN privacy_moments AND session_id IS NOT NULL");
            db.execute("INSERT OR IGNORE INTO privacy_sessions SELECT id FROM sessions "
                       "WHERE started_at BETWEEN ? AND ? OR ended_at BETWEEN ? AND ?",
                       {from, to, from, to});

            db.forEachRow("SELECT id, frame_path, audio_path FROM moments WHERE id IN privacy_moments", {},
                          [&](const Row& row) {
                              if (row.optionalText("id")) ++report.deletedMoments;
                              if (auto frame = row.optionalText("frame_path")) report.deletedFramePaths.push_back(*frame);
                              if (auto audio = row.optionalText("audio_path")) report.deletedAudioPaths.push_back(*audio);
                          });

            db.execute(kAffectedCards, {from, to, from, to});
            report.deletedCards = db.fetchInt64("SELECT COUNT(id) FROM privacy_cards");

            db.execute("INSERT INTO privacy_entities SELECT DISTINCT entity_id FROM card_entities "
                       "WHERE card_id IN privacy_cards");
            db.execute("INSERT OR IGNORE INTO privacy_entities SELECT entity_id FROM observed_entity_sources "
                       "WHERE moment_id IN privacy_moments");
            db.execute("INSERT OR IGNORE INTO privacy_entities SELECT src FROM edges WHERE source_card IN privacy_cards "
                       "UNION SELECT dst FROM edges WHERE source_card IN privacy_cards");

            const std::string doomedFacts =
                "SELECT id FROM profile_facts WHERE source_card IN privacy_cards OR id IN "
                "(SELECT fact_id FROM profile_fact_sources WHERE card_id IN privacy_cards)";
            db.execute("DELETE FROM profile_confirmations WHERE fact_id IN (" + doomedFacts +
                           ") OR created_at BETWEEN ? AND ?",
                       {from, to});
            report.deletedProfileFacts =
                changed(db, "DELETE FROM profile_facts WHERE source_card IN privacy_cards OR id IN "
                            "(SELECT fact_id FROM profile_fact_sources WHERE card_id IN privacy_cards)");
            db.execute("DELETE FROM edges WHERE source_card IN privacy_cards OR src IN privacy_entities "
                       "OR dst IN privacy_entities");

            db.execute("DELETE FROM derived_card_identities WHERE card_id IN privacy_cards");
            db.execute("DELETE FROM task_title_claims WHERE card_id IN privacy_cards");
            db.execute("DELETE FROM cards WHERE id IN privacy_cards");
            db.execute("DELETE FROM card_moments WHERE moment_id IN privacy_moments");
            db.execute("DELETE FROM moments WHERE id IN privacy_moments");
            db.execute("DELETE FROM distillation_batches WHERE id NOT IN "
                       "(SELECT DISTINCT batch_id FROM distillation_batch_moments)");

            report.deletedActionObservations =
                changed(db, "DELETE FROM action_observations WHERE captured_at BETWEEN ? AND ?", {from, to});
            report.deletedActionSessions =
                changed(db, "DELETE FROM action_sessions WHERE created_at BETWEEN ? AND ? OR updated_at BETWEEN ? AND ?",
                        {from, to, from, to});

            const std::string touchedThreads = "SELECT DISTINCT thread_id FROM agent_messages WHERE ts BETWEEN ? AND ?";
            db.execute("DELETE FROM conversation_index WHERE thread_id IN (" + touchedThreads + ")", {from, to});
            db.execute("UPDATE agent_threads SET title = NULL WHERE id IN (" + touchedThreads + ")", {from, to});
            report.deletedAgentMessages = changed(db, "DELETE FROM agent_messages WHERE ts BETWEEN ? AND ?", {from, to});
            report.deletedAgentThreads = changed(
                db, "DELETE FROM agent_threads WHERE id NOT IN (SELECT DISTINCT thread_id FROM agent_messages)");

            db.execute("UPDATE moments SET session_id = NULL WHERE session_id IN privacy_sessions");
            db.execute("UPDATE cards SET session_id = NULL WHERE session_id IN privacy_sessions");
            report.deletedSessions = changed(db,
                                             "DELETE FROM sessions WHERE id IN privacy_sessions OR started_at BETWEEN ? "
                                             "AND ? OR ended_at BETWEEN ? AND ?",
                                             {from, to, from, to});

            report.deletedJournalDays = changed(db, "DELETE FROM journal_days WHERE day IN (" +
                                                        placeholders(days.size()) + ")",
                                                textArguments(days));
            db.execute("DELETE FROM profile_snapshots WHERE created_at BETWEEN ? AND ? OR EXISTS "
                       "(SELECT 1 FROM privacy_cards)",
                       {from, to});
            report.deletedKnowledgeImports =
                changed(db, "DELETE FROM knowledge_imports WHERE started_at BETWEEN ? AND ?", {from, to});

            // The entities without any card link or observed source go too;
            // they join the scratch set so that the edges naming them go with
            // them instead of dangling.
            db.execute("INSERT OR IGNORE INTO privacy_entities SELECT id FROM entities WHERE "
                       "NOT EXISTS (SELECT 1 FROM card_entities WHERE card_entities.entity_id = entities.id) AND "
                       "NOT EXISTS (SELECT 1 FROM observed_entity_sources WHERE "
                       "observed_entity_sources.entity_id = entities.id)");
            report.deletedOrphanedEntities = changed(db, "DELETE FROM entities WHERE id IN privacy_entities");
            db.execute("DELETE FROM edges WHERE src IN privacy_entities OR dst IN privacy_entities");

            const std::string detail = fmt::format(
                R"({{"from":{},"to":{},"moments":{},"cards":{},"action_sessions":{},"action_observations":{},)"
                R"("messages":{},"threads":{},"sessions":{},"journal_days":{},"imports":{},"entities":{}}})",
                from, to, report.deletedMoments, report.deletedCards, report.deletedActionSessions,
                report.deletedActionObservations, report.deletedAgentMessages, report.deletedAgentThreads,
                report.deletedSessions, report.deletedJournalDays, report.deletedKnowledgeImports,
                report.deletedOrphanedEntities);
            db.execute("INSERT INTO audit_log (id, ts, event, data_categories, detail) "
                       "VALUES (?, ?, 'delete_range', '[]', ?)",
                       {UUIDv7::generate(now), nowMs, detail});
            // The clean-up's backup copy would still hold what was deleted.
            discardCleanupBackup(nowMs, db);
        } catch (...) {
            try {
                db.execute(kDropScratch);
            } catch (...) {
            }
            throw;
        }
        try {
            db.execute(kDropScratch);
        } catch (...) {
        }
        return report;
    });
}

} // namespace vesk::memory
