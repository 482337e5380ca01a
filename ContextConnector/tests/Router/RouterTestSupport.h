#pragma once

// The tool router over a real memory store in a temporary folder, with a
// store wrapper that records audit rows and can be made to fail, paired
// clients in a registry, and a manual clock.

#include "Base/Json/Reader.h"
#include "Base/Time/ManualClock.h"
#include "Base/tests/TestSupport.h"
#include "ContextConnector/Registry/ConnectorClientRegistry.h"
#include "ContextConnector/Router/ConnectorToolRouter.h"
#include "ContextConnector/tests/ConnectorTestSupport.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/Testing/ForwardingMemoryStore.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::connector::testing {

/// 2025-06-15T15:06:40Z.
inline constexpr std::int64_t kNowMillis = 1'750'000'000'000;
inline constexpr std::int64_t kDayMillis = 86'400'000;
inline const Date kNow = Date::fromUnixMillis(kNowMillis);

/// The app the fixture policy blocks, and one it leaves alone.
inline constexpr std::string_view kBlockedApp = "com.secret.app";
inline constexpr std::string_view kOpenApp = "com.open.app";

/// Card or entity metadata recording where the content came from.
inline std::string provenanceMeta(std::string_view bundleId) {
    return R"({"_vesk_cloud_provenance":{"bundle_ids":[")" + std::string(bundleId) +
           R"("],"complete":true,"urls":[]}})";
}

/// The real store behind a few scriptable operations.
class RouterStore final : public memory::testing::ForwardingMemoryStore {
public:
    using ForwardingMemoryStore::ForwardingMemoryStore;

    std::atomic<bool> failAudit = false;
    std::atomic<bool> failInsert = false;
    std::atomic<bool> failEmbedding = false;
    std::atomic<bool> failSetSetting = false;
    std::atomic<bool> failPolicyRead = false;
    mutable std::atomic<int> writeCountReads = 0;
    /// When set, replaces the vector search's hits.
    std::function<std::vector<memory::CardVectorHit>()> vectorHits;
    /// Called after each stored audit row, and before each read of a write count.
    std::function<void(const kit::AuditLogEntry&)> afterAudit;
    std::function<void()> beforeWriteCountRead;
    /// Called before each read of an entity by identifier.
    std::function<void(const std::string&)> beforeEntityRead;
    mutable Guarded<std::vector<kit::AuditLogEntry>> audit;

    void appendAudit(const kit::AuditLogEntry& entry) override {
        if (failAudit) throw std::runtime_error("audit refused");
        inner_->appendAudit(entry);
        audit.withLock([&](auto& all) { all.push_back(entry); });
        if (afterAudit) afterAudit(entry);
    }
    void insertCard(const kit::Card& card, const std::vector<std::string>& momentIds,
                    const std::vector<std::string>& entityIds) override {
        if (failInsert) throw std::runtime_error("insert refused");
        inner_->insertCard(card, momentIds, entityIds);
    }
    void storeCardEmbedding(const std::string& cardId, const std::vector<float>& embedding) override {
        if (failEmbedding) throw std::runtime_error("embedding refused");
        inner_->storeCardEmbedding(cardId, embedding);
    }
    void setSetting(const std::string& key, const std::string& value) override {
        if (failSetSetting) throw std::runtime_error("setting refused");
        inner_->setSetting(key, value);
    }
    std::optional<std::string> setting(const std::string& key) const override {
        if (failPolicyRead && key == kit::CloudContentPolicy::kSettingKey) throw std::runtime_error("read refused");
        if (key.starts_with("connector.write_count.")) {
            ++writeCountReads;
            if (beforeWriteCountRead) beforeWriteCountRead();
        }
        return inner_->setting(key);
    }
    std::vector<memory::CardVectorHit> searchCardsByVector(
        const std::vector<float>& embedding, int limit, const std::optional<memory::ClosedRange>& range,
        const std::optional<std::vector<kit::CardType>>& types) const override {
        if (vectorHits) return vectorHits();
        return inner_->searchCardsByVector(embedding, limit, range, types);
    }
    std::optional<kit::Entity> entity(const std::string& id) const override {
        if (beforeEntityRead) beforeEntityRead(id);
        return inner_->entity(id);
    }

    std::vector<kit::AuditLogEntry> auditRows() const { return audit.snapshot(); }
};

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite = std::make_shared<memory::SQLiteMemoryStore>(memory::VeskDatabase::open(folder.file("vesk.db")), clock);
        store = std::make_shared<RouterStore>(sqlite);
        registry = std::make_shared<ConnectorClientRegistry>(
            clientStore, vault, index, [this] { return token(static_cast<char>('a' + tokensIssued++)); });
        gate->enable();
        makeRouter();
    }

    void makeRouter() {
        router = std::make_unique<ConnectorToolRouter>(
            store, embedder, registry, privacy, gate, rateLimiter, kit::Redactor(),
            [this] {
                if (beforeNoteCommit) beforeNoteCommit();
            },
            [this] {
                if (afterFinalAudit) afterFinalAudit();
            },
            diagnostics, clock);
    }

    /// Pairs a client and answers its Authorization header.
    std::string pair(const std::string& name, const ConnectorGrantSet& grants) {
        const auto paired = registry->pair(name, ConnectorClientType::generic, grants, kNow);
        clients.push_back(paired.client);
        return "Bearer " + paired.token;
    }

    ConnectorCallResult call(const std::string& header, const std::string& name, const std::string& input = "{}",
                             Date now = kNow) {
        return router->call(name, input, header, now);
    }

    void setPolicy(const kit::CloudContentPolicy& policy) {
        sqlite->setSetting(std::string(kit::CloudContentPolicy::kSettingKey), policy.encoded());
    }
    void blockApp() { setPolicy(kit::CloudContentPolicy({std::string(kBlockedApp)}, {})); }

    static kit::Card card(const std::string& id, const std::string& title, const std::string& body,
                          std::optional<std::string> meta = std::nullopt, std::int64_t occurredAt = kNowMillis - kDayMillis,
                          kit::CardType type = kit::CardType::fact, kit::CardSource source = kit::CardSource::distiller) {
        kit::Card c;
        c.id = id;
        c.createdAt = occurredAt;
        c.occurredAt = occurredAt;
        c.type = type;
        c.title = title;
        c.body = body;
        c.importance = 0.5;
        c.source = source;
        c.meta = std::move(meta);
        return c;
    }

    void add(const kit::Card& c, const std::vector<std::string>& entityIds = {}) {
        sqlite->insertCardAtomically(c, {}, entityIds, embedder->embed(c.title + " " + c.body));
    }

    static kit::Entity entity(const std::string& id, const std::string& name, kit::EntityKind kind,
                              std::optional<std::string> meta = std::nullopt) {
        kit::Entity e;
        e.id = id;
        e.kind = kind;
        e.name = name;
        e.meta = std::move(meta);
        return e;
    }

    static kit::Edge edge(const std::string& id, const std::string& src, const std::string& rel,
                          const std::string& dst, std::optional<std::string> sourceCard) {
        kit::Edge e;
        e.id = id;
        e.src = src;
        e.rel = rel;
        e.dst = dst;
        e.observedAt = kNowMillis - kDayMillis;
        e.confidence = 0.9;
        e.sourceCard = std::move(sourceCard);
        return e;
    }

    std::vector<kit::AuditLogEntry> auditRows() const { return store->auditRows(); }
    static nlohmann::json detailOf(const kit::AuditLogEntry& entry) { return json::parse(entry.detail.value_or("null")); }

    vesk::testing::TemporaryFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
    std::shared_ptr<memory::SQLiteMemoryStore> sqlite;
    std::shared_ptr<RouterStore> store;
    std::shared_ptr<memory::HashingEmbedder> embedder = std::make_shared<memory::HashingEmbedder>(256);
    std::shared_ptr<FakeClientStore> clientStore = std::make_shared<FakeClientStore>();
    std::shared_ptr<InMemoryConnectorTokenVault> vault = std::make_shared<InMemoryConnectorTokenVault>();
    std::shared_ptr<ConnectorAuthorizationIndex> index = std::make_shared<ConnectorAuthorizationIndex>();
    std::atomic<int> tokensIssued = 0;
    std::shared_ptr<ConnectorClientRegistry> registry;
    std::shared_ptr<ConnectorPrivacyState> privacy = std::make_shared<ConnectorPrivacyState>();
    std::shared_ptr<ConnectorRuntimeGate> gate = std::make_shared<ConnectorRuntimeGate>(false);
    std::shared_ptr<ConnectorRateLimiter> rateLimiter = std::make_shared<ConnectorRateLimiter>();
    std::shared_ptr<kit::DeveloperDiagnostics> diagnostics =
        std::make_shared<kit::DeveloperDiagnostics>(100, [] { return true; });
    std::function<void()> beforeNoteCommit;
    std::function<void()> afterFinalAudit;
    std::vector<ConnectorClientRecord> clients;
    std::unique_ptr<ConnectorToolRouter> router;
};

} // namespace vesk::connector::testing
