#include "TaskRuntime/Database/TaskDatabase.h"

#include <string>
#include <utility>
#include <vector>

namespace vesk::tasks {

namespace {

using memory::Database;

// Each migration's statements run in one transaction, in the order written:
// new tables, added columns, indexes, then backfills of the new tables. A
// released migration never changes; a new one is appended.
const std::vector<std::pair<std::string, std::string>> kMigrations = {
    {"approved_tasks_v1", R"(
CREATE TABLE approved_tasks (
  id TEXT PRIMARY KEY NOT NULL,
  created_at DOUBLE NOT NULL,
  revision INTEGER NOT NULL,
  payload BLOB NOT NULL);
CREATE TABLE approved_task_events (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  task_id TEXT NOT NULL REFERENCES approved_tasks(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  phase TEXT NOT NULL,
  occurred_at DOUBLE NOT NULL,
  UNIQUE(task_id, revision));
)"},
    {"general_tasks_v1", R"(
CREATE TABLE general_tasks (
  id TEXT PRIMARY KEY NOT NULL,
  run_id TEXT NOT NULL,
  phase TEXT NOT NULL,
  revision INTEGER NOT NULL,
  generation INTEGER NOT NULL,
  created_at DOUBLE NOT NULL,
  payload BLOB NOT NULL);
CREATE TABLE general_task_runs (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  generation INTEGER NOT NULL,
  phase TEXT NOT NULL,
  created_at DOUBLE NOT NULL);
CREATE TABLE general_task_plan_revisions (
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  payload BLOB NOT NULL,
  PRIMARY KEY(task_id, revision));
CREATE TABLE general_task_grants (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  digest TEXT NOT NULL,
  payload BLOB NOT NULL,
  approved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE general_task_steps (
  id TEXT PRIMARY KEY NOT NULL,
  run_id TEXT NOT NULL REFERENCES general_task_runs(id) ON DELETE CASCADE,
  capability_id TEXT NOT NULL,
  phase TEXT NOT NULL,
  revision INTEGER NOT NULL);
CREATE TABLE general_task_events (
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  event_version INTEGER NOT NULL,
  event_type TEXT NOT NULL,
  occurred_at DOUBLE NOT NULL,
  PRIMARY KEY(task_id, sequence));
CREATE TABLE general_task_controls (
  command_id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  receipt BLOB NOT NULL);
CREATE TABLE general_task_effects (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  step_id TEXT NOT NULL,
  payload_digest TEXT NOT NULL,
  grant_id TEXT NOT NULL,
  phase TEXT NOT NULL,
  provider_receipt BLOB);
CREATE TABLE general_effect_attempts (
  id TEXT PRIMARY KEY NOT NULL,
  effect_id TEXT NOT NULL REFERENCES general_task_effects(id) ON DELETE CASCADE,
  phase TEXT NOT NULL,
  started_at DOUBLE NOT NULL,
  ended_at DOUBLE);
CREATE INDEX general_tasks_phase ON general_tasks(phase, created_at);
CREATE INDEX general_effects_task_phase ON general_task_effects(task_id, phase);
)"},
    {"general_effect_contract_v1", R"(
ALTER TABLE general_task_effects ADD COLUMN retry_policy TEXT NOT NULL DEFAULT 'never';
ALTER TABLE general_task_effects ADD COLUMN first_dispatched_at DOUBLE;
ALTER TABLE general_task_effects ADD COLUMN retry_until DOUBLE;
CREATE TABLE general_consumed_task_permits (
  nonce TEXT PRIMARY KEY NOT NULL,
  effect_id TEXT NOT NULL REFERENCES general_task_effects(id) ON DELETE CASCADE,
  consumed_at DOUBLE NOT NULL);
)"},
    {"general_effect_verifications_v1", R"(
CREATE TABLE general_task_effect_verifications (
  id TEXT PRIMARY KEY NOT NULL,
  effect_id TEXT NOT NULL REFERENCES general_task_effects(id) ON DELETE CASCADE,
  verifier_id TEXT NOT NULL,
  evidence_digest TEXT NOT NULL,
  verified_at DOUBLE NOT NULL);
CREATE INDEX general_verifications_effect ON general_task_effect_verifications(effect_id);
)"},
    {"general_resource_leases_v1", R"(
CREATE TABLE general_resource_fences (
  resource_key TEXT PRIMARY KEY NOT NULL,
  last_fence INTEGER NOT NULL);
CREATE TABLE general_resource_leases (
  resource_key TEXT PRIMARY KEY NOT NULL,
  owner_epoch TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  fencing_token INTEGER NOT NULL,
  lease_until DOUBLE NOT NULL);
CREATE INDEX general_leases_owner ON general_resource_leases(owner_epoch, owner_id);
)"},
    {"general_task_artifacts_v1", R"(
CREATE TABLE general_task_artifacts (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  phase TEXT NOT NULL,
  payload BLOB NOT NULL);
CREATE TABLE general_task_artifact_verifications (
  id TEXT PRIMARY KEY NOT NULL,
  artifact_id TEXT NOT NULL REFERENCES general_task_artifacts(id) ON DELETE CASCADE,
  level TEXT NOT NULL,
  checked_at DOUBLE NOT NULL,
  payload BLOB NOT NULL);
CREATE INDEX general_artifacts_task ON general_task_artifacts(task_id, phase);
CREATE INDEX general_artifact_checks ON general_task_artifact_verifications(artifact_id, level, checked_at);
)"},
    {"general_artifact_verification_order_v1", R"(
CREATE TABLE general_artifact_verification_order (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  verification_id TEXT NOT NULL UNIQUE REFERENCES general_task_artifact_verifications(id) ON DELETE CASCADE);
INSERT INTO general_artifact_verification_order (verification_id)
  SELECT id FROM general_task_artifact_verifications ORDER BY checked_at, id;
)"},
    {"general_effect_proposal_binding_v1", R"(
CREATE TABLE general_effect_proposal_bindings (
  effect_id TEXT PRIMARY KEY NOT NULL REFERENCES general_task_effects(id) ON DELETE CASCADE,
  proposal_digest TEXT NOT NULL);
)"},
    {"general_effect_local_budget_v1", R"(
CREATE TABLE general_effect_budget_reservations (
  effect_id TEXT PRIMARY KEY NOT NULL REFERENCES general_task_effects(id) ON DELETE CASCADE,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  estimated_cost_units INTEGER NOT NULL CHECK(estimated_cost_units >= 0));
CREATE TABLE general_effect_rule_uses (
  effect_id TEXT PRIMARY KEY NOT NULL REFERENCES general_task_effects(id) ON DELETE CASCADE,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  rule_id TEXT NOT NULL);
CREATE INDEX general_budget_task ON general_effect_budget_reservations(task_id);
CREATE INDEX general_rule_use ON general_effect_rule_uses(task_id, rule_id);
)"},
    {"general_task_event_order_v1", R"(
CREATE TABLE general_task_event_order (
  global_sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  task_id TEXT NOT NULL,
  task_sequence INTEGER NOT NULL,
  UNIQUE(task_id, task_sequence),
  FOREIGN KEY(task_id, task_sequence) REFERENCES general_task_events(task_id, sequence) ON DELETE CASCADE);
INSERT INTO general_task_event_order (task_id, task_sequence)
  SELECT task_id, sequence FROM general_task_events ORDER BY occurred_at, task_id, sequence;
)"},
    {"general_task_step_attempts_v1", R"(
ALTER TABLE general_task_steps ADD COLUMN current_attempt_id TEXT;
ALTER TABLE general_task_steps ADD COLUMN output_digest TEXT;
CREATE TABLE general_task_step_attempts (
  id TEXT PRIMARY KEY NOT NULL,
  step_id TEXT NOT NULL REFERENCES general_task_steps(id) ON DELETE CASCADE,
  phase TEXT NOT NULL,
  started_at DOUBLE NOT NULL,
  ended_at DOUBLE);
CREATE INDEX general_step_attempts_step ON general_task_step_attempts(step_id, started_at);
)"},
    {"general_research_checkpoints_v1", R"(
CREATE TABLE general_research_briefs (
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  step_id TEXT NOT NULL,
  payload BLOB NOT NULL,
  PRIMARY KEY(task_id, step_id));
CREATE TABLE general_research_page_attempts (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  step_id TEXT NOT NULL,
  step_attempt_id TEXT NOT NULL,
  requested_url TEXT NOT NULL,
  phase TEXT NOT NULL,
  failure_class TEXT,
  started_at DOUBLE NOT NULL,
  ended_at DOUBLE);
CREATE TABLE general_research_sources (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  page_attempt_id TEXT NOT NULL UNIQUE REFERENCES general_research_page_attempts(id) ON DELETE CASCADE,
  final_url TEXT NOT NULL,
  character_count INTEGER NOT NULL CHECK(character_count >= 0),
  payload BLOB NOT NULL);
CREATE INDEX general_research_attempts_task ON general_research_page_attempts(task_id, step_id);
CREATE INDEX general_research_sources_task_url ON general_research_sources(task_id, final_url);
)"},
    {"general_research_claim_candidates_v1", R"(
CREATE TABLE general_research_claim_candidates (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  step_id TEXT NOT NULL,
  source_id TEXT NOT NULL REFERENCES general_research_sources(id) ON DELETE CASCADE,
  claim_key TEXT NOT NULL,
  payload BLOB NOT NULL);
CREATE INDEX general_research_claims_task_key ON general_research_claim_candidates(task_id, claim_key);
)"},
    {"general_artifact_private_text_v1", R"(
CREATE TABLE general_artifact_private_text (
  artifact_id TEXT PRIMARY KEY NOT NULL REFERENCES general_task_artifacts(id) ON DELETE CASCADE,
  bytes BLOB NOT NULL CHECK(length(bytes) <= 262144),
  stored_at DOUBLE NOT NULL);
)"},
    {"general_task_private_results_v1", R"(
CREATE TABLE general_task_private_results (
  task_id TEXT PRIMARY KEY NOT NULL REFERENCES general_tasks(id) ON DELETE CASCADE,
  artifact_id TEXT NOT NULL UNIQUE REFERENCES general_task_artifacts(id) ON DELETE CASCADE,
  result_kind TEXT NOT NULL);
)"},
    // The projection log has no foreign key: its rows outlive their task.
    {"general_task_projection_tombstones_v1", R"(
CREATE TABLE general_task_projection_log (
  cursor INTEGER PRIMARY KEY AUTOINCREMENT,
  task_id TEXT NOT NULL,
  task_revision INTEGER NOT NULL,
  event_version INTEGER NOT NULL,
  event_type TEXT NOT NULL,
  occurred_at DOUBLE NOT NULL);
INSERT INTO general_task_projection_log (cursor, task_id, task_revision, event_version, event_type, occurred_at)
  SELECT o.global_sequence, e.task_id, e.sequence, e.event_version, e.event_type, e.occurred_at
  FROM general_task_event_order AS o
  JOIN general_task_events AS e ON e.task_id = o.task_id AND e.sequence = o.task_sequence
  ORDER BY o.global_sequence;
CREATE INDEX general_projection_task ON general_task_projection_log(task_id, cursor);
)"},
    {"background_reasoning_jobs_v1", R"(
CREATE TABLE background_reasoning_jobs (
  id TEXT PRIMARY KEY NOT NULL,
  created_at DOUBLE NOT NULL,
  revision INTEGER NOT NULL,
  payload BLOB NOT NULL);
)"},
};

memory::DatabaseMigrator makeMigrator() {
    memory::DatabaseMigrator migrator;
    for (const auto& [name, sql] : kMigrations) {
        migrator.registerMigration(name, [&sql = sql](Database& db) { db.execute(sql); });
    }
    return migrator;
}

} // namespace

const memory::DatabaseMigrator& TaskDatabase::migrator() {
    static const memory::DatabaseMigrator migrator = makeMigrator();
    return migrator;
}

} // namespace vesk::tasks
