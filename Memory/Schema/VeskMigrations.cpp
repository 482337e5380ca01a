// The 18 migrations of the memory database, in their stored order. The
// tables, columns, indexes, full-text tables and triggers they create are a
// stored format: names, types, constraints, defaults, conditions and
// statement order never change once released. A later change of the schema
// is a new migration at the end of the list.

#include "Memory/Knowledge/ConversationIndexBuilder.h"
#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/SQLite/DatabaseMigrator.h"
#include "Memory/Schema/EntityLookupRows.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"

namespace vesk::memory {

namespace {

// ---------------------------------------------------------------------------
// v1_schema: four texts, run in this order.

constexpr const char* kMomentsSchema = R"sql(
CREATE TABLE moments (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL,
  ts INTEGER NOT NULL,
  kind TEXT NOT NULL,
  app_bundle_id TEXT,
  window_title TEXT,
  url TEXT,
  text TEXT,
  frame_path TEXT,
  audio_path TEXT,
  session_id TEXT,
  meta TEXT,
  device_id TEXT NOT NULL,
  deleted_at INTEGER,
  distilled_at INTEGER
);
CREATE INDEX idx_moments_ts ON moments(ts);
CREATE INDEX idx_moments_session ON moments(session_id);
CREATE INDEX idx_moments_undistilled ON moments(distilled_at) WHERE distilled_at IS NULL;

CREATE VIRTUAL TABLE moments_fts USING fts5(
  text, window_title, url,
  content='moments', content_rowid='rowid',
  tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER moments_ai AFTER INSERT ON moments BEGIN
  INSERT INTO moments_fts(rowid, text, window_title, url)
  VALUES (new.rowid, new.text, new.window_title, new.url);
END;
CREATE TRIGGER moments_ad AFTER DELETE ON moments BEGIN
  INSERT INTO moments_fts(moments_fts, rowid, text, window_title, url)
  VALUES ('delete', old.rowid, old.text, old.window_title, old.url);
END;
CREATE TRIGGER moments_au AFTER UPDATE ON moments BEGIN
  INSERT INTO moments_fts(moments_fts, rowid, text, window_title, url)
  VALUES ('delete', old.rowid, old.text, old.window_title, old.url);
  INSERT INTO moments_fts(rowid, text, window_title, url)
  VALUES (new.rowid, new.text, new.window_title, new.url);
END;
)sql";

constexpr const char* kCardsAndGraphSchema = R"sql(
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  started_at INTEGER NOT NULL,
  ended_at INTEGER,
  title TEXT,
  summary TEXT,
  apps TEXT,
  key_frame TEXT
);
CREATE INDEX idx_sessions_started ON sessions(started_at);

CREATE TABLE cards (
  id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL,
  occurred_at INTEGER NOT NULL,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  importance REAL DEFAULT 0.5,
  pinned INTEGER DEFAULT 0,
  source TEXT NOT NULL,
  session_id TEXT,
  meta TEXT,
  superseded_by TEXT,
  deleted_at INTEGER
);
CREATE INDEX idx_cards_occurred ON cards(occurred_at);
CREATE INDEX idx_cards_type ON cards(type);

CREATE VIRTUAL TABLE cards_fts USING fts5(
  title, body,
  content='cards', content_rowid='rowid',
  tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER cards_ai AFTER INSERT ON cards BEGIN
  INSERT INTO cards_fts(rowid, title, body) VALUES (new.rowid, new.title, new.body);
END;
CREATE TRIGGER cards_ad AFTER DELETE ON cards BEGIN
  INSERT INTO cards_fts(cards_fts, rowid, title, body) VALUES ('delete', old.rowid, old.title, old.body);
END;
CREATE TRIGGER cards_au AFTER UPDATE ON cards BEGIN
  INSERT INTO cards_fts(cards_fts, rowid, title, body) VALUES ('delete', old.rowid, old.title, old.body);
  INSERT INTO cards_fts(rowid, title, body) VALUES (new.rowid, new.title, new.body);
END;

CREATE TABLE card_vectors (
  card_id TEXT PRIMARY KEY REFERENCES cards(id) ON DELETE CASCADE,
  embedding BLOB NOT NULL,
  dims INTEGER NOT NULL
);

CREATE TABLE entities (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  aliases TEXT,
  summary TEXT,
  first_seen INTEGER,
  last_seen INTEGER,
  salience REAL DEFAULT 0.5,
  meta TEXT,
  deleted_at INTEGER
);
CREATE INDEX idx_entities_kind_name ON entities(kind, name);

CREATE TABLE entity_vectors (
  entity_id TEXT PRIMARY KEY REFERENCES entities(id) ON DELETE CASCADE,
  embedding BLOB NOT NULL,
  dims INTEGER NOT NULL
);

CREATE TABLE edges (
  id TEXT PRIMARY KEY,
  src TEXT NOT NULL,
  rel TEXT NOT NULL,
  dst TEXT NOT NULL,
  valid_from INTEGER,
  valid_to INTEGER,
  observed_at INTEGER NOT NULL,
  confidence REAL DEFAULT 0.7,
  source_card TEXT
);
CREATE INDEX idx_edges_src ON edges(src);
CREATE INDEX idx_edges_dst ON edges(dst);

CREATE TABLE card_moments (
  card_id TEXT NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  moment_id TEXT NOT NULL,
  PRIMARY KEY (card_id, moment_id)
);
CREATE INDEX idx_card_moments_moment ON card_moments(moment_id);

CREATE TABLE card_entities (
  card_id TEXT NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  entity_id TEXT NOT NULL REFERENCES entities(id) ON DELETE CASCADE,
  PRIMARY KEY (card_id, entity_id)
);
)sql";

constexpr const char* kProfileSchema = R"sql(
CREATE TABLE profile_facts (
  id TEXT PRIMARY KEY,
  category TEXT NOT NULL,
  fact TEXT NOT NULL,
  weight REAL DEFAULT 0.5,
  valid_from INTEGER,
  valid_to INTEGER,
  source_card TEXT,
  updated_at INTEGER,
  user_edited INTEGER DEFAULT 0,
  needs_rederivation INTEGER DEFAULT 0
);

CREATE TABLE profile_snapshots (
  id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL,
  rendered TEXT NOT NULL
);
)sql";

constexpr const char* kConversationAndSystemSchema = R"sql(
CREATE TABLE agent_threads (
  id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL,
  last_active_at INTEGER NOT NULL,
  title TEXT,
  closed_at INTEGER
);

CREATE TABLE agent_messages (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES agent_threads(id) ON DELETE CASCADE,
  ts INTEGER NOT NULL,
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  meta TEXT
);
CREATE INDEX idx_agent_messages_thread ON agent_messages(thread_id);

CREATE TABLE journal_days (
  day TEXT PRIMARY KEY,   -- 'YYYY-MM-DD' in Europe/Oslo
  summary TEXT,
  updated_at INTEGER
);

CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE TABLE blacklist_rules (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,        -- 'app' | 'url'
  pattern TEXT NOT NULL,
  builtin INTEGER DEFAULT 0
);

CREATE TABLE audit_log (
  id TEXT PRIMARY KEY,
  ts INTEGER NOT NULL,
  event TEXT NOT NULL,
  model TEXT,
  data_categories TEXT,
  detail TEXT
);
CREATE INDEX idx_audit_ts ON audit_log(ts);

CREATE TABLE sync_ops (
  id TEXT PRIMARY KEY,
  ts INTEGER NOT NULL,
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  op TEXT NOT NULL,
  device_id TEXT NOT NULL
);
)sql";

// ---------------------------------------------------------------------------
// Later migrations.

constexpr const char* kActionAudit = R"sql(
CREATE TABLE action_sessions (
  id TEXT PRIMARY KEY,
  thread_id TEXT,
  user_utterance TEXT,
  status TEXT NOT NULL,
  risk_tier INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  approval_mode TEXT NOT NULL DEFAULT 'manual',
  meta TEXT
);
CREATE INDEX idx_action_sessions_created ON action_sessions(created_at);

CREATE TABLE action_steps (
  id TEXT PRIMARY KEY,
  session_id TEXT REFERENCES action_sessions(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  kind TEXT NOT NULL,
  target TEXT,
  text_preview TEXT,
  reason TEXT,
  decision TEXT NOT NULL,
  status TEXT NOT NULL,
  requested_at INTEGER NOT NULL,
  approved_at INTEGER,
  executed_at INTEGER,
  outcome TEXT,
  audit_log_id TEXT
);
CREATE INDEX idx_action_steps_session ON action_steps(session_id, seq);
CREATE INDEX idx_action_steps_requested ON action_steps(requested_at);
)sql";

constexpr const char* kActionObservations = R"sql(
CREATE TABLE action_observations (
  id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES action_sessions(id) ON DELETE CASCADE,
  step_id TEXT REFERENCES action_steps(id) ON DELETE SET NULL,
  seq INTEGER NOT NULL,
  phase TEXT NOT NULL,
  captured_at INTEGER NOT NULL,
  app_bundle_id TEXT,
  app_name TEXT,
  window_title TEXT,
  observation_json TEXT NOT NULL,
  prompt_preview TEXT
);
CREATE INDEX idx_action_observations_session ON action_observations(session_id, seq);
CREATE INDEX idx_action_observations_step ON action_observations(step_id);
CREATE INDEX idx_action_observations_captured ON action_observations(captured_at);
)sql";

constexpr const char* kOpenTaskTitleClaims = R"sql(
CREATE TABLE task_title_claims (
  title_key TEXT PRIMARY KEY,
  card_id TEXT NOT NULL,
  claimed_at INTEGER NOT NULL
);
CREATE INDEX idx_task_title_claims_card ON task_title_claims(card_id);
)sql";

constexpr const char* kKnowledgeImports = R"sql(
CREATE TABLE knowledge_imports (
  id TEXT PRIMARY KEY,
  content_hash TEXT NOT NULL,
  file_name TEXT NOT NULL,
  file_type TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  started_at INTEGER NOT NULL,
  completed_at INTEGER,
  status TEXT NOT NULL,
  added_memories INTEGER NOT NULL DEFAULT 0,
  updated_memories INTEGER NOT NULL DEFAULT 0,
  added_profile_facts INTEGER NOT NULL DEFAULT 0,
  updated_profile_facts INTEGER NOT NULL DEFAULT 0,
  duplicates_skipped INTEGER NOT NULL DEFAULT 0,
  irrelevant_skipped INTEGER NOT NULL DEFAULT 0,
  error_message TEXT
);
CREATE INDEX idx_knowledge_imports_hash ON knowledge_imports(content_hash);
CREATE INDEX idx_knowledge_imports_started ON knowledge_imports(started_at DESC);

CREATE TABLE knowledge_import_items (
  import_id TEXT NOT NULL REFERENCES knowledge_imports(id) ON DELETE CASCADE,
  item_kind TEXT NOT NULL,
  item_id TEXT NOT NULL,
  action TEXT NOT NULL,
  previous_item_id TEXT,
  previous_valid_to INTEGER,
  PRIMARY KEY (import_id, item_kind, item_id)
);
CREATE INDEX idx_knowledge_import_items_import ON knowledge_import_items(import_id);
)sql";

constexpr const char* kConversationRecallIndex = R"sql(
CREATE TABLE conversation_index (
  thread_id TEXT PRIMARY KEY REFERENCES agent_threads(id) ON DELETE CASCADE,
  summary TEXT NOT NULL,
  keywords TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  meta TEXT
);

CREATE VIRTUAL TABLE conversation_index_fts USING fts5(
  summary, keywords,
  content='conversation_index', content_rowid='rowid',
  tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER conversation_index_ai AFTER INSERT ON conversation_index BEGIN
  INSERT INTO conversation_index_fts(rowid, summary, keywords)
  VALUES (new.rowid, new.summary, new.keywords);
END;
CREATE TRIGGER conversation_index_ad AFTER DELETE ON conversation_index BEGIN
  INSERT INTO conversation_index_fts(conversation_index_fts, rowid, summary, keywords)
  VALUES ('delete', old.rowid, old.summary, old.keywords);
END;
CREATE TRIGGER conversation_index_au AFTER UPDATE ON conversation_index BEGIN
  INSERT INTO conversation_index_fts(conversation_index_fts, rowid, summary, keywords)
  VALUES ('delete', old.rowid, old.summary, old.keywords);
  INSERT INTO conversation_index_fts(rowid, summary, keywords)
  VALUES (new.rowid, new.summary, new.keywords);
END;

CREATE VIRTUAL TABLE agent_messages_fts USING fts5(
  content,
  content='agent_messages', content_rowid='rowid',
  tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER agent_messages_fts_ai AFTER INSERT ON agent_messages BEGIN
  INSERT INTO agent_messages_fts(rowid, content) VALUES (new.rowid, new.content);
END;
CREATE TRIGGER agent_messages_fts_ad AFTER DELETE ON agent_messages BEGIN
  INSERT INTO agent_messages_fts(agent_messages_fts, rowid, content) VALUES ('delete', old.rowid, old.content);
END;
CREATE TRIGGER agent_messages_fts_au AFTER UPDATE ON agent_messages BEGIN
  INSERT INTO agent_messages_fts(agent_messages_fts, rowid, content) VALUES ('delete', old.rowid, old.content);
  INSERT INTO agent_messages_fts(rowid, content) VALUES (new.rowid, new.content);
END;
)sql";

constexpr const char* kMessageSearchBackfill = R"sql(
INSERT INTO agent_messages_fts(rowid, content) SELECT rowid, content FROM agent_messages;
)sql";

constexpr const char* kProfileConfidence = R"sql(
ALTER TABLE profile_facts ADD COLUMN last_confirmed_at INTEGER;
ALTER TABLE profile_facts ADD COLUMN evidence_count INTEGER NOT NULL DEFAULT 1;
ALTER TABLE profile_facts ADD COLUMN origin TEXT NOT NULL DEFAULT 'seed';
UPDATE profile_facts SET last_confirmed_at = COALESCE(updated_at, valid_from);
UPDATE profile_facts SET origin = 'user_stated' WHERE user_edited = 1 AND source_card IS NULL;
)sql";

constexpr const char* kEntityLookup = R"sql(
CREATE TABLE entity_lookup (
  normalized TEXT NOT NULL,
  entity_id TEXT NOT NULL REFERENCES entities(id) ON DELETE CASCADE,
  PRIMARY KEY (normalized, entity_id)
);
CREATE INDEX idx_entity_lookup_normalized ON entity_lookup(normalized);
)sql";

constexpr const char* kClaimKeys = R"sql(
ALTER TABLE cards ADD COLUMN claim_key TEXT;
CREATE INDEX idx_cards_claim_key ON cards(claim_key) WHERE claim_key IS NOT NULL;
)sql";

constexpr const char* kEntityNameForms = R"sql(
CREATE TABLE entity_name_forms (
  normalized TEXT NOT NULL,
  entity_id TEXT NOT NULL REFERENCES entities(id) ON DELETE CASCADE,
  PRIMARY KEY (normalized, entity_id)
);
CREATE INDEX idx_entity_name_forms_normalized ON entity_name_forms(normalized);
)sql";

constexpr const char* kProfileConfirmations = R"sql(
CREATE TABLE profile_confirmations (
  id TEXT PRIMARY KEY,
  fact_id TEXT NOT NULL,
  proposed_fact TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  resolved_at INTEGER,
  resolution TEXT
);
CREATE INDEX idx_profile_confirmations_open ON profile_confirmations(created_at) WHERE resolved_at IS NULL;
)sql";

constexpr const char* kDistillationLeases = R"sql(
CREATE TABLE distillation_batches (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL,
  claimed_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  completed_at INTEGER,
  extractor_version TEXT NOT NULL
);
CREATE INDEX idx_distillation_batches_active ON distillation_batches(expires_at, completed_at);

CREATE TABLE distillation_batch_moments (
  batch_id TEXT NOT NULL REFERENCES distillation_batches(id) ON DELETE CASCADE,
  moment_id TEXT NOT NULL REFERENCES moments(id) ON DELETE CASCADE,
  PRIMARY KEY (batch_id, moment_id)
);
CREATE INDEX idx_distillation_batch_moments_moment ON distillation_batch_moments(moment_id);
)sql";

constexpr const char* kDerivedCardIdentities = R"sql(
CREATE TABLE derived_card_identities (
  identity TEXT PRIMARY KEY,
  card_id TEXT NOT NULL,
  claimed_at INTEGER NOT NULL,
  completed_at INTEGER
);
CREATE INDEX idx_derived_card_identities_card ON derived_card_identities(card_id);
)sql";

constexpr const char* kObservedEntitySources = R"sql(
CREATE TABLE observed_entity_sources (
  entity_id TEXT NOT NULL REFERENCES entities(id) ON DELETE CASCADE,
  moment_id TEXT NOT NULL REFERENCES moments(id) ON DELETE CASCADE,
  PRIMARY KEY (entity_id, moment_id)
);
CREATE INDEX observed_entity_sources_moment ON observed_entity_sources(moment_id);
)sql";

constexpr const char* kMemoryRetention = R"sql(
ALTER TABLE cards ADD COLUMN last_used_at INTEGER;
ALTER TABLE cards ADD COLUMN use_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE profile_facts ADD COLUMN last_used_at INTEGER;
ALTER TABLE profile_facts ADD COLUMN use_count INTEGER NOT NULL DEFAULT 0;

CREATE TABLE profile_fact_sources (
  fact_id TEXT NOT NULL REFERENCES profile_facts(id) ON DELETE CASCADE,
  card_id TEXT NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  PRIMARY KEY (fact_id, card_id)
);
CREATE INDEX profile_fact_sources_card ON profile_fact_sources(card_id);
CREATE INDEX idx_edges_source_card ON edges(source_card);
CREATE INDEX idx_profile_facts_source_card ON profile_facts(source_card);

INSERT INTO profile_fact_sources (fact_id, card_id)
SELECT id, source_card FROM profile_facts WHERE source_card IN (SELECT id FROM cards);

CREATE TRIGGER profile_fact_source_insert AFTER INSERT ON profile_facts
WHEN new.source_card IN (SELECT id FROM cards)
BEGIN
  INSERT OR IGNORE INTO profile_fact_sources (fact_id, card_id) VALUES (new.id, new.source_card);
END;

CREATE TRIGGER profile_fact_source_update AFTER UPDATE OF source_card ON profile_facts
WHEN old.source_card IS NOT new.source_card
BEGIN
  DELETE FROM profile_fact_sources WHERE fact_id = new.id;
  INSERT OR IGNORE INTO profile_fact_sources (fact_id, card_id)
  SELECT new.id, new.source_card WHERE new.source_card IN (SELECT id FROM cards);
END;

DROP TRIGGER cards_au;
CREATE TRIGGER cards_au AFTER UPDATE OF title, body ON cards BEGIN
  INSERT INTO cards_fts(cards_fts, rowid, title, body) VALUES ('delete', old.rowid, old.title, old.body);
  INSERT INTO cards_fts(rowid, title, body) VALUES (new.rowid, new.title, new.body);
END;
)sql";

// ---------------------------------------------------------------------------
// Data rewrites.

/// Every live entity, in table order.
std::vector<kit::Entity> liveEntities(Database& db) {
    return fetchRecords<kit::Entity>(db, "WHERE deleted_at IS NULL");
}

/// Builds the recall-index row of every thread from all its messages.
void backfillConversationIndex(Database& db) {
    for (const auto& thread : fetchRecords<kit::AgentThread>(db)) {
        const auto messages = fetchRecords<kit::AgentMessage>(db, "WHERE thread_id = ? ORDER BY ts ASC", {thread.id});
        if (auto record = ConversationIndexBuilder::record(thread, messages, thread.lastActiveAt, std::nullopt)) {
            saveRecord(db, *record);
        }
    }
}

/// The lookup keys of every live entity's name and aliases.
void backfillEntityLookup(Database& db) {
    for (const auto& entity : liveEntities(db)) {
        std::vector<std::string> forms{entity.name};
        forms.insert(forms.end(), entity.aliases.begin(), entity.aliases.end());
        for (const auto& form : forms) {
            const std::string key = EntityNaming::normalize(form);
            if (key.empty()) continue;
            db.execute("INSERT OR IGNORE INTO entity_lookup (normalized, entity_id) VALUES (?, ?)", {key, entity.id});
        }
    }
}

void rebuildEveryEntityLookup(Database& db) {
    for (const auto& entity : liveEntities(db)) rebuildEntityLookup(entity, db);
}

} // namespace

void registerVeskMigrations(DatabaseMigrator& migrator) {
    migrator.registerMigration("v1_schema", [](Database& db) {
        db.execute(kMomentsSchema);
        db.execute(kCardsAndGraphSchema);
        db.execute(kProfileSchema);
        db.execute(kConversationAndSystemSchema);
    });
    migrator.registerMigration("v2_action_audit", [](Database& db) { db.execute(kActionAudit); });
    migrator.registerMigration("v3_action_observations", [](Database& db) { db.execute(kActionObservations); });
    migrator.registerMigration("v4_open_task_title_claims", [](Database& db) { db.execute(kOpenTaskTitleClaims); });
    migrator.registerMigration("v5_knowledge_imports", [](Database& db) { db.execute(kKnowledgeImports); });
    migrator.registerMigration("v6_conversation_recall_index", [](Database& db) {
        db.execute(kConversationRecallIndex);
        db.execute(kMessageSearchBackfill);
        backfillConversationIndex(db);
    });
    migrator.registerMigration("v7_profile_confidence", [](Database& db) { db.execute(kProfileConfidence); });
    migrator.registerMigration("v8_entity_lookup", [](Database& db) {
        db.execute(kEntityLookup);
        backfillEntityLookup(db);
    });
    migrator.registerMigration("v9_claim_keys", [](Database& db) { db.execute(kClaimKeys); });
    migrator.registerMigration("v10_entity_lookup_nordic_folding", [](Database& db) {
        db.execute("DELETE FROM entity_lookup");
        rebuildEveryEntityLookup(db);
    });
    migrator.registerMigration("v11_entity_name_forms", [](Database& db) {
        db.execute(kEntityNameForms);
        rebuildEveryEntityLookup(db);
    });
    migrator.registerMigration("v12_entity_dossiers", VeskDatabase::ensureEntityDossierColumns);
    migrator.registerMigration("v13_profile_confirmations", [](Database& db) { db.execute(kProfileConfirmations); });
    migrator.registerMigration("v14_repair_entity_dossier_columns", VeskDatabase::ensureEntityDossierColumns);
    migrator.registerMigration("v15_distillation_leases", [](Database& db) { db.execute(kDistillationLeases); });
    migrator.registerMigration("v16_derived_card_identities", [](Database& db) { db.execute(kDerivedCardIdentities); });
    migrator.registerMigration("v17_observed_entity_sources", [](Database& db) { db.execute(kObservedEntitySources); });
    migrator.registerMigration("v18_memory_retention", [](Database& db) { db.execute(kMemoryRetention); });
}

} // namespace vesk::memory
