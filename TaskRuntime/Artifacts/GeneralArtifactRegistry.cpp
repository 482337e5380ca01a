#include "TaskRuntime/Artifacts/GeneralArtifactRegistry.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Unicode.h"
#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/SQLiteError.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/Digests/TaskDigests.h"
#include "TaskRuntime/General/GeneralTaskPhase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace vesk::tasks {

namespace {

using Case = GeneralArtifactRegistryErrorCase;
using Kind = kit::GeneralTaskArtifactKind;
using ArtifactPhase = kit::GeneralTaskArtifactPhase;
using Level = kit::GeneralTaskVerificationLevel;
using Artifact = kit::GeneralTaskArtifact;
using Verification = kit::GeneralTaskArtifactVerification;
using Registry = GeneralArtifactRegistry;

[[noreturn]] void fail(Case errorCase) { throw GeneralArtifactRegistryError(errorCase); }

constexpr std::string_view kPlainText = "text/plain";

bool hasOnly(std::string_view text, bool (*allowed)(char)) { return std::all_of(text.begin(), text.end(), allowed); }

bool isMimeTypeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '/';
}

bool isVerifierIDCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

bool isRegistrableKind(Kind kind) {
    return kind == Kind::localFile || kind == Kind::codePatch || kind == Kind::researchNote || kind == Kind::table;
}

std::string_view textOf(const crypto::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// Whether `bytes` are the note that `artifact` describes.
bool isProvenText(const Artifact& artifact, const crypto::Bytes& bytes) {
    return bytes.size() <= Registry::kMaximumPrivateTextBytes && bytes.size() == artifact.byteCount &&
           sha256Hex(textOf(bytes)) == artifact.sha256 && text::isValidUTF8(textOf(bytes));
}

/// The note's bytes as a bound value. The SQLite layer binds an empty blob
/// as NULL, so the empty note goes as empty text, which the statement casts
/// to an empty BLOB (a cast of a BLOB leaves it as it is).
memory::DatabaseValue textColumn(const crypto::Bytes& bytes) {
    if (bytes.empty()) return std::string();
    return bytes;
}

Artifact loadCandidate(const UUID& id, memory::Database& db) {
    auto artifact = Registry::artifact(id, db);
    if (!artifact) fail(Case::missingArtifact);
    if (artifact->phase != ArtifactPhase::candidate) fail(Case::invalidTransition);
    return *artifact;
}

/// The latest check of every level, in recording order.
std::map<Level, Verification> latestChecks(const UUID& artifactID, memory::Database& db) {
    std::map<Level, Verification> latest;
    db.forEachRow("SELECT checks.payload FROM general_task_artifact_verifications AS checks\n"
                  "JOIN general_artifact_verification_order AS ordering\n"
                  "    ON ordering.verification_id = checks.id\n"
                  "WHERE checks.artifact_id = ? ORDER BY ordering.sequence",
                  {artifactID.uuidString()}, [&](const memory::Row& row) {
                      auto check = json::decode<Verification>(json::parse(payloadDocument(row.value("payload"))));
                      latest.insert_or_assign(check.level, std::move(check));
                  });
    return latest;
}

/// Steps 1 to 3 of the task's side of a registration.
void requireOpenTask(const UUID& taskID, memory::Database& db) {
    const auto phaseColumn = db.fetchOne("SELECT phase FROM general_tasks WHERE id = ?", {taskID.uuidString()},
                                         [](const memory::Row& row) { return row.optionalText("phase"); });
    if (!phaseColumn) fail(Case::missingTask);
    const auto phase = *phaseColumn ? generalTaskPhaseFromString(**phaseColumn) : std::nullopt;
    if (!phase || *phase == GeneralTaskPhase::reconciling || isTerminal(*phase)) fail(Case::invalidTransition);
    const std::int64_t live = db.fetchInt64("SELECT COUNT(*) FROM general_task_artifacts\n"
                                            "WHERE task_id = ? AND phase IN ('candidate', 'validated')",
                                            {taskID.uuidString()});
    if (live > static_cast<std::int64_t>(Registry::kMaximumLiveArtifactsPerTask) - 1) fail(Case::invalidArtifact);
}

} // namespace

GeneralArtifactRegistry::GeneralArtifactRegistry(std::string_view databaseURL)
    : base_(databaseURL, TaskDatabase::Options{.secureDelete = true}) {}

void GeneralArtifactRegistry::validateCandidate(const Artifact& artifact) {
    const auto& location = artifact.location;
    const bool valid =
        artifact.phase == ArtifactPhase::candidate &&
        location.kind == kit::GeneralTaskResourceHandle::Kind::privateResult && !location.accountID &&
        !location.tenantID && !artifact.title.empty() && artifact.title.size() <= kMaximumTitleBytes &&
        artifact.byteCount <= kMaximumByteCount && isLowerHexSHA256(artifact.sha256) &&
        std::isfinite(artifact.createdAt.timeIntervalSinceReferenceDate()) &&
        artifact.provenanceIDs.size() <= kMaximumProvenanceIDs &&
        std::unordered_set<UUID>(artifact.provenanceIDs.begin(), artifact.provenanceIDs.end()).size() ==
            artifact.provenanceIDs.size() &&
        !artifact.mimeType.empty() && artifact.mimeType.size() <= kMaximumMimeTypeBytes &&
        hasOnly(artifact.mimeType, isMimeTypeCharacter) && isRegistrableKind(artifact.kind);
    if (!valid) fail(Case::invalidArtifact);
}

void GeneralArtifactRegistry::registerPrivateTextCandidate(const Artifact& artifact,
                                                           const crypto::Bytes& bytes) const {
    validateCandidate(artifact);
    if (artifact.kind != Kind::researchNote || artifact.mimeType != kPlainText || !isProvenText(artifact, bytes)) {
        fail(Case::invalidArtifact);
    }
    const std::string payload = json::write(json::Value(artifact));
    try {
        base_.queue().write([&](memory::Database& db) {
            requireOpenTask(artifact.taskID, db);
            db.execute("INSERT INTO general_task_artifacts(id, task_id, phase, payload)\n"
                       "VALUES (?, ?, 'candidate', ?)",
                       {artifact.id.uuidString(), artifact.taskID.uuidString(), payloadBlob(payload)});
            db.execute("INSERT INTO general_artifact_private_text(artifact_id, bytes, stored_at)\n"
                       "VALUES (?, CAST(? AS BLOB), ?)",
                       {artifact.id.uuidString(), textColumn(bytes), artifact.createdAt.timeIntervalSince1970()});
        });
    } catch (const memory::SQLiteError& error) {
        if (error.primaryCode() == static_cast<int>(memory::SQLiteErrorCase::constraint)) {
            fail(Case::duplicateArtifact);
        }
        throw;
    }
}

void GeneralArtifactRegistry::recordVerification(const Verification& verification) const {
    const bool valid = isLowerHexSHA256(verification.evidenceSHA256) && !verification.verifierID.empty() &&
                       verification.verifierID.size() <= kMaximumVerifierIDBytes &&
                       hasOnly(verification.verifierID, isVerifierIDCharacter) &&
                       std::isfinite(verification.checkedAt.timeIntervalSinceReferenceDate());
    if (!valid) fail(Case::invalidVerification);
    const std::string payload = json::write(json::Value(verification));
    base_.queue().write([&](memory::Database& db) {
        loadCandidate(verification.artifactID, db);
        db.execute("INSERT INTO general_task_artifact_verifications\n"
                   "(id, artifact_id, level, checked_at, payload) VALUES (?, ?, ?, ?, ?)",
                   {verification.id.uuidString(), verification.artifactID.uuidString(),
                    std::string(kit::toString(verification.level)), verification.checkedAt.timeIntervalSince1970(),
                    payloadBlob(payload)});
        db.execute("INSERT INTO general_artifact_verification_order(verification_id) VALUES (?)",
                   {verification.id.uuidString()});
    });
}

Artifact GeneralArtifactRegistry::markValidated(const UUID& id, const std::set<Level>& requiredLevels) const {
    if (requiredLevels.empty()) fail(Case::incompleteVerification);
    return base_.queue().write([&](memory::Database& db) {
        const Artifact candidate = loadCandidate(id, db);
        if (candidate.kind == Kind::researchNote) {
            try {
                privateText(candidate, db);
            } catch (const GeneralArtifactRegistryError&) {
                fail(Case::invalidArtifact);
            }
        }
        const auto latest = latestChecks(id, db);
        for (const Level level : requiredLevels) {
            const auto check = latest.find(level);
            if (check == latest.end() || !check->second.passed) fail(Case::incompleteVerification);
        }
        if (candidate.kind == Kind::researchNote) {
            const auto structure = latest.find(Level::structure);
            if (structure == latest.end() || structure->second.evidenceSHA256 != candidate.sha256) {
                fail(Case::invalidVerification);
            }
        }
        Artifact validated = candidate.withPhase(ArtifactPhase::validated);
        db.execute("UPDATE general_task_artifacts SET phase = 'validated', payload = ?\n"
                   "WHERE id = ? AND phase = 'candidate'",
                   {payloadBlob(json::write(json::Value(validated))), id.uuidString()});
        if (db.changes() != 1) fail(Case::invalidTransition);
        return validated;
    });
}

std::vector<Artifact> GeneralArtifactRegistry::list(const UUID& taskID) const {
    return base_.queue().read([&](memory::Database& db) {
        return db.fetchAll("SELECT payload FROM general_task_artifacts WHERE task_id = ? ORDER BY id",
                           {taskID.uuidString()}, [](const memory::Row& row) {
                               return json::decode<Artifact>(json::parse(payloadDocument(row.value("payload"))));
                           });
    });
}

crypto::Bytes GeneralArtifactRegistry::privateText(const UUID& id) const {
    return base_.queue().read([&](memory::Database& db) {
        const auto found = artifact(id, db);
        if (!found) fail(Case::missingArtifact);
        return privateText(*found, db);
    });
}

std::optional<Artifact> GeneralArtifactRegistry::artifact(const UUID& id, memory::Database& db) {
    return db.fetchOne("SELECT payload FROM general_task_artifacts WHERE id = ?", {id.uuidString()},
                       [](const memory::Row& row) {
                           return json::decode<Artifact>(json::parse(payloadDocument(row.value("payload"))));
                       });
}

crypto::Bytes GeneralArtifactRegistry::privateText(const Artifact& artifact, memory::Database& db) {
    const bool readable = artifact.kind == Kind::researchNote && artifact.mimeType == kPlainText &&
                          (artifact.phase == ArtifactPhase::candidate || artifact.phase == ArtifactPhase::validated);
    if (!readable) fail(Case::invalidArtifact);
    const auto stored = db.fetchValue("SELECT bytes FROM general_artifact_private_text WHERE artifact_id = ?",
                                      {artifact.id.uuidString()});
    if (!stored || stored->isNull()) fail(Case::invalidArtifact);
    crypto::Bytes bytes;
    if (const auto* blob = stored->blob()) {
        bytes = *blob;
    } else if (const auto* text = stored->text()) {
        bytes.assign(text->begin(), text->end());
    } else {
        fail(Case::invalidArtifact);
    }
    if (!isProvenText(artifact, bytes)) fail(Case::invalidArtifact);
    return bytes;
}

} // namespace vesk::tasks
