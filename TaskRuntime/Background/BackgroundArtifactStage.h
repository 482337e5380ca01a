#pragma once

// Delivering a background job's file safely: the prepared bytes of one
// attempt, the durable receipt of a file staged beside its destination, and
// the committer that stages, records and commits.
//
// Identity strings (a directory's or a file's) are the device number in
// signed 32-bit decimal, a colon and the inode number in unsigned 64-bit
// decimal, compared only as whole strings.

#include "Base/Crypto/Bytes.h"
#include "Base/Json/Fields.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

struct BackgroundPreparedArtifact;

/// The description of a file a committer staged privately inside the
/// destination directory and has not yet been seen committed. Made once the
/// staged file exists and before its bytes are written, so it describes the
/// finished file. JSON: all five keys written and required.
struct BackgroundArtifactStageReceipt {
    /// Identity of the private staging directory inside the destination.
    std::string directoryIdentity;
    /// Name of the staged file inside that directory (not the final name).
    std::string fileName;
    /// Identity of the staged file itself.
    std::string fileIdentity;
    /// Bytes of the finished file: the prepared artifact's byte count.
    std::int64_t expectedByteCount = 0;
    /// Digest the finished file must have: the prepared artifact's sha256.
    std::string expectedSHA256;

    /// Whether this receipt describes `artifact`'s bytes: the byte count and
    /// the digest both agree. A committer checks it (and the staged name's
    /// form) before it trusts a recorded stage.
    bool fits(const BackgroundPreparedArtifact& artifact) const;

    bool operator==(const BackgroundArtifactStageReceipt&) const = default;

    static constexpr auto fields();
};

/// One file's bytes, ready to be committed into a destination directory by
/// one delivery attempt. Held in memory only; never coded. Fixed at
/// construction; `sha256` is computed from `data`.
struct BackgroundPreparedArtifact {
    BackgroundPreparedArtifact(crypto::Bytes data, std::string fileName, std::optional<std::string> directoryPath,
                               std::optional<std::string> directoryIdentity,
                               std::optional<BackgroundArtifactStageReceipt> stageReceipt, bool reconcileOnly,
                               std::optional<std::string> deliverableID);

    /// The complete contents of the file.
    const crypto::Bytes data;
    /// Final file name in the destination directory.
    const std::string fileName;
    /// SHA-256 of `data`, 64 lower-case hexadecimal digits.
    const std::string sha256;
    /// Standardised path of the destination directory.
    const std::optional<std::string> directoryPath;
    /// Identity of the destination directory when the artifact was prepared.
    const std::optional<std::string> directoryIdentity;
    /// The receipt an earlier attempt for the same deliverable recorded.
    const std::optional<BackgroundArtifactStageReceipt> stageReceipt;
    /// This attempt only checks what an earlier one may have committed and
    /// writes nothing.
    const bool reconcileOnly;
    /// The deliverable the artifact is for, when there is one.
    const std::optional<std::string> deliverableID;
};

/// A committer of prepared artifacts (the document deliveries implement it;
/// the background reasoning service calls it). Implementations do the file
/// work on the calling thread.
class BackgroundArtifactJournalCommitting {
public:
    /// Stores the receipt of a stage durably; throws to abort the commit.
    using RecordStage = std::function<void(const BackgroundArtifactStageReceipt&)>;

    virtual ~BackgroundArtifactJournalCommitting() = default;

    /// Commits `artifact` into its destination and returns the committed
    /// file's path. Unless the artifact is reconcile-only, stages the file
    /// privately (or resumes the stage its receipt names, once the receipt
    /// fits) and passes the stage's receipt to `recordStage` before any byte
    /// is written and before the final name appears; when `recordStage`
    /// throws, a stage this call created is removed and the error passed on.
    /// A reconcile-only artifact writes nothing and never calls
    /// `recordStage`: the file an earlier attempt committed is verified and
    /// its path returned. Any failure throws.
    virtual std::filesystem::path commit(const BackgroundPreparedArtifact& artifact,
                                         const RecordStage& recordStage) = 0;

    /// Removes the staged file the artifact's receipt names, after checking
    /// that the receipt fits, that the destination still has the artifact's
    /// directory identity and that the staging directory and the staged file
    /// still have the receipt's identities; a failed check throws and leaves
    /// the file. Does nothing for an artifact without a receipt.
    virtual void discardStage(const BackgroundPreparedArtifact& artifact) = 0;
};

constexpr auto BackgroundArtifactStageReceipt::fields() {
    using R = BackgroundArtifactStageReceipt;
    return json::fieldList(json::field("directoryIdentity", &R::directoryIdentity),
                           json::field("fileName", &R::fileName), json::field("fileIdentity", &R::fileIdentity),
                           json::field("expectedByteCount", &R::expectedByteCount),
                           json::field("expectedSHA256", &R::expectedSHA256));
}

void to_json(nlohmann::json& j, const BackgroundArtifactStageReceipt& value);
void from_json(const nlohmann::json& j, BackgroundArtifactStageReceipt& value);

} // namespace vesk::tasks
