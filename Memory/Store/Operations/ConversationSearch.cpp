// Finding earlier conversations that match a text. Single messages are
// ranked by the full-text engine and grouped by thread around their best
// match; a thread is recalled only when its matching messages near that
// match share enough words with the query (two words, or one distinctive
// long word), so no thread comes back on one common word.

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Memory/Knowledge/TextFragments.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <map>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr int kWindowSize = 6;
constexpr int kMinimumCandidateRows = 24;

/// Words that alone never confirm a match: they appear in any talk about
/// earlier conversations.
const std::set<std::string>& genericConversationTerms() {
    static const std::set<std::string> terms{"project",    "prosjekt",  "conversation", "samtale", "discussion",
                                             "diskusjon", "continue", "fortsett",     "earlier", "tidligere"};
    return terms;
}

/// The words of three or more characters of the text, folded for case and
/// diacritics.
std::set<std::string> conversationConfidenceTokens(std::string_view text) {
    const std::string folded = text::lowercased(
        text::folding(text, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive, ""));
    std::set<std::string> out;
    for (auto& piece : alphanumericRuns(folded)) {
        if (text::characterCount(piece) >= 3) out.insert(std::move(piece));
    }
    return out;
}

struct Candidate {
    std::string threadId;
    double rank = 0;
    std::int64_t matchedAt = 0;
    std::string anchorID;
    std::set<std::string> matchedIDs;
};

bool isConfident(const std::set<std::string>& query, const std::set<std::string>& matched) {
    std::vector<std::string> shared;
    std::set_intersection(query.begin(), query.end(), matched.begin(), matched.end(), std::back_inserter(shared));
    if (shared.size() >= 2) return true;
    return shared.size() == 1 && text::characterCount(shared.front()) >= 6 &&
           !genericConversationTerms().contains(shared.front());
}

} // namespace

std::vector<ConversationSearchHit> SQLiteMemoryStore::searchConversations(
    const std::string& query, const std::optional<std::string>& excludingThreadId, int limit) const {
    return searchConversations(query, excludingThreadId, std::nullopt, limit);
}

std::vector<ConversationSearchHit> SQLiteMemoryStore::searchConversations(
    const std::string& query, const std::optional<std::string>& excludingThreadId,
    const std::optional<ClosedRange>& range, int limit) const {
    const std::string match = ftsQuery(query);
    if (match.empty() || limit <= 0) return {};

    return writer_->read([&](Database& db) {
        std::string sql =
            "SELECT agent_messages.id, agent_messages.thread_id, agent_messages.ts, bm25(agent_messages_fts) AS "
            "fts_rank FROM agent_messages_fts JOIN agent_messages ON agent_messages.rowid = agent_messages_fts.rowid "
            "WHERE agent_messages_fts MATCH ? AND agent_messages.role != ?";
        StatementArguments arguments{match, "tool"};
        if (excludingThreadId) {
            sql += " AND agent_messages.thread_id != ?";
            arguments.emplace_back(*excludingThreadId);
        }
        if (range) {
            sql += " AND agent_messages.ts BETWEEN ? AND ?";
            arguments.emplace_back(range->lowerBound);
            arguments.emplace_back(range->upperBound);
        }
        sql += " ORDER BY fts_rank ASC, agent_messages.ts DESC, agent_messages.id ASC LIMIT ?";
        arguments.emplace_back(std::max<std::int64_t>(std::int64_t{8} * limit, kMinimumCandidateRows));

        std::vector<Candidate> candidates;
        std::map<std::string, std::size_t> byThread;
        db.forEachRow(sql, arguments, [&](const Row& row) {
            auto id = row.optionalText("id");
            auto threadId = row.optionalText("thread_id");
            auto ts = row.optionalInt64("ts");
            if (!id || !threadId || !ts) return;
            auto [it, added] = byThread.emplace(*threadId, candidates.size());
            if (added) candidates.push_back({*threadId, row.optionalReal("fts_rank").value_or(0), *ts, *id, {}});
            candidates[it->second].matchedIDs.insert(*id);
        });
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.rank != b.rank) return a.rank < b.rank;
            return a.threadId < b.threadId;
        });
        if (candidates.size() > static_cast<std::size_t>(limit)) candidates.resize(static_cast<std::size_t>(limit));

        const std::set<std::string> queryWords = conversationConfidenceTokens(query);
        std::vector<ConversationSearchHit> hits;
        for (const auto& candidate : candidates) {
            auto thread = fetchRecord<AgentThread>(db, candidate.threadId);
            if (!thread) continue;
            auto index = fetchRecord<ConversationIndexRecord>(db, candidate.threadId);
            if (!index) continue;
            auto window = fetchRecords<AgentMessage>(
                db,
                "WHERE thread_id = ? AND role != 'tool' ORDER BY abs(ts - ?) ASC, (id = ?) DESC, ts DESC, id ASC "
                "LIMIT ?",
                {candidate.threadId, candidate.matchedAt, candidate.anchorID, std::int64_t{kWindowSize}});
            std::stable_sort(window.begin(), window.end(),
                             [](const AgentMessage& a, const AgentMessage& b) { return a.ts < b.ts; });

            std::vector<std::string> matchedTexts;
            std::set<std::string> matchedInWindow;
            for (const auto& message : window) {
                if (!candidate.matchedIDs.contains(message.id)) continue;
                matchedTexts.push_back(message.content);
                matchedInWindow.insert(message.id);
            }
            if (!isConfident(queryWords, conversationConfidenceTokens(joined(matchedTexts, " ")))) continue;
            hits.push_back(ConversationSearchHit{std::move(*thread), std::move(*index), std::move(window),
                                                 std::move(matchedInWindow), candidate.rank});
        }
        return hits;
    });
}

} // namespace vesk::memory
