// The database export read back: the snapshot and its table files, the
// moments file and the attachments, with their manifests, modes and the
// refusals of planted links.

#include "Memory/Export/DatabaseExport.h"

#include "Base/Crypto/Base64.h"
#include "Base/Crypto/SymmetricKey.h"
#include "Base/System/SystemError.h"
#include "Base/Json/Reader.h"
#include "Memory/Export/Exporter.h"
#include "Memory/Export/FileError.h"
#include "Memory/Frames/FrameStore.h"
#include "Memory/Knowledge/VectorCoding.h"
#include "Memory/tests/CardTestSupport.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <sstream>

namespace vesk::memory::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using vesk::testing::modeOf;
using vesk::testing::namesIn;
using vesk::testing::readFile;
using vesk::testing::writeFile;

std::vector<json::Value> jsonLines(const fs::path& file) {
    std::vector<json::Value> lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

template <class F>
FileErrorCase fileErrorOf(F&& f) {
    try {
        f();
    } catch (const FileError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no file error";
    return FileErrorCase::fileWriteUnknown;
}

class DatabaseExportTest : public StoreTest {
protected:
    void populate() {
        store->insertMoments({moment("m1", 300, 1, std::string("hello")), moment("m0", 100, 2)});
        auto first = card("c1", 1000, "Plan", "Body");
        store->insertCard(first, {"m1"}, {});
        store->insertCard(card("c2", 2000, "Other", "More"), {}, {});
        store->storeCardEmbedding("c1", {0.5f, -1.0f});
        execute("INSERT OR REPLACE INTO card_vectors (card_id, embedding, dims) VALUES ('c2', X'', 0)");
        execute("INSERT INTO settings VALUES ('k', 'v', 5)");
    }

    fs::path out() const { return folder.path() / "export"; }
};

TEST_F(DatabaseExportTest, SnapshotHoldsEveryTableRowAndBlobWithAnExactManifest) {
    populate();
    const fs::path db = out() / "db";
    auto copy = DatabaseExport::exportSnapshot(*store, db, clock);

    EXPECT_EQ(modeOf(db), 0700u);
    EXPECT_EQ(modeOf(db / "memory.sqlite"), 0600u);
    EXPECT_EQ(modeOf(db / "tables"), 0700u);
    ASSERT_TRUE(copy->card("c1"));

    const json::Value manifest = json::parse(readFile(db / "tables" / "manifest.json"));
    EXPECT_EQ(manifest.at("blob_encoding"), "An object with encoding=base64 and data containing base64 bytes");
    EXPECT_EQ(manifest.at("excluded"),
              json::Value({"Keychain credentials", "FTS shadow tables (rebuildable; present in SQLite copy)"}));
    EXPECT_EQ(manifest.at("exported_at"), "2023-11-14T22:13:20Z");
    EXPECT_EQ(manifest.at("format_version"), 1);
    const auto migrations = pool->read([](Database& d) {
        return d.fetchTexts("SELECT identifier FROM vesk_migrations ORDER BY identifier");
    });
    EXPECT_EQ(manifest.at("migrations").get<std::vector<std::string>>(), migrations);
    EXPECT_EQ(manifest.size(), 6u);
    EXPECT_EQ(readFile(db / "tables" / "manifest.json").rfind("{\n  \"blob_encoding\" : ", 0), 0u);

    // One file per ordinary table, each line a row of the copy.
    std::vector<std::string> expectedFiles{"manifest.json"};
    for (const auto& item : manifest.at("tables").items()) {
        const std::string table = item.key();
        const json::Value& rows = item.value();
        expectedFiles.push_back(table + ".jsonl");
        const fs::path file = db / "tables" / (table + ".jsonl");
        EXPECT_EQ(modeOf(file), 0600u) << table;
        const auto stored = copy->writer()->read([&](Database& d) { return d.fetchInt64("SELECT count(*) FROM \"" + table + "\""); });
        EXPECT_EQ(rows.get<std::int64_t>(), stored) << table;
        EXPECT_EQ(static_cast<std::int64_t>(jsonLines(file).size()), stored) << table;
        EXPECT_EQ(table.find("_fts"), std::string::npos) << table;
        EXPECT_NE(table.rfind("sqlite_", 0), 0u) << table;
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_THAT(namesIn(db / "tables"), ElementsAreArray(expectedFiles));
    EXPECT_EQ(manifest.at("tables").at("vesk_migrations"), static_cast<std::int64_t>(migrations.size()));
    EXPECT_EQ(manifest.at("tables").at("cards"), 2);
    // The copy keeps the full-text tables.
    EXPECT_TRUE(copy->writer()->read([](Database& d) { return d.tableExists("cards_fts"); }));

    EXPECT_NE(readFile(db / "tables" / "settings.jsonl").find("{\"key\":\"k\",\"updated_at\":5,\"value\":\"v\"}\n"),
              std::string::npos);
    std::map<std::string, json::Value> vectors;
    for (auto& line : jsonLines(db / "tables" / "card_vectors.jsonl")) vectors[line.at("card_id")] = line;
    const auto encoded = VectorCoding::encode({0.5f, -1.0f});
    EXPECT_EQ(vectors.at("c1").at("embedding"),
              json::Value({{"data", crypto::base64Encode(encoded)}, {"encoding", "base64"}}));
    EXPECT_EQ(vectors.at("c2").at("embedding"), json::Value({{"data", ""}, {"encoding", "base64"}}));
    for (const auto& line : jsonLines(db / "tables" / "cards.jsonl")) {
        ASSERT_TRUE(line.contains("superseded_by"));
        EXPECT_TRUE(line.at("superseded_by").is_null());
    }
}

TEST_F(DatabaseExportTest, AnExistingSnapshotFileOrLinkStopsTheExportAtOnce) {
    TemporaryFolder elsewhere;
    const fs::path target = elsewhere.path() / "victim";
    writeFile(target, "keep");
    for (bool asLink : {false, true}) {
        SCOPED_TRACE(asLink);
        const fs::path db = out() / (asLink ? "linked" : "plain");
        fs::create_directories(db);
        if (asLink) {
            fs::create_symlink(target, db / "memory.sqlite");
        } else {
            writeFile(db / "memory.sqlite", "old");
        }
        EXPECT_EQ(fileErrorOf([&] { DatabaseExport::exportSnapshot(*store, db, clock); }),
                  FileErrorCase::fileWriteFileExists);
        EXPECT_THAT(namesIn(db), ElementsAre("memory.sqlite"));
    }
    EXPECT_EQ(readFile(target), "keep");
}

TEST_F(DatabaseExportTest, LinksPlantedAtTableFilesAreReplacedNeverFollowed) {
    TemporaryFolder elsewhere;
    const fs::path target = elsewhere.path() / "victim";
    writeFile(target, "keep");
    const fs::path tables = out() / "db" / "tables";
    fs::create_directories(tables);
    fs::create_symlink(target, tables / "cards.jsonl");
    fs::create_symlink(target, tables / "manifest.json");
    DatabaseExport::exportSnapshot(*store, out() / "db", clock);
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tables / "cards.jsonl")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tables / "manifest.json")));
}

TEST_F(DatabaseExportTest, ATableNameThatIsNoPlainIdentifierEndsTheExportWithoutManifest) {
    execute("CREATE TABLE \"bad-name\" (x)");
    const fs::path db = out() / "db";
    EXPECT_EQ(fileErrorOf([&] { DatabaseExport::exportSnapshot(*store, db, clock); }),
              FileErrorCase::fileWriteInvalidFileName);
    EXPECT_TRUE(fs::exists(db / "tables" / "agent_messages.jsonl"));
    EXPECT_FALSE(fs::exists(db / "tables" / "cards.jsonl"));
    EXPECT_FALSE(fs::exists(db / "tables" / "manifest.json"));
}

TEST_F(DatabaseExportTest, MomentsFileHoldsEveryMomentByTimeThenId) {
    auto deleted = moment("m0", 100, 3);
    deleted.deletedAt = 150;
    store->insertMoments({moment("m2", 200, 1, std::string("a/b")), moment("m1", 200, 2), deleted,
                          moment("m3", kNow + 1000, 4)});
    TemporaryFolder elsewhere;
    writeFile(elsewhere.path() / "victim", "keep");
    fs::create_directories(out());
    fs::create_symlink(elsewhere.path() / "victim", out() / "moments.jsonl");

    DatabaseExport::exportMomentsJSONL(*store, out() / "moments.jsonl");
    EXPECT_EQ(readFile(elsewhere.path() / "victim"), "keep");
    EXPECT_EQ(modeOf(out() / "moments.jsonl"), 0600u);
    std::vector<std::string> ids;
    for (const auto& line : jsonLines(out() / "moments.jsonl")) ids.push_back(line.at("id"));
    EXPECT_THAT(ids, ElementsAre("m0", "m1", "m2", "m3"));
    const std::string text = readFile(out() / "moments.jsonl");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              R"({"id":"m0","seq":3,"ts":100,"kind":"ax_text","deviceId":"device-1","deletedAt":150})");
}

class AttachmentExportTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        frames = folder.path() / "frames";
        audio = folder.path() / "audio";
        fs::create_directories(frames);
        fs::create_directories(audio);
    }
    void addMoment(const std::string& id, std::optional<std::string> frame, std::optional<std::string> sound) {
        auto m = moment(id, 100 + static_cast<std::int64_t>(id.size()));
        m.framePath = std::move(frame);
        m.audioPath = std::move(sound);
        store->insertMoments({m});
    }
    void exportTo(const fs::path& target, std::optional<crypto::Bytes> key = std::nullopt) {
        DatabaseExport::exportAttachments(*store, target, frames, audio, key);
    }

    fs::path frames, audio;
};

TEST_F(AttachmentExportTest, FramesAndAudioAreCopiedOrDecryptedWithAnExactManifest) {
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    FrameStore sealed(frames, key, [] { return std::nullopt; }, [](crypto::ByteView) {});
    const crypto::Bytes image{1, 2, 3, 4, 5};
    const std::string sealedPath = sealed.write(image, "m1", Date::fromUnixMillis(kNow));
    fs::create_directories(audio / "2023");
    writeFile(audio / "2023" / "m1.m4a", "sound");
    writeFile(frames / "m2.png", "plain image");
    addMoment("m1", sealedPath, std::string("2023/m1.m4a"));
    addMoment("M2", std::string("m2.png"), std::nullopt);

    const fs::path target = folder.path() / "attachments";
    exportTo(target, key.rawBytes());
    EXPECT_EQ(readFile(target / "frames" / "m1.heic"), std::string("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(readFile(target / "audio" / "m1.audio"), "sound");
    EXPECT_EQ(readFile(target / "frames" / "m2.heic"), "plain image");
    for (const fs::path& path : {target, target / "frames", target / "audio"}) EXPECT_EQ(modeOf(path), 0700u);
    EXPECT_EQ(modeOf(target / "frames" / "m1.heic"), 0600u);
    EXPECT_EQ(modeOf(target / "manifest.json"), 0600u);

    const json::Value manifest = json::parse(readFile(target / "manifest.json"));
    EXPECT_EQ(manifest, json::parse(R"([
        {"exported_path": "frames/m2.heic", "moment_id": "M2", "stored_path": "m2.png"},
        {"exported_path": "frames/m1.heic", "moment_id": "m1", "stored_path": ")" + sealedPath + R"("},
        {"exported_path": "audio/m1.audio", "moment_id": "m1", "stored_path": "2023/m1.m4a"}])"));
    EXPECT_EQ(readFile(target / "manifest.json").rfind("[\n  {\n    \"exported_path\" : ", 0), 0u);
}

TEST_F(AttachmentExportTest, AnEmptyExportWritesAnEmptyManifest) {
    exportTo(folder.path() / "attachments");
    EXPECT_EQ(json::parse(readFile(folder.path() / "attachments" / "manifest.json")), json::Value::array());
}

TEST_F(AttachmentExportTest, SourcesOutsideTheFolderOrThroughLinksAreRefused) {
    TemporaryFolder elsewhere;
    writeFile(elsewhere.path() / "secret", "secret");
    writeFile(folder.path() / "outside.heic", "outside");
    writeFile(frames / "inside.heic", "inside");
    fs::create_directories(frames / "day");
    writeFile(frames / "day" / "f.heic", "in a folder");
    fs::create_symlink(elsewhere.path() / "secret", frames / "link-out.heic");
    fs::create_symlink(frames / "inside.heic", frames / "link-in.heic");
    fs::create_directory_symlink(frames / "day", frames / "link-day");
    fs::create_directory(frames / "folder");

    struct Case {
        std::string stored;
        FileErrorCase expected;
    };
    const Case cases[] = {
        {"../outside.heic", FileErrorCase::fileReadInvalidFileName},
        {"/etc/hostname", FileErrorCase::fileReadInvalidFileName},
        {"link-out.heic", FileErrorCase::fileReadInvalidFileName},
        {"link-in.heic", FileErrorCase::fileReadInvalidFileName},
        {"link-day/f.heic", FileErrorCase::fileReadInvalidFileName},
        {"folder", FileErrorCase::fileReadUnsupportedScheme},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        execute("DELETE FROM moments");
        addMoment("m", c.stored, std::nullopt);
        const fs::path target = folder.path() / ("out" + std::to_string(n++));
        EXPECT_EQ(fileErrorOf([&] { exportTo(target); }), c.expected);
        EXPECT_FALSE(fs::exists(target / "frames" / "m.heic"));
        EXPECT_FALSE(fs::exists(target / "manifest.json"));
    }

    execute("DELETE FROM moments");
    addMoment("m", std::string("missing.heic"), std::nullopt);
    EXPECT_THROW(exportTo(folder.path() / "missing"), SystemError);

    execute("DELETE FROM moments");
    writeFile(frames / "sealed.heic.enc", "sealed bytes");
    addMoment("m", std::string("sealed.heic.enc"), std::nullopt);
    try {
        exportTo(folder.path() / "nokey");
        ADD_FAILURE() << "expected the missing key";
    } catch (const FrameStoreError& error) {
        EXPECT_EQ(error.errorCase(), FrameStoreErrorCase::masterKeyUnavailable);
    }
}

TEST_F(AttachmentExportTest, AnExistingTargetOrLinkThereIsRefused) {
    TemporaryFolder elsewhere;
    writeFile(elsewhere.path() / "victim", "keep");
    writeFile(frames / "a.heic", "new");
    addMoment("m", std::string("a.heic"), std::nullopt);
    const fs::path target = folder.path() / "attachments";
    fs::create_directories(target / "frames");
    fs::create_symlink(elsewhere.path() / "victim", target / "frames" / "m.heic");
    EXPECT_EQ(fileErrorOf([&] { exportTo(target); }), FileErrorCase::fileWriteFileExists);
    EXPECT_EQ(readFile(elsewhere.path() / "victim"), "keep");
}

TEST(ExporterSlug, FileNameFormOfTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"Hello, World!", "hello-world"},
        {"?!…", "untitled"},
        {"", "untitled"},
        {"Ærlig talt — Ålesund", "ærlig-talt-ålesund"},
        {"--a  b--", "a-b"},
        {"Rapport 2024/Q3", "rapport-2024-q3"},
        {std::string(100, 'x'), std::string(60, 'x')},
        {"0198F2C1-7A2B-7C3D-8E4F-000000000001", "0198f2c1-7a2b-7c3d-8e4f-000000000001"},
    };
    for (const auto& [text, slug] : cases) EXPECT_EQ(Exporter::slug(text), slug) << text;
}

} // namespace
} // namespace vesk::memory::testing
