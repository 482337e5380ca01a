// Capture batches go in as multi-row statements: the stored rows, their row
// ids and the full-text index must equal one insert per moment.

#include "Memory/tests/CardTestSupport.h"

#include "Memory/SQLite/SQLiteError.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

/// Every column of every moment with its row id, and the row ids each word
/// finds through the full-text index, as one text.
std::string storedState(DatabaseWriter& writer) {
    const std::string state = writer.read([](Database& db) {
        std::string out;
        db.forEachRow("SELECT rowid, * FROM moments ORDER BY rowid", {}, [&](const Row& row) {
            for (int i = 0; i < row.columnCount(); ++i) {
                const DatabaseValue value = row.value(i);
                if (const auto* text = value.text()) {
                    out += *text;
                } else if (const auto* number = value.int64()) {
                    out += std::to_string(*number);
                } else {
                    out += value.isNull() ? "NULL" : "?";
                }
                out += '|';
            }
            out += '\n';
        });
        for (const char* word : {"alpha", "beta", "gamma", "window", "example", "blaaa"}) {
            out += word;
            out += ':';
            for (const auto& id : db.fetchTexts("SELECT CAST(rowid AS TEXT) FROM moments_fts WHERE moments_fts MATCH ? ORDER BY rowid",
                                                {std::string(word)})) {
                out += id + ',';
            }
            out += '\n';
        }
        return out;
    });
    // The index agrees with the rows it was built from (throws otherwise).
    writer.write([](Database& db) { db.execute("INSERT INTO moments_fts(moments_fts) VALUES ('integrity-check')"); });
    return state;
}

class CaptureBatchInsertTest : public StoreTest {};

TEST_F(CaptureBatchInsertTest, StoresTheSameRowsRowIDsAndIndexAsOneInsertPerMoment) {
    // 700 moments split into statements of several sizes, with every
    // optional field both present and absent.
    const std::vector<std::string> words{"alpha", "beta", "gamma", "blåbær"};
    std::vector<Moment> moments;
    for (int i = 0; i < 700; ++i) {
        Moment m = moment("m" + std::to_string(i), 1000 + i, i + 1);
        if (i % 3 != 0) m.text = words[i % 4] + " " + words[(i / 4) % 4] + " " + std::to_string(i);
        if (i % 5 != 0) m.windowTitle = "Window " + std::to_string(i % 7);
        if (i % 2 == 0) m.url = "https://example.com/" + words[i % 4];
        if (i % 11 == 0) m.kind = MomentKind::ocrText;
        if (i % 13 == 0) m.meta = R"({"k":1})";
        if (i % 4 == 0) m.sessionId = "s1";
        if (i % 17 == 0) m.distilledAt = 5;
        moments.push_back(m);
    }
    store->insertCaptureBatch(moments, {workSession("s1", 1000)});

    auto single = VeskDatabase::open(folder.file("single.db"));
    single->write([&](Database& db) {
        insertRecord(db, workSession("s1", 1000));
        for (const auto& m : moments) insertRecord(db, m);  // one INSERT per moment
    });

    EXPECT_EQ(storedState(*pool), storedState(*single));
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments"), 700);
}

TEST_F(CaptureBatchInsertTest, AKeyRepeatedInsideOneBatchFailsTheWholeBatch) {
    std::vector<Moment> moments;
    for (int i = 0; i < 40; ++i) moments.push_back(moment("m" + std::to_string(i), 1000 + i, i + 1, "alpha"));
    moments.push_back(moment("m3", 2000, 99, "beta"));
    EXPECT_THROW(store->insertCaptureBatch(moments, {workSession("s1", 1000)}), SQLiteError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments_fts WHERE moments_fts MATCH 'alpha'"), 0);
}

} // namespace
} // namespace vesk::memory
