#pragma once

// A memory store that hands every operation to another store, so a test can
// override the few operations it scripts or watches and keep the real
// behaviour of the rest.

#include "Memory/Store/MemoryStore.h"

#include <memory>
#include <utility>

namespace vesk::memory::testing {

class ForwardingMemoryStore : public MemoryStore {
public:
    explicit ForwardingMemoryStore(std::shared_ptr<MemoryStore> inner) : inner_(std::move(inner)) {}

    // Operations with a default in their role, forwarded so the inner
    // store's own implementation answers.
    std::vector<kit::Card> currentCards(const std::vector<std::string>& ids) const override { return inner_->currentCards(ids); }
    std::vector<CardSearchHit> searchHistoricalCardsFTS(const std::string& query, int limit, const std::optional<ClosedRange>& range, const std::optional<std::vector<kit::CardType>>& types) const override { return inner_->searchHistoricalCardsFTS(query, limit, range, types); }
    std::vector<kit::Entity> entitiesMatching(const std::vector<std::string>& namesOrAliases) const override { return inner_->entitiesMatching(namesOrAliases); }
    std::vector<GraphEvidenceCandidate> graphEvidence(const std::vector<std::string>& startingAt, std::int64_t at, int maxHops, const CardPredicate& allows) const override { return inner_->graphEvidence(startingAt, at, maxHops, allows); }
    void recordMemoryUsage(const std::vector<std::string>& cardIDs, const std::vector<std::string>& profileFactIDs, std::int64_t at) override { inner_->recordMemoryUsage(cardIDs, profileFactIDs, at); }

    // clang-format off
    void insertMoments(const std::vector<kit::Moment>& moments) override { inner_->insertMoments(moments); }
    std::int64_t nextMomentSeq() const override { return inner_->nextMomentSeq(); }
    std::vector<kit::Moment> moments(const std::vector<std::string>& ids) const override { return inner_->moments(ids); }
    std::vector<kit::Moment> moments(ClosedRange range, const std::optional<std::vector<kit::MomentKind>>& kinds) const override { return inner_->moments(range, kinds); }
    std::vector<kit::Moment> recentMoments(std::int64_t sinceMillis, int limit) const override { return inner_->recentMoments(sinceMillis, limit); }
    std::vector<kit::Moment> undistilledMoments(std::int64_t before, int limit) const override { return inner_->undistilledMoments(before, limit); }
    void markMomentsDistilled(const std::vector<std::string>& ids, std::int64_t at) override { inner_->markMomentsDistilled(ids, at); }
    void upsertSession(const kit::WorkSession& session) override { inner_->upsertSession(session); }
    std::optional<kit::WorkSession> session(const std::string& id) const override { return inner_->session(id); }
    std::vector<kit::WorkSession> sessions(ClosedRange range) const override { return inner_->sessions(range); }
    std::optional<kit::WorkSession> openSession() const override { return inner_->openSession(); }
    std::vector<kit::Card> cardsForSession(const std::string& sessionId, int limit) const override { return inner_->cardsForSession(sessionId, limit); }
    std::vector<kit::Moment> momentsForSession(const std::string& sessionId, int limit) const override { return inner_->momentsForSession(sessionId, limit); }
    void deleteSession(const std::string& id) override { inner_->deleteSession(id); }
    std::vector<MomentSearchHit> searchMomentsFTS(const std::string& query, const std::optional<ClosedRange>& range, int limit) const override { return inner_->searchMomentsFTS(query, range, limit); }
    void insertCard(const kit::Card& card, const std::vector<std::string>& momentIds, const std::vector<std::string>& entityIds) override { inner_->insertCard(card, momentIds, entityIds); }
    void insertCardAtomically(const kit::Card& card, const std::vector<std::string>& momentIds, const std::vector<std::string>& entityIds, const std::vector<float>& embedding) override { inner_->insertCardAtomically(card, momentIds, entityIds, embedding); }
    void updateCard(const kit::Card& card) override { inner_->updateCard(card); }
    void supersedeCard(const std::string& oldId, const kit::Card& replacement, const std::vector<std::string>& momentIds, const std::vector<std::string>& entityIds) override { inner_->supersedeCard(oldId, replacement, momentIds, entityIds); }
    void supersedeCards(const std::vector<std::string>& ids, const std::string& by) override { inner_->supersedeCards(ids, by); }
    void deleteCard(const std::string& id) override { inner_->deleteCard(id); }
    std::optional<kit::Card> card(const std::string& id) const override { return inner_->card(id); }
    std::vector<kit::Card> cards(const std::vector<std::string>& ids) const override { return inner_->cards(ids); }
    std::optional<kit::Card> exactActiveCard(const std::string& title, const std::string& body) const override { return inner_->exactActiveCard(title, body); }
    std::optional<kit::Card> currentCardForClaim(const std::string& claimKey) const override { return inner_->currentCardForClaim(claimKey); }
    std::vector<kit::Card> cardsInRange(ClosedRange range, const std::optional<std::vector<kit::CardType>>& types, int limit) const override { return inner_->cardsInRange(range, types, limit); }
    std::int64_t countCardsInRange(ClosedRange range, const std::vector<kit::CardType>& excludingTypes) const override { return inner_->countCardsInRange(range, excludingTypes); }
    std::vector<std::string> momentIds(const std::string& cardId) const override { return inner_->momentIds(cardId); }
    std::vector<CardSearchHit> searchCardsFTS(const std::string& query, int limit, const std::optional<ClosedRange>& range, const std::optional<std::vector<kit::CardType>>& types) const override { return inner_->searchCardsFTS(query, limit, range, types); }
    void storeCardEmbedding(const std::string& cardId, const std::vector<float>& embedding) override { inner_->storeCardEmbedding(cardId, embedding); }
    std::vector<CardVectorHit> searchCardsByVector(const std::vector<float>& embedding, int limit, const std::optional<ClosedRange>& range, const std::optional<std::vector<kit::CardType>>& types) const override { return inner_->searchCardsByVector(embedding, limit, range, types); }
    std::vector<kit::Card> taskCards(int limit) const override { return inner_->taskCards(limit); }
    bool claimOpenTaskTitle(const std::string& title, const std::string& cardId, std::int64_t at) override { return inner_->claimOpenTaskTitle(title, cardId, at); }
    void releaseOpenTaskTitle(const std::string& cardId) override { inner_->releaseOpenTaskTitle(cardId); }
    bool insertOpenTaskCard(const kit::Card& card, const std::vector<float>& embedding, std::int64_t at) override { return inner_->insertOpenTaskCard(card, embedding, at); }
    std::int64_t reconcileOpenTaskTitles() override { return inner_->reconcileOpenTaskTitles(); }
    void insertEntity(const kit::Entity& entity) override { inner_->insertEntity(entity); }
    void updateEntity(const kit::Entity& entity) override { inner_->updateEntity(entity); }
    void mergeEntity(const std::string& sourceId, const std::string& targetId, std::int64_t at) override { inner_->mergeEntity(sourceId, targetId, at); }
    std::optional<kit::Entity> entity(const std::string& id) const override { return inner_->entity(id); }
    std::vector<kit::Entity> entities(const std::optional<kit::EntityKind>& kind) const override { return inner_->entities(kind); }
    std::optional<kit::Entity> entityMatching(const std::string& nameOrAlias) const override { return inner_->entityMatching(nameOrAlias); }
    std::vector<kit::Entity> entityCandidates(const std::string& nameOrAlias) const override { return inner_->entityCandidates(nameOrAlias); }
    std::vector<DuplicateEntityPair> duplicateEntityCandidates(int limit) const override { return inner_->duplicateEntityCandidates(limit); }
    std::vector<kit::Card> cardsForEntity(const std::string& entityId, int limit) const override { return inner_->cardsForEntity(entityId, limit); }
    std::vector<std::string> entityIds(const std::string& cardId) const override { return inner_->entityIds(cardId); }
    bool insertEdge(const kit::Edge& edge) override { return inner_->insertEdge(edge); }
    void endEdge(const std::string& id, std::int64_t at) override { inner_->endEdge(id, at); }
    std::vector<kit::Edge> edges(const std::optional<std::int64_t>& activeAt, int limit) const override { return inner_->edges(activeAt, limit); }
    std::vector<kit::Edge> edgesTouching(const std::string& entityId, const std::optional<std::int64_t>& activeAt) const override { return inner_->edgesTouching(entityId, activeAt); }
    void storeEntityEmbedding(const std::string& entityId, const std::vector<float>& embedding) override { inner_->storeEntityEmbedding(entityId, embedding); }
    std::vector<EntityVectorHit> searchEntitiesByVector(const std::vector<float>& embedding, int limit) const override { return inner_->searchEntitiesByVector(embedding, limit); }
    std::vector<kit::ProfileFact> activeProfileFacts(std::int64_t at) const override { return inner_->activeProfileFacts(at); }
    void upsertProfileFact(const kit::ProfileFact& fact) override { inner_->upsertProfileFact(fact); }
    void applyProfileFact(const kit::ProfileFact& fact, const std::vector<std::string>& retiringIDs, std::int64_t at) override { inner_->applyProfileFact(fact, retiringIDs, at); }
    void retireProfileFact(const std::string& id, std::int64_t at) override { inner_->retireProfileFact(id, at); }
    std::vector<kit::Card> evidenceCards(const std::string& profileFactId) const override { return inner_->evidenceCards(profileFactId); }
    std::string renderProfile(std::int64_t at, int budgetTokens) const override { return inner_->renderProfile(at, budgetTokens); }
    void recordProfileConfirmation(const kit::ProfileConfirmation& confirmation) override { inner_->recordProfileConfirmation(confirmation); }
    std::optional<kit::ProfileConfirmation> pendingProfileConfirmation() const override { return inner_->pendingProfileConfirmation(); }
    void resolveProfileConfirmation(const std::string& id, kit::ProfileConfirmation::Resolution resolution, std::int64_t at) override { inner_->resolveProfileConfirmation(id, resolution, at); }
    void upsertThread(const kit::AgentThread& thread) override { inner_->upsertThread(thread); }
    void appendMessage(const kit::AgentMessage& message) override { inner_->appendMessage(message); }
    void appendConversationExchange(const kit::AgentMessage& user, const kit::AgentMessage& assistant) override { inner_->appendConversationExchange(user, assistant); }
    void closeThread(const std::string& id, std::int64_t at) override { inner_->closeThread(id, at); }
    std::optional<kit::AgentThread> thread(const std::string& id) const override { return inner_->thread(id); }
    std::optional<kit::AgentThread> latestOpenThread(std::int64_t now, std::int64_t idleCutoffMillis) const override { return inner_->latestOpenThread(now, idleCutoffMillis); }
    std::vector<kit::AgentMessage> messages(const std::string& threadId) const override { return inner_->messages(threadId); }
    std::vector<kit::AgentMessage> recentMessages(const std::string& threadId, int limit) const override { return inner_->recentMessages(threadId, limit); }
    std::vector<ConversationSearchHit> searchConversations(const std::string& query, const std::optional<std::string>& excludingThreadId, int limit) const override { return inner_->searchConversations(query, excludingThreadId, limit); }
    std::vector<ConversationSearchHit> searchConversations(const std::string& query, const std::optional<std::string>& excludingThreadId, const std::optional<ClosedRange>& range, int limit) const override { return inner_->searchConversations(query, excludingThreadId, range, limit); }
    std::optional<std::string> setting(const std::string& key) const override { return inner_->setting(key); }
    void setSetting(const std::string& key, const std::string& value) override { inner_->setSetting(key, value); }
    void appendAudit(const kit::AuditLogEntry& entry) override { inner_->appendAudit(entry); }
    std::vector<kit::AuditLogEntry> auditEntries(int limit) const override { return inner_->auditEntries(limit); }
    void upsertActionSession(const kit::ActionSessionRecord& record) override { inner_->upsertActionSession(record); }
    void bindActionSession(const std::string& id, const std::string& threadId) override { inner_->bindActionSession(id, threadId); }
    std::optional<kit::ActionSessionRecord> actionSession(const std::string& id) const override { return inner_->actionSession(id); }
    std::vector<kit::ActionSessionRecord> actionSessions(int limit) const override { return inner_->actionSessions(limit); }
    void upsertActionStep(const kit::ActionStepRecord& record) override { inner_->upsertActionStep(record); }
    std::vector<kit::ActionStepRecord> actionSteps(const std::string& sessionId) const override { return inner_->actionSteps(sessionId); }
    void upsertActionObservation(const kit::ActionObservationRecord& record) override { inner_->upsertActionObservation(record); }
    std::vector<kit::ActionObservationRecord> actionObservations(const std::string& sessionId) const override { return inner_->actionObservations(sessionId); }
    std::vector<kit::BlacklistRule> blacklistRules() const override { return inner_->blacklistRules(); }
    void saveBlacklistRule(const kit::BlacklistRule& rule) override { inner_->saveBlacklistRule(rule); }
    void deleteBlacklistRule(const std::string& id) override { inner_->deleteBlacklistRule(id); }
    RangeDeletionReport deleteRange(ClosedRange range) override { return inner_->deleteRange(range); }
    void vacuum() override { inner_->vacuum(); }
    // clang-format on

protected:
    std::shared_ptr<MemoryStore> inner_;
};

} // namespace vesk::memory::testing
