#pragma once

#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/WorkSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store's role for cards, the units of distilled memory: their
/// writes and supersession, reads and searches, embeddings, the identities
/// that keep a derived card from being written twice, roll-ups, task cards
/// and usage. A current card is live, not superseded and not withdrawn by an
/// identity correction or a disputed fact drawn from it.
///
/// Every operation is a blocking call, safe from any thread alongside any
/// other. The second line of each comment is its thread rule: "one
/// snapshot" is a query that reads one committed state; "one write" applies
/// wholly or not at all, serialised with every other write. Operations with
/// a body here are defaults for stores that leave them out.
class CardStore {
public:
    virtual ~CardStore() = default;

    // ---- card writes --------------------------------------------------------

    /// Stores a new card linked to the moments and entities. Inside a
    /// distillation run whose source moments changed: CancellationError, nothing
    /// stored. Any thread; one write.
    virtual void insertCard(const kit::Card& card, const std::vector<std::string>& momentIds,
                            const std::vector<std::string>& entityIds) = 0;
    /// Stores a new card, its links and (when not empty) its embedding together.
    /// Any thread; one write.
    virtual void insertCardAtomically(const kit::Card& card, const std::vector<std::string>& momentIds,
                                      const std::vector<std::string>& entityIds,
                                      const std::vector<float>& embedding) = 0;
    /// Replaces the stored card (RecordNotFoundError when none); a change of
    /// content withdraws what was derived from it. Any thread; one write.
    virtual void updateCard(const kit::Card& card) = 0;
    /// Stores `replacement` and marks `oldId` superseded by it, withdrawing
    /// what was derived from the old card. Any thread; one write.
    virtual void supersedeCard(const std::string& oldId, const kit::Card& replacement,
                               const std::vector<std::string>& momentIds,
                               const std::vector<std::string>& entityIds) = 0;
    /// Marks the cards `ids` (never `by` itself) superseded by `by`,
    /// withdrawing what was derived from them. Any thread; one write.
    virtual void supersedeCards(const std::vector<std::string>& ids, const std::string& by) = 0;
    /// Removes the card with everything hanging on it: links, derivations and
    /// title and identity claims. Any thread; one write.
    virtual void deleteCard(const std::string& id) = 0;
    /// Stamps the last use and counts one more use of each card and profile
    /// fact; unknown identifiers are skipped. Any thread; one write;
    /// default: does nothing.
    virtual void recordMemoryUsage(const std::vector<std::string>& cardIDs,
                                   const std::vector<std::string>& profileFactIDs, std::int64_t at);

    // ---- card reads ---------------------------------------------------------

    /// The stored card with the id, in any state, or nothing.
    /// Any thread; one snapshot.
    virtual std::optional<kit::Card> card(const std::string& id) const = 0;
    /// The stored cards among `ids`, in any state. Any thread; one snapshot.
    virtual std::vector<kit::Card> cards(const std::vector<std::string>& ids) const = 0;
    /// The current cards among `ids`. Any thread; one snapshot; default:
    /// `cards(ids)` keeping those neither deleted nor superseded, in the order
    /// received.
    virtual std::vector<kit::Card> currentCards(const std::vector<std::string>& ids) const;
    /// A current card with exactly this title and body, or nothing.
    /// Any thread; one snapshot.
    virtual std::optional<kit::Card> exactActiveCard(const std::string& title, const std::string& body) const = 0;
    /// The latest-occurring current card holding the claim key, or nothing.
    /// Any thread; one snapshot.
    virtual std::optional<kit::Card> currentCardForClaim(const std::string& claimKey) const = 0;
    /// The current cards occurring in the range (of `types` when given; none
    /// for an empty list), latest first, at most `limit`. Any thread; one snapshot.
    virtual std::vector<kit::Card> cardsInRange(ClosedRange range,
                                                const std::optional<std::vector<kit::CardType>>& types,
                                                int limit) const = 0;
    /// The `limit` newest current cards not of the excluded types, by
    /// `createdAt` then `id`, both descending. Any thread; one snapshot;
    /// default: `cardsInRange` over all time with the allowed types, sorted
    /// and cut to the limit.
    virtual std::vector<kit::Card> latestSavedCards(int limit, const std::vector<kit::CardType>& excludingTypes) const;
    /// The number of current cards occurring in the range, not of the excluded
    /// types. Any thread; one snapshot.
    virtual std::int64_t countCardsInRange(ClosedRange range,
                                           const std::vector<kit::CardType>& excludingTypes) const = 0;
    /// The moments the card was drawn from. Any thread; one snapshot.
    virtual std::vector<std::string> momentIds(const std::string& cardId) const = 0;

    // ---- search and embeddings ---------------------------------------------

    /// Current cards whose text matches the words of `query` (nothing when it
    /// has none), filtered by range and types when given, best first.
    /// Any thread; one snapshot.
    virtual std::vector<CardSearchHit> searchCardsFTS(const std::string& query, int limit,
                                                      const std::optional<ClosedRange>& range,
                                                      const std::optional<std::vector<kit::CardType>>& types) const = 0;
    /// `searchCardsFTS` with no range and no types.
    std::vector<CardSearchHit> searchCardsFTS(const std::string& query, int limit) const {
        return searchCardsFTS(query, limit, std::nullopt, std::nullopt);
    }
    /// Live cards no longer current (superseded or withdrawn) that match
    /// `query`, best first, at most 50. Any thread; one snapshot; default:
    /// an empty list.
    virtual std::vector<CardSearchHit> searchHistoricalCardsFTS(
        const std::string& query, int limit, const std::optional<ClosedRange>& range,
        const std::optional<std::vector<kit::CardType>>& types) const;
    /// Stores (or replaces) the card's embedding as given.
    /// Any thread; one write.
    virtual void storeCardEmbedding(const std::string& cardId, const std::vector<float>& embedding) = 0;
    /// Current cards whose embedding has the same length, by cosine similarity,
    /// best first; nothing for an empty or non-finite vector. Any thread; one snapshot.
    virtual std::vector<CardVectorHit> searchCardsByVector(
        const std::vector<float>& embedding, int limit, const std::optional<ClosedRange>& range,
        const std::optional<std::vector<kit::CardType>>& types) const = 0;

    // ---- derived card identities and roll-ups -------------------------------

    /// Whether the caller may write `cardId` for the derived identity: yes when
    /// it is new or its earlier claimant never wrote its card. Any thread;
    /// one write; default: true.
    virtual bool claimDerivedCardIdentity(const std::string& identity, const std::string& cardId, std::int64_t at);
    /// Completes the identity's claim held by `cardId`, once its card is
    /// written. Any thread; one write; default: does nothing.
    virtual void finishDerivedCardIdentity(const std::string& identity, const std::string& cardId, std::int64_t at);
    /// Stores a monthly reflection over unchanged current source cards, with
    /// their lineage, unless its month has one; true when stored. Any thread;
    /// one write; default: false.
    virtual bool insertRollup(const kit::Card& card, const std::vector<kit::Card>& sourceCards);
    /// Stores the summary of day `dayKey` drawn from the cards and sessions;
    /// true when stored. Any thread; one write; default: false.
    virtual bool commitDailySummary(const kit::Card& card, const std::vector<float>& embedding,
                                    const std::string& dayKey, const std::vector<kit::Card>& sourceCards,
                                    const std::vector<kit::WorkSession>& sourceSessions);

    // ---- task cards ---------------------------------------------------------

    /// Current task cards that carry task state, latest occurrence first, at
    /// most `limit`. Any thread; one snapshot.
    virtual std::vector<kit::Card> taskCards(int limit) const = 0;
    /// Whether the card holds the normalised title now; false for an empty
    /// title or one an open task card still holds. Any thread; one write.
    virtual bool claimOpenTaskTitle(const std::string& title, const std::string& cardId, std::int64_t at) = 0;
    /// Gives up every title the card holds. Any thread; one write.
    virtual void releaseOpenTaskTitle(const std::string& cardId) = 0;
    /// Claims the task card's normalised title and stores the card with its
    /// embedding (when not empty) in one write, so that no other claimant sees
    /// a claim whose card is not stored yet. False, with nothing written, when
    /// the key is empty or a live open task holds it. Any thread; one write.
    virtual bool insertOpenTaskCard(const kit::Card& card, const std::vector<float>& embedding, std::int64_t at) = 0;
    /// Supersedes open task cards sharing a title by the earliest one and
    /// rebuilds the claims; the number superseded. Any thread; one write.
    virtual std::int64_t reconcileOpenTaskTitles() = 0;
};

} // namespace vesk::memory
