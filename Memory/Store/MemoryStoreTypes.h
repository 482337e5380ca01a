#pragma once

// The small values of the memory store's interface.

#include "Base/Core/Error.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Moment.h"
#include "VeskKit/Records/ProfileFact.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// A closed range of Unix milliseconds: both ends included.
struct ClosedRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    bool contains(std::int64_t value) const { return value >= lowerBound && value <= upperBound; }
    bool operator==(const ClosedRange&) const = default;
};

/// A lease on a batch of moments for one distillation run. Equal field by
/// field (the moment identifiers in order).
struct DistillationBatchLease {
    /// A UUIDv7; primary key of its `distillation_batches` row.
    std::string id;
    std::string ownerId;
    /// The leased moments, each once.
    std::vector<std::string> momentIds;
    std::int64_t claimedAt = 0;
    /// `claimedAt` plus the lease duration.
    std::int64_t expiresAt = 0;
    std::string extractorVersion;

    bool operator==(const DistillationBatchLease&) const = default;
};

/// The cases of `ConversationRequestSettlementError`; raw codes in
/// `toString`.
enum class ConversationRequestSettlementErrorCase {
    /// The store does not implement settlement.
    unsupportedStore,
    /// The messages break a settlement rule, or a stored message under the
    /// terminal's or the answer's id contradicts them.
    invalidMessages,
};

/// The raw code of the case: its name ("unsupportedStore", "invalidMessages").
std::string_view toString(ConversationRequestSettlementErrorCase errorCase);

/// The failure of conversation request settlement. No payload; equal when
/// the cases are.
class ConversationRequestSettlementError : public CaseError<ConversationRequestSettlementErrorCase> {
public:
    explicit ConversationRequestSettlementError(Case errorCase);

    bool operator==(const ConversationRequestSettlementError& other) const {
        return errorCase() == other.errorCase();
    }
};

/// What a range deletion removed. The first four fields are always given;
/// the rest default to 0 or empty. Counts of removed rows are each
/// statement's own change count.
struct RangeDeletionReport {
    std::int64_t deletedMoments = 0;
    std::int64_t deletedCards = 0;
    std::vector<std::string> deletedFramePaths;
    std::int64_t flaggedProfileFacts = 0;
    std::int64_t deletedProfileFacts = 0;
    std::vector<std::string> deletedAudioPaths;
    std::int64_t deletedActionSessions = 0;
    std::int64_t deletedActionObservations = 0;
    std::int64_t deletedAgentMessages = 0;
    std::int64_t deletedAgentThreads = 0;
    std::int64_t deletedSessions = 0;
    std::int64_t deletedJournalDays = 0;
    std::int64_t deletedKnowledgeImports = 0;
    std::int64_t deletedOrphanedEntities = 0;

    RangeDeletionReport(std::int64_t deletedMoments, std::int64_t deletedCards,
                        std::vector<std::string> deletedFramePaths, std::int64_t flaggedProfileFacts)
        : deletedMoments(deletedMoments),
          deletedCards(deletedCards),
          deletedFramePaths(std::move(deletedFramePaths)),
          flaggedProfileFacts(flaggedProfileFacts) {}

    bool operator==(const RangeDeletionReport&) const = default;
};

/// What undoing knowledge imports removed and restored; all zeros by default.
struct KnowledgeImportUndoReport {
    std::int64_t removedMemories = 0;
    std::int64_t restoredMemories = 0;
    std::int64_t removedProfileFacts = 0;
    std::int64_t restoredProfileFacts = 0;

    bool operator==(const KnowledgeImportUndoReport&) const = default;
};

/// A card found by full-text search, with its rank (best first).
struct CardSearchHit {
    kit::Card card;
    double rank = 0;
    bool operator==(const CardSearchHit&) const = default;
};

/// A moment found by full-text search, with its rank.
struct MomentSearchHit {
    kit::Moment moment;
    double rank = 0;
    bool operator==(const MomentSearchHit&) const = default;
};

/// A card found by vector search, with its similarity.
struct CardVectorHit {
    std::string cardId;
    double similarity = 0;
    bool operator==(const CardVectorHit&) const = default;
};

/// An entity found by vector search, with its similarity.
struct EntityVectorHit {
    std::string entityId;
    double similarity = 0;
    bool operator==(const EntityVectorHit&) const = default;
};

/// The frame and audio files of the moments of a time range, relative to
/// their folders.
struct AttachmentPaths {
    std::vector<std::string> frames;
    std::vector<std::string> audio;
    bool operator==(const AttachmentPaths&) const = default;
};

/// What the user's memory currently holds: every current card, newest first,
/// and the profile facts active at the time of the read, heaviest first.
struct CurrentMemorySnapshot {
    std::vector<kit::Card> cards;
    std::vector<kit::ProfileFact> facts;
    bool operator==(const CurrentMemorySnapshot&) const = default;
};

/// The outcome of settling a conversation request: the terminal message as
/// stored, and whether this call inserted it.
struct SettledConversationMessage {
    kit::AgentMessage message;
    bool inserted = false;
    bool operator==(const SettledConversationMessage&) const = default;
};

} // namespace vesk::memory
