#pragma once

#include "Memory/Store/CardStore.h"
#include "Memory/Store/ConversationStore.h"
#include "Memory/Store/EntityGraphStore.h"
#include "Memory/Store/MomentStore.h"
#include "Memory/Store/ProfileStore.h"
#include "Memory/Store/UpkeepStore.h"

namespace vesk::memory {

/// The whole memory store, for the callers that need all of it (the
/// application wiring one store into every service): the union of its role
/// interfaces, each of which one store implements.
///
///   MomentStore        moments, work sessions, capture batches, leases
///   CardStore          cards, their search, embeddings and derivations
///   EntityGraphStore   entities, edges, the card links and dossiers
///   ProfileStore       profile facts, confirmations, rendering
///   ConversationStore  threads, messages, settlement, recall
///   UpkeepStore        settings, audit, action records, blacklist, erasure
///
/// A caller that uses one role takes that role. Every operation is a
/// blocking call that may run concurrently with any other, from any thread,
/// and may fail with the database's error or the operation's own; queries
/// are const. The roles' defaults are for stores that leave an operation
/// out; the SQLite store overrides every one (see SQLiteMemoryStore.h for
/// those it cannot perform yet).
class MemoryStore : public MomentStore,
                    public CardStore,
                    public EntityGraphStore,
                    public ProfileStore,
                    public ConversationStore,
                    public UpkeepStore {};

} // namespace vesk::memory
