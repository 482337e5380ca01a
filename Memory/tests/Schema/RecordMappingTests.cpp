// Record mappings: every stored record written and read back unchanged, the
// column encodings (lists as canonical JSON, Booleans, enumerations), the
// insert/update/save rules and the decoding failures.

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

Card sampleCard() {
    return Card{"c1", 1000, 900, CardType::purchaseConsideration, "Title", "Body", 0.25, true,
                CardSource::userExplicit, "s1", R"({"a":1})", "c2", 1500, "claim"};
}

Entity sampleEntity() {
    Entity e;
    e.id = "e1";
    e.kind = EntityKind::person;
    e.name = "Kari";
    e.aliases = {"K", "Kari N."};
    e.summary = "sum";
    e.firstSeen = 1;
    e.lastSeen = 2;
    e.salience = 0.75;
    e.meta = "{}";
    e.deletedAt = 3;
    e.dossier = "dossier";
    e.dossierUpdatedAt = 4;
    e.dossierCardCount = 5;
    e.dossierSourceIds = R"(["c1"])";
    return e;
}

/// A record's table and primary key column, then its columns and bound values
/// as "column=value" pairs in the order of its insert: NULL, integers as
/// digits, reals as real(<digits>), texts in single quotes.
template <class R>
std::string renderedRow(const R& record) {
    using M = RecordMapping<R>;
    const ColumnValues values = detail::encodeRecord(record);
    std::string out = std::string(M::kTable) + "(" + snakeCaseColumn(M::kPrimaryKey) + "): ";
    for (std::size_t i = 0; i < values.columns().size(); ++i) {
        const DatabaseValue& value = values.values()[i];
        if (i > 0) out += ", ";
        out += values.columns()[i] + "=";
        if (value.isNull()) {
            out += "NULL";
        } else if (const auto* number = value.int64()) {
            out += std::to_string(*number);
        } else if (const auto* real = value.real()) {
            out += "real(" + json::formatDouble(*real) + ")";
        } else if (const auto* text = value.text()) {
            out += "'" + *text + "'";
        } else {
            out += "BLOB";
        }
    }
    return out;
}

class RecordMappingTest : public ::testing::Test {
protected:
    std::shared_ptr<DatabaseQueue> db = VeskDatabase::openInMemory();

    template <class R>
    void roundTrip(const R& record) {
        db->write([&](Database& d) { insertRecord(d, record); });
        auto read = db->read([&](Database& d) {
            return fetchRecord<R>(d, RecordMapping<R>::primaryKey(record));
        });
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, record) << RecordMapping<R>::kTable;
    }
};

TEST_F(RecordMappingTest, EveryRecordReadsBackAsWritten) {
    db->write([](Database& d) {
        d.execute("INSERT INTO agent_threads VALUES ('t0', 1, 1, NULL, NULL);"
                  "INSERT INTO action_sessions (id, status, created_at, updated_at) VALUES ('as0', 's', 1, 1);"
                  "INSERT INTO action_steps (id, session_id, seq, kind, decision, status, requested_at) "
                  "VALUES ('st0', 'as0', 1, 'k', 'd', 's', 1)");
    });
    roundTrip(Moment{"m1", 7, 8, MomentKind::urlVisit, "com.app", "Window", "https://x.test/a", "text", "f/p",
                     "a/p", "s1", R"({"k":"v"})", "device", 9, 10});
    roundTrip(Moment{"m2", 1, 2, MomentKind::voiceNote, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, "d", std::nullopt, std::nullopt});
    roundTrip(WorkSession{"s1", 1, 2, "title", "summary", {"com.a", "com.b"}, "frame"});
    roundTrip(sampleCard());
    roundTrip(sampleEntity());
    roundTrip(Edge{"g1", "e1", "works_at", "e2", 1, 2, 3, 0.7, "c1"});
    roundTrip(ProfileFact{"f1", ProfileCategory::projectActive, "fact", 0.5, 1, 2, "c1", 3, true, 4, 2,
                          ProfileFactOrigin::imported, true});
    roundTrip(ProfileConfirmation{"pc1", "f1", "proposed", 1, 2, ProfileConfirmation::Resolution::noLonger});
    roundTrip(ProfileConfirmation{"pc2", "f1", "proposed", 1, std::nullopt, std::nullopt});
    roundTrip(AgentThread{"t1", 1, 2, "title", 3});
    roundTrip(AgentMessage{"am1", "t0", 1, AgentRole::assistant, "content", R"({"x":true})"});
    roundTrip(BlacklistRule{"b1", BlacklistRuleKind::urlPattern, "example.com", true});
    roundTrip(AuditLogEntry{"a1", 5, "model_call", "model-x", {"screen", "text/plain"}, "detail"});
    roundTrip(ActionSessionRecord{"as1", "t0", "do it", "running", 2, 1, 2, "auto", "{}"});
    roundTrip(ActionStepRecord{"st1", "as0", 3, "click", "Button", "prev", "why", "allow", "done", 1, 2, 3, "ok",
                               "a1"});
    roundTrip(ActionObservationRecord{"o1", "as0", "st0", 1, "before", 2, "com.app", "App", "Window", "{}", "p"});
    roundTrip(ConversationIndexRecord{"t0", "summary", "a b", 5, R"({"m":1})"});
    roundTrip(KnowledgeImportRecord{"k1", "hash", "file.md", "md", 10, 1, 2, KnowledgeImportStatus::completed, 1, 2,
                                    3, 4, 5, 6, "err"});
}

TEST(RecordRows, EveryRecordWritesTheStoredColumnsAndValues) {
    const std::pair<std::string, std::string_view> cases[] = {
        {renderedRow(Moment{"m1", 7, 8, MomentKind::urlVisit, "com.app", "Window", "https://x.test/a", "text", "f/p", "a/p", "s1",
                        R"({"k":"v"})", "device", 9, 10}),
         R"(moments(id): id='m1', seq=7, ts=8, kind='url_visit', app_bundle_id='com.app', window_title='Window', url='https://x.test/a', text='text', frame_path='f/p', audio_path='a/p', session_id='s1', meta='{"k":"v"}', device_id='device', deleted_at=9, distilled_at=10)"},
        {renderedRow(Moment{"m2", 1, 2, MomentKind::voiceNote, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, "d", std::nullopt, std::nullopt}),
         R"(moments(id): id='m2', seq=1, ts=2, kind='voice_note', app_bundle_id=NULL, window_title=NULL, url=NULL, text=NULL, frame_path=NULL, audio_path=NULL, session_id=NULL, meta=NULL, device_id='d', deleted_at=NULL, distilled_at=NULL)"},
        {renderedRow(WorkSession{"s1", 1, 2, "title", "summary", {"com.a", "com.b/x"}, "frame"}),
         R"(sessions(id): id='s1', started_at=1, ended_at=2, title='title', summary='summary', apps='["com.a","com.b\/x"]', key_frame='frame')"},
        {renderedRow(sampleCard()),
         R"(cards(id): id='c1', created_at=1000, occurred_at=900, type='purchase_consideration', title='Title', body='Body', importance=real(0.25), pinned=1, source='user_explicit', session_id='s1', meta='{"a":1}', superseded_by='c2', deleted_at=1500, claim_key='claim')"},
        {renderedRow(sampleEntity()),
         R"(entities(id): id='e1', kind='person', name='Kari', aliases='["K","Kari N."]', summary='sum', first_seen=1, last_seen=2, salience=real(0.75), meta='{}', deleted_at=3, dossier='dossier', dossier_updated_at=4, dossier_card_count=5, dossier_source_ids='["c1"]')"},
        {renderedRow(Edge{"g1", "e1", "works_at", "e2", 1, 2, 3, 0.7, "c1"}),
         R"(edges(id): id='g1', src='e1', rel='works_at', dst='e2', valid_from=1, valid_to=2, observed_at=3, confidence=real(0.7), source_card='c1')"},
        {renderedRow(ProfileFact{"f1", ProfileCategory::projectActive, "fact", 0.5, 1, 2, "c1", 3, true, 4, 2,
                         ProfileFactOrigin::imported, true}),
         R"(profile_facts(id): id='f1', category='project_active', fact='fact', weight=real(0.5), valid_from=1, valid_to=2, source_card='c1', updated_at=3, user_edited=1, last_confirmed_at=4, evidence_count=2, origin='import', needs_rederivation=1)"},
        {renderedRow(ProfileConfirmation{"pc1", "f1", "proposed", 1, 2, ProfileConfirmation::Resolution::noLonger}),
         R"(profile_confirmations(id): id='pc1', fact_id='f1', proposed_fact='proposed', created_at=1, resolved_at=2, resolution='no_longer')"},
        {renderedRow(ProfileConfirmation{"pc2", "f1", "proposed", 1, std::nullopt, std::nullopt}),
         R"(profile_confirmations(id): id='pc2', fact_id='f1', proposed_fact='proposed', created_at=1, resolved_at=NULL, resolution=NULL)"},
        {renderedRow(AgentThread{"t1", 1, 2, "title", 3}),
         R"(agent_threads(id): id='t1', created_at=1, last_active_at=2, title='title', closed_at=3)"},
        {renderedRow(AgentMessage{"am1", "t0", 1, AgentRole::assistant, "content", R"({"x":true})"}),
         R"(agent_messages(id): id='am1', thread_id='t0', ts=1, role='assistant', content='content', meta='{"x":true}')"},
        {renderedRow(BlacklistRule{"b1", BlacklistRuleKind::urlPattern, "example.com", true}),
         R"(blacklist_rules(id): id='b1', kind='url', pattern='example.com', builtin=1)"},
        {renderedRow(AuditLogEntry{"a1", 5, "model_call", "model-x", {"screen", "text/plain"}, "detail"}),
         R"(audit_log(id): id='a1', ts=5, event='model_call', model='model-x', data_categories='["screen","text\/plain"]', detail='detail')"},
        {renderedRow(ActionSessionRecord{"as1", "t0", "do it", "running", 2, 1, 2, "auto", "{}"}),
         R"(action_sessions(id): id='as1', thread_id='t0', user_utterance='do it', status='running', risk_tier=2, created_at=1, updated_at=2, approval_mode='auto', meta='{}')"},
        {renderedRow(ActionStepRecord{"st1", "as0", 3, "click", "Button", "prev", "why", "allow", "done", 1, 2, 3, "ok", "a1"}),
         R"(action_steps(id): id='st1', session_id='as0', seq=3, kind='click', target='Button', text_preview='prev', reason='why', decision='allow', status='done', requested_at=1, approved_at=2, executed_at=3, outcome='ok', audit_log_id='a1')"},
        {renderedRow(ActionObservationRecord{"o1", "as0", "st0", 1, "before", 2, "com.app", "App", "Window", "{}", "p"}),
         R"(action_observations(id): id='o1', session_id='as0', step_id='st0', seq=1, phase='before', captured_at=2, app_bundle_id='com.app', app_name='App', window_title='Window', observation_json='{}', prompt_preview='p')"},
        {renderedRow(ConversationIndexRecord{"t0", "summary", "a b", 5, R"({"m":1})"}),
         R"(conversation_index(thread_id): thread_id='t0', summary='summary', keywords='a b', updated_at=5, meta='{"m":1}')"},
        {renderedRow(KnowledgeImportRecord{"k1", "hash", "file.md", "md", 10, 1, 2, KnowledgeImportStatus::completed, 1, 2, 3, 4, 5,
                                   6, "err"}),
         R"(knowledge_imports(id): id='k1', content_hash='hash', file_name='file.md', file_type='md', file_size=10, started_at=1, completed_at=2, status='completed', added_memories=1, updated_memories=2, added_profile_facts=3, updated_profile_facts=4, duplicates_skipped=5, irrelevant_skipped=6, error_message='err')"},
    };
    for (const auto& [rendered, expected] : cases) EXPECT_EQ(rendered, expected);
}

/// One record of every stored type, with every field set.
auto everyRecordFilled() {
    return std::tuple{
        Moment{"m1", 7, 8, MomentKind::urlVisit, "com.app", "Window", "https://x.test/a", "text", "f/p", "a/p", "s1",
               R"({"k":"v"})", "device", 9, 10},
        WorkSession{"s1", 1, 2, "title", "summary", {"com.a", "com.b/x"}, "frame"},
        sampleCard(),
        sampleEntity(),
        Edge{"g1", "e1", "works_at", "e2", 1, 2, 3, 0.7, "c1"},
        ProfileFact{"f1", ProfileCategory::projectActive, "fact", 0.5, 1, 2, "c1", 3, true, 4, 2,
                    ProfileFactOrigin::imported, true},
        ProfileConfirmation{"pc1", "f1", "proposed", 1, 2, ProfileConfirmation::Resolution::noLonger},
        AgentThread{"t1", 1, 2, "title", 3},
        AgentMessage{"am1", "t0", 1, AgentRole::assistant, "content", R"({"x":true})"},
        BlacklistRule{"b1", BlacklistRuleKind::urlPattern, "example.com", true},
        AuditLogEntry{"a1", 5, "model_call", "model-x", {"screen", "text/plain"}, "detail"},
        ActionSessionRecord{"as1", "t0", "do it", "running", 2, 1, 2, "auto", "{}"},
        ActionStepRecord{"st1", "as0", 3, "click", "Button", "prev", "why", "allow", "done", 1, 2, 3, "ok", "a1"},
        ActionObservationRecord{"o1", "as0", "st0", 1, "before", 2, "com.app", "App", "Window", "{}", "p"},
        ConversationIndexRecord{"t0", "summary", "a b", 5, R"({"m":1})"},
        KnowledgeImportRecord{"k1", "hash", "file.md", "md", 10, 1, 2, KnowledgeImportStatus::completed, 1, 2, 3, 4,
                              5, 6, "err"},
    };
}

/// "SELECT ? AS a, ? AS b ...": a row with exactly these columns and no table
/// behind it, so NULLs and unknown values reach the decoder unhindered.
std::string selectOf(const std::vector<std::string>& columns) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i > 0 ? ", ? AS " : "? AS ") + columns[i];
    return sql;
}

/// Checks every field of `record`'s type against its rules on the row side:
/// its column is in the table, NULL fails a required field and reads as
/// absent (optional) or the default (defaulted), a coded field fails on a
/// value its coder does not know, and a column added later may be missing.
template <class R>
void checkEveryField(Database& db, const R& record) {
    using M = RecordMapping<R>;
    SCOPED_TRACE(std::string(M::kTable));
    const ColumnValues encoded = detail::encodeRecord(record);
    const std::vector<std::string>& columns = encoded.columns();
    std::set<std::string> tableColumns;
    db.fetchAll("SELECT name FROM pragma_table_info(?)", {std::string(M::kTable)}, [&](const Row& row) {
        tableColumns.insert(row.text("name"));
        return 0;
    });
    auto read = [&](const std::vector<std::string>& names, const StatementArguments& values) {
        return *db.fetchOne(selectOf(names), values, decodeRecord<R>);
    };
    EXPECT_EQ(read(columns, encoded.values()), record);

    std::size_t i = 0;
    json::forEachField<R>([&](const auto& f) {
        const std::string& column = columns[i];
        SCOPED_TRACE(column);
        EXPECT_EQ(column, snakeCaseColumn(f.name));
        EXPECT_TRUE(tableColumns.contains(column));

        StatementArguments withNull = encoded.values();
        withNull[i] = DatabaseValue();
        if (f.presence == json::Presence::required) {
            try {
                (void)read(columns, withNull);
                ADD_FAILURE() << "NULL read";
            } catch (const DatabaseDecodingError& e) {
                EXPECT_EQ(e.column(), column);
            }
        } else {
            R expected = record;
            expected.*(f.member) = {};
            EXPECT_EQ(read(columns, withNull), expected);
        }

        if constexpr (!std::is_same_v<std::decay_t<decltype(f.coder)>, json::PlainCoder>) {
            StatementArguments unknown = encoded.values();
            unknown[i] = "no-such-value";
            try {
                (void)read(columns, unknown);
                ADD_FAILURE() << "unknown value read";
            } catch (const DatabaseDecodingError& e) {
                EXPECT_EQ(e.column(), column);
                EXPECT_NE(std::string(e.what()).find("unknown value \"no-such-value\""), std::string::npos) << e.what();
            }
        }

        if (f.columnMayBeMissing) {
            std::vector<std::string> fewer = columns;
            StatementArguments fewerValues = encoded.values();
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            fewerValues.erase(fewerValues.begin() + static_cast<std::ptrdiff_t>(i));
            R expected = record;
            expected.*(f.member) = R{}.*(f.member);
            EXPECT_EQ(read(fewer, fewerValues), expected);
        }
        ++i;
    });
}

TEST_F(RecordMappingTest, EveryFieldFollowsItsRuleInRows) {
    db->read([](Database& d) {
        std::apply([&](const auto&... record) { (checkEveryField(d, record), ...); }, everyRecordFilled());
    });
}

// A field with its own coder: a level stored as a number.
enum class Level { low, high };

struct LevelNumber {
    using Column = std::int64_t;
    Column toColumn(Level level) const { return level == Level::low ? 1 : 5; }
    std::optional<Level> fromColumn(Column stored) const {
        if (stored == 1) return Level::low;
        if (stored == 5) return Level::high;
        return std::nullopt;
    }
};

struct Gauge {
    std::string id;
    Level level = Level::low;
    std::optional<Level> previous;

    static constexpr auto fields() {
        return json::fieldList(json::field("id", &Gauge::id), json::field("level", &Gauge::level, LevelNumber{}),
                               json::field("previous", &Gauge::previous, LevelNumber{}));
    }
    bool operator==(const Gauge&) const = default;
};

} // namespace

template <>
inline constexpr RecordTable kRecordTable<Gauge>{"gauges", "id"};

namespace {

TEST_F(RecordMappingTest, AFieldWithItsOwnCoderStoresItsColumn) {
    db->write([](Database& d) {
        d.execute("CREATE TEMP TABLE gauges (id TEXT PRIMARY KEY, level INTEGER NOT NULL, previous INTEGER)");
        insertRecord(d, Gauge{"g1", Level::high, std::nullopt});
        insertRecord(d, Gauge{"g2", Level::low, Level::high});
        d.execute("INSERT INTO gauges VALUES ('g3', 9, NULL)");
    });
    EXPECT_EQ(readText(*db, "SELECT group_concat(id || ':' || level || ':' || ifnull(previous, '-'), ' ') FROM gauges "
                            "WHERE id < 'g3'"),
              "g1:5:- g2:1:5");
    EXPECT_EQ(db->read([](Database& d) { return fetchRecord<Gauge>(d, "g2"); }), (Gauge{"g2", Level::low, Level::high}));
    try {
        (void)db->read([](Database& d) { return fetchRecord<Gauge>(d, "g3"); });
        FAIL();
    } catch (const DatabaseDecodingError& e) {
        EXPECT_EQ(e.column(), "level");
        EXPECT_NE(std::string(e.what()).find("unknown value 9"), std::string::npos) << e.what();
    }
}

TEST(RecordRows, ConversationIndexRecordJsonKeepsItsBytes) {
    const ConversationIndexRecord record{"t0", "summary", "a/b", 5, R"({"m":1})"};
    const std::string text = R"({"keywords":"a\/b","meta":"{\"m\":1}","summary":"summary","threadId":"t0","updatedAt":5})";
    EXPECT_EQ(json::write(json::Value(record)), text);
    EXPECT_EQ(json::decode<ConversationIndexRecord>(json::parse(text)), record);
}

TEST_F(RecordMappingTest, ListColumnsHoldCanonicalJson) {
    db->write([](Database& d) {
        insertRecord(d, WorkSession{"s1", 1, std::nullopt, std::nullopt, std::nullopt,
                                    {"com.apple.Safari", "com.apple.mail"}, std::nullopt});
        Entity e = sampleEntity();
        e.aliases = {};
        insertRecord(d, e);
        insertRecord(d, AuditLogEntry{"a1", 1, "e", std::nullopt, {"a/b", "ø"}, std::nullopt});
    });
    EXPECT_EQ(readText(*db, "SELECT apps FROM sessions"), R"(["com.apple.Safari","com.apple.mail"])");
    EXPECT_EQ(readText(*db, "SELECT aliases FROM entities"), "[]");
    EXPECT_EQ(readText(*db, "SELECT data_categories FROM audit_log"), R"(["a\/b","ø"])");
}

TEST_F(RecordMappingTest, ColumnsAreTheSnakeCaseFieldNames) {
    EXPECT_EQ(snakeCaseColumn("appBundleId"), "app_bundle_id");
    EXPECT_EQ(snakeCaseColumn("observationJson"), "observation_json");
    EXPECT_EQ(snakeCaseColumn("dossierSourceIds"), "dossier_source_ids");
    EXPECT_EQ(snakeCaseColumn("ts"), "ts");
    db->write([](Database& d) { insertRecord(d, sampleCard()); });
    EXPECT_EQ(readText(*db, "SELECT pinned || '/' || superseded_by || '/' || claim_key FROM cards"), "1/c2/claim");
    EXPECT_EQ(readText(*db, "SELECT type || '/' || source FROM cards"), "purchase_consideration/user_explicit");
}

TEST_F(RecordMappingTest, UpdateRewritesTheRecordAndLeavesUsageColumns) {
    db->write([](Database& d) {
        insertRecord(d, sampleCard());
        d.execute("UPDATE cards SET use_count = 4, last_used_at = 77");
    });
    Card changed = sampleCard();
    changed.title = "New title";
    changed.sessionId.reset();
    db->write([&](Database& d) { updateRecord(d, changed); });
    EXPECT_EQ(db->read([](Database& d) { return fetchRecord<Card>(d, "c1"); }), changed);
    EXPECT_EQ(readText(*db, "SELECT use_count || '/' || last_used_at || '/' || quote(session_id) FROM cards"),
              "4/77/NULL");
}

TEST_F(RecordMappingTest, UpdateOfAMissingRowFailsWithRecordNotFound) {
    try {
        db->write([](Database& d) { updateRecord(d, sampleCard()); });
        FAIL();
    } catch (const RecordNotFoundError& e) {
        EXPECT_EQ(e.table(), "cards");
        EXPECT_EQ(e.key(), "[id:\"c1\"]");
    }
}

TEST_F(RecordMappingTest, SaveInsertsOnceAndThenUpdatesTheOneRow) {
    AgentThread thread{"t1", 1, 2, std::nullopt, std::nullopt};
    db->write([&](Database& d) { saveRecord(d, thread); });
    thread.title = "Named";
    db->write([&](Database& d) { saveRecord(d, thread); });
    EXPECT_EQ(readCount(*db, "SELECT COUNT(*) FROM agent_threads"), 1);
    EXPECT_EQ(readText(*db, "SELECT title FROM agent_threads"), "Named");
}

TEST_F(RecordMappingTest, InsertOfAnExistingKeyFailsAndKeepsTheRow) {
    Moment moment{"m1", 1, 2, MomentKind::axText, std::nullopt, std::nullopt, std::nullopt, "first",
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, "d", std::nullopt, std::nullopt};
    db->write([&](Database& d) { insertRecord(d, moment); });
    Moment other = moment;
    other.text = "second";
    try {
        db->write([&](Database& d) { insertRecord(d, other); });
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.resultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    EXPECT_EQ(readText(*db, "SELECT text FROM moments"), "first");
}

struct BadRow {
    const char* name;
    const char* sql;
    const char* column;
};

class DecodingFailureTest : public RecordMappingTest, public ::testing::WithParamInterface<BadRow> {};

TEST_P(DecodingFailureTest, FailsTheWholeReadNamingTheColumn) {
    db->write([](Database& d) {
        d.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
                  "VALUES ('ok', 1, 1, 'fact', 'T', 'B', 0.5, 0, 'agent')");
    });
    db->write([&](Database& d) { d.execute(GetParam().sql); });
    try {
        db->read([](Database& d) {
            (void)fetchRecords<Card>(d);
            (void)fetchRecords<Entity>(d);
            (void)fetchRecords<Moment>(d);
        });
        FAIL() << "the read did not fail";
    } catch (const DatabaseDecodingError& e) {
        EXPECT_EQ(e.column(), GetParam().column);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecodingFailureTest,
    ::testing::Values(
        BadRow{"UnknownMomentKind",
               "INSERT INTO moments (id, seq, ts, kind, device_id) VALUES ('m', 1, 1, 'hologram', 'd')", "kind"},
        BadRow{"UnknownCardSource",
               "INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
               "VALUES ('c', 1, 1, 'fact', 'T', 'B', 0.5, 0, 'oracle')",
               "source"},
        BadRow{"NullRequiredDouble",
               "INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
               "VALUES ('c', 1, 1, 'fact', 'T', 'B', NULL, 0, 'agent')",
               "importance"},
        BadRow{"AliasesNotJson", "INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('e', 'topic', 'n', 'nope', 1)",
               "aliases"},
        BadRow{"AliasesNotTexts", "INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('e', 'topic', 'n', '[1]', 1)",
               "aliases"},
        BadRow{"TextWhereIntegerBelongs",
               "INSERT INTO moments (id, seq, ts, kind, device_id) VALUES ('m', 'one', 1, 'ax_text', 'd')", "seq"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordMappingTest, EntityRowsWithoutDossierColumnsDecode) {
    auto queue = DatabaseQueue::open(":memory:");
    VeskDatabase::migrator().migrate(*queue, "v11_entity_name_forms");
    queue->write([](Database& d) {
        d.execute("INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('e', 'org', 'Acme', '[]', 0.5)");
    });
    auto entity = queue->read([](Database& d) { return fetchRecord<Entity>(d, "e"); });
    ASSERT_TRUE(entity.has_value());
    EXPECT_EQ(entity->dossierCardCount, 0);
    EXPECT_FALSE(entity->dossier.has_value());
}

TEST_F(RecordMappingTest, BooleansReadAnyNonZeroNumberAsTrue) {
    db->write([](Database& d) {
        d.execute("INSERT INTO blacklist_rules VALUES ('b', 'app', 'com.x', 7)");
    });
    auto rule = db->read([](Database& d) { return fetchRecord<BlacklistRule>(d, "b"); });
    ASSERT_TRUE(rule.has_value());
    EXPECT_TRUE(rule->builtin);
    EXPECT_EQ(rule->kind, BlacklistRuleKind::appBundleId);
}

} // namespace
} // namespace vesk::memory
