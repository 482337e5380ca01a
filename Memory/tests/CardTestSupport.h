#pragma once

// A store over a fresh database file with a manual clock, and record builders
// for the tests of moments, sessions, cards and the derived data around them.

#include "Base/Time/ManualClock.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesk::memory::testing {

inline constexpr std::int64_t kNow = 1'700'000'000'000;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(kNow));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    static kit::Moment moment(const std::string& id, std::int64_t ts, std::int64_t seq = 1,
                              std::optional<std::string> text = std::nullopt) {
        kit::Moment m;
        m.id = id;
        m.seq = seq;
        m.ts = ts;
        m.kind = kit::MomentKind::axText;
        m.text = std::move(text);
        m.deviceId = "device-1";
        return m;
    }

    static kit::Card card(const std::string& id, std::int64_t occurredAt = 1000, std::string title = "Title",
                          std::string body = "Body") {
        kit::Card c;
        c.id = id;
        c.createdAt = occurredAt;
        c.occurredAt = occurredAt;
        c.type = kit::CardType::fact;
        c.title = std::move(title);
        c.body = std::move(body);
        c.importance = 0.5;
        return c;
    }

    static kit::Entity entity(const std::string& id, std::string name, std::vector<std::string> aliases = {}) {
        kit::Entity e;
        e.id = id;
        e.kind = kit::EntityKind::person;
        e.name = std::move(name);
        e.aliases = std::move(aliases);
        return e;
    }

    static kit::WorkSession workSession(const std::string& id, std::int64_t startedAt,
                                        std::optional<std::int64_t> endedAt = std::nullopt,
                                        std::optional<std::string> title = std::nullopt) {
        kit::WorkSession s;
        s.id = id;
        s.startedAt = startedAt;
        s.endedAt = endedAt;
        s.title = std::move(title);
        return s;
    }

    /// Writes records straight into their tables, bypassing the store.
    template <class Record>
    void seed(const std::vector<Record>& records) {
        pool->write([&](Database& db) {
            for (const auto& record : records) insertRecord(db, record);
        });
    }

    void execute(const std::string& sql, const StatementArguments& arguments = {}) {
        pool->write([&](Database& db) { db.execute(sql, arguments); });
    }

    std::int64_t count(const std::string& sql, const StatementArguments& arguments = {}) {
        return readCount(*pool, sql, arguments);
    }

    std::optional<std::string> text(const std::string& sql, const StatementArguments& arguments = {}) {
        return readText(*pool, sql, arguments);
    }

    TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

} // namespace vesk::memory::testing
