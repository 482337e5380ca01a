#pragma once
// A memory store over a fresh database file with a manual clock, and
// builders for the records the tool tests seed.

#include "AgentRuntime/Tools/AgentTool.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "Base/Time/ManualClock.h"
#include "Base/tests/TestSupport.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::agent::testing {

/// 2026-03-10 12:00:00 in Oslo (11:00 UTC), a Tuesday.
inline constexpr std::int64_t kNow = 1'773'140'400'000;

/// The message of the ToolError a call fails with, or "no error".
inline std::string toolFailure(const AgentTool& tool, std::string_view input) {
    try {
        tool.execute(input, std::nullopt);
    } catch (const ToolError& error) {
        return error.what();
    }
    return "no error";
}

class ToolStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = memory::VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(kNow));
        store = std::make_shared<memory::SQLiteMemoryStore>(pool, clock);
    }

    static kit::Moment moment(const std::string& id, std::int64_t ts, std::optional<std::string> app = std::nullopt,
                              std::optional<std::string> text = std::nullopt) {
        kit::Moment m;
        m.id = id;
        m.seq = 1;
        m.ts = ts;
        m.kind = kit::MomentKind::axText;
        m.appBundleId = std::move(app);
        m.text = std::move(text);
        m.deviceId = "device-1";
        return m;
    }
    static kit::Card card(const std::string& id, std::string title, std::string body, std::int64_t at = 1000) {
        kit::Card c;
        c.id = id;
        c.createdAt = at;
        c.occurredAt = at;
        c.type = kit::CardType::fact;
        c.title = std::move(title);
        c.body = std::move(body);
        c.importance = 0.5;
        return c;
    }
    template <class Record>
    void seed(const std::vector<Record>& records) {
        pool->write([&](memory::Database& db) {
            for (const auto& record : records) memory::insertRecord(db, record);
        });
    }
    void execute(const std::string& sql, const memory::StatementArguments& arguments = {}) {
        pool->write([&](memory::Database& db) { db.execute(sql, arguments); });
    }
    std::int64_t count(const std::string& sql, const memory::StatementArguments& arguments = {}) {
        return pool->read([&](memory::Database& db) { return db.fetchInt64(sql, arguments); });
    }

    vesk::testing::TemporaryFolder folder;
    std::shared_ptr<memory::DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<memory::SQLiteMemoryStore> store;
};

} // namespace vesk::agent::testing
