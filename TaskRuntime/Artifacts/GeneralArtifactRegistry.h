#pragma once

#include "Base/Core/Error.h"
#include "Base/Crypto/Bytes.h"
#include "Base/Identifiers/UUID.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskStore.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskArtifact.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::memory {
class Database;
}

namespace vesk::tasks {

/// The cases of GeneralArtifactRegistryError, in declaration order.
enum class GeneralArtifactRegistryErrorCase {
    invalidArtifact,
    missingTask,
    duplicateArtifact,
    missingArtifact,
    invalidVerification,
    incompleteVerification,
    invalidTransition,
};

inline constexpr std::pair<GeneralArtifactRegistryErrorCase, std::string_view>
    kGeneralArtifactRegistryErrorCaseRaw[] = {
        {GeneralArtifactRegistryErrorCase::invalidArtifact, "invalidArtifact"},
        {GeneralArtifactRegistryErrorCase::missingTask, "missingTask"},
        {GeneralArtifactRegistryErrorCase::duplicateArtifact, "duplicateArtifact"},
        {GeneralArtifactRegistryErrorCase::missingArtifact, "missingArtifact"},
        {GeneralArtifactRegistryErrorCase::invalidVerification, "invalidVerification"},
        {GeneralArtifactRegistryErrorCase::incompleteVerification, "incompleteVerification"},
        {GeneralArtifactRegistryErrorCase::invalidTransition, "invalidTransition"},
};

constexpr std::string_view toString(GeneralArtifactRegistryErrorCase errorCase) {
    return rawCode(kGeneralArtifactRegistryErrorCaseRaw, errorCase);
}

/// The error of the artifact registry: a case, no payload, no user text.
class GeneralArtifactRegistryError : public vesk::CaseError<GeneralArtifactRegistryErrorCase> {
public:
    explicit GeneralArtifactRegistryError(Case errorCase) : CaseError(errorCase, std::string(toString(errorCase))) {}

    bool operator==(const GeneralArtifactRegistryError& other) const noexcept {
        return errorCase() == other.errorCase();
    }
};

/// The artifacts of general tasks in the task database, with the private
/// text of research notes: each note's exact UTF-8 bytes are stored beside
/// its record, bound to it by byte count and SHA-256, and proven unchanged
/// whenever they are read. An artifact is registered as a candidate,
/// verifiers record checks at named levels, and it becomes validated when
/// the latest check of every required level passed.
///
/// Its connection has secure deletion on, so note text removed with its
/// artifact (by a purge or a task's erasure) is overwritten in the file.
/// Every operation is one transaction on that connection; no other state.
/// Thread-safe; calls block until the connection runs them.
class GeneralArtifactRegistry {
public:
    static constexpr std::size_t kMaximumLiveArtifactsPerTask = 16;
    static constexpr std::size_t kMaximumTitleBytes = 160;
    static constexpr std::size_t kMaximumMimeTypeBytes = 128;
    static constexpr std::uint64_t kMaximumByteCount = 52428800;
    static constexpr std::size_t kMaximumPrivateTextBytes = 262144;
    static constexpr std::size_t kMaximumProvenanceIDs = 128;
    static constexpr std::size_t kMaximumVerifierIDBytes = 80;

    /// Opens (creating and migrating) the task database at the file URL
    /// `databaseURL`; its errors are thrown and no registry is made.
    explicit GeneralArtifactRegistry(std::string_view databaseURL);

    const ApprovedTaskStore& base() const { return base_; }

    /// Registers a research note and its text as a candidate. Checks the
    /// candidate rules and the text (plain text, at most 256 KiB, byte count,
    /// UTF-8, digest) before the transaction; then the task's phase (not
    /// reconciling, not terminal) and its 16 live artifacts. A repeated
    /// artifact id is `duplicateArtifact`; nothing is left behind on failure.
    void registerPrivateTextCandidate(const kit::GeneralTaskArtifact& artifact, const crypto::Bytes& bytes) const;

    /// Stores one check of a candidate artifact, in recording order.
    void recordVerification(const kit::GeneralTaskArtifactVerification& verification) const;

    /// Validates a candidate whose latest check of every required level
    /// passed (and, for a research note, whose text is intact and whose
    /// latest structure check has the note's digest as evidence). Returns
    /// the record as now stored.
    kit::GeneralTaskArtifact markValidated(const UUID& id,
                                           const std::set<kit::GeneralTaskVerificationLevel>& requiredLevels) const;

    /// Every artifact of the task, ascending by id text; empty for an
    /// unknown task. A payload that does not decode fails the call.
    std::vector<kit::GeneralTaskArtifact> list(const UUID& taskID) const;

    /// The proven private text of a research note.
    crypto::Bytes privateText(const UUID& id) const;

    /// The candidate rules; throws `invalidArtifact` on the first breach.
    static void validateCandidate(const kit::GeneralTaskArtifact& artifact);

    /// The artifact `id` inside the caller's transaction, or nothing.
    static std::optional<kit::GeneralTaskArtifact> artifact(const UUID& id, memory::Database& db);

    /// The private text of `artifact` inside the caller's transaction, proven
    /// against its byte count and digest; `invalidArtifact` otherwise.
    static crypto::Bytes privateText(const kit::GeneralTaskArtifact& artifact, memory::Database& db);

private:
    ApprovedTaskStore base_;
};

} // namespace vesk::tasks
