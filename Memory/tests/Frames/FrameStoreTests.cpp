// The encrypted frame store: file layout and size, the master key's life
// (created once, never without a key for reads, refused at a wrong length),
// tamper detection, corrupt files and paths kept inside the frames folder.

#include "Memory/Frames/FrameStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include "Base/Crypto/CryptoError.h"
#include "Base/System/SystemError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace vesk::memory {
namespace {

using testing::TemporaryFolder;

/// The keychain item as the tests keep it: in memory.
struct KeyItem {
    std::optional<crypto::Bytes> stored;
    int loads = 0;
    int stores = 0;
};

std::unique_ptr<FrameStore> makeStore(const std::filesystem::path& folder, const std::shared_ptr<KeyItem>& item) {
    return std::make_unique<FrameStore>(
        folder, std::nullopt,
        [item] {
            ++item->loads;
            return item->stored;
        },
        [item](crypto::ByteView bytes) {
            ++item->stores;
            item->stored = crypto::Bytes(bytes.begin(), bytes.end());
        });
}

crypto::Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return crypto::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const crypto::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

FrameStoreError::Case caseOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FrameStoreError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no FrameStoreError";
    return FrameStoreError::Case::invalidPath;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class FrameStoreTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::filesystem::path root = folder.path() / "frames";
    std::shared_ptr<KeyItem> item = std::make_shared<KeyItem>();
    // 2025-03-07T21:30:00Z, which is 23:30 on that day at UTC+2.
    Date lateEvening = Date::fromUnixSeconds(1741383000);
};

TEST_F(FrameStoreTest, WritesTheDocumentedLayoutAndReadsItBackWithTheStoredKey) {
    auto store = makeStore(root, item);
    const crypto::Bytes image(1000, 0xAB);
    const std::string path = store->write(image, "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", lateEvening);
    EXPECT_EQ(path, "2025-03-07/0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.heic.enc");

    const auto bytes = readFile(root / path);
    ASSERT_EQ(bytes.size(), 1092u);
    EXPECT_EQ((crypto::Bytes{bytes[0], bytes[1], bytes[2], bytes[3]}), (crypto::Bytes{60, 0, 0, 0}));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root / "2025-03-07"), 0700u);
    EXPECT_EQ(modeOf(root / path), 0600u);

    ASSERT_TRUE(item->stored);
    EXPECT_EQ(item->stored->size(), 32u);
    EXPECT_EQ(item->stores, 1);
    store->write(image, "second", lateEvening);
    EXPECT_EQ(item->stores, 1);

    auto other = makeStore(root, item);
    EXPECT_EQ(other->read(path), image);
}

TEST_F(FrameStoreTest, FramesAreFiledByTheirUtcDay) {
    EXPECT_EQ(FrameStore::dayString(lateEvening), "2025-03-07");
    // 01:30 on 8 March at UTC+2 is still 7 March in UTC.
    EXPECT_EQ(FrameStore::dayString(Date::fromUnixSeconds(1741390200)), "2025-03-07");
    EXPECT_EQ(FrameStore::dayString(Date::fromUnixSeconds(1741392000)), "2025-03-08");
}

TEST_F(FrameStoreTest, ReadingNeverCreatesAKey) {
    auto store = makeStore(root, item);
    EXPECT_EQ(caseOf([&] { store->read("2025-03-07/x.heic.enc"); }), FrameStoreError::Case::masterKeyUnavailable);
    EXPECT_FALSE(item->stored);
    EXPECT_EQ(item->stores, 0);
}

TEST_F(FrameStoreTest, StoredKeyOfWrongLengthRefusesWritesAndReads) {
    item->stored = crypto::Bytes(16, 7);
    auto store = makeStore(root, item);
    EXPECT_EQ(caseOf([&] { store->write(crypto::Bytes{1}, "m", lateEvening); }),
              FrameStoreError::Case::masterKeyUnavailable);
    EXPECT_EQ(caseOf([&] { store->read("2025-03-07/m.heic.enc"); }), FrameStoreError::Case::masterKeyUnavailable);
    EXPECT_EQ(item->stored->size(), 16u);
}

TEST_F(FrameStoreTest, FailedKeySaveWritesNoFileAndHoldsNoKey) {
    int attempts = 0;
    FrameStore store(
        root, std::nullopt, [] { return std::optional<crypto::Bytes>(); },
        [&](crypto::ByteView) {
            ++attempts;
            throw std::runtime_error("keychain locked");
        });
    EXPECT_THROW(store.write(crypto::Bytes{1}, "m", lateEvening), std::runtime_error);
    EXPECT_THROW(store.write(crypto::Bytes{1}, "m", lateEvening), std::runtime_error);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(std::filesystem::exists(root / "2025-03-07" / "m.heic.enc"));
}

TEST_F(FrameStoreTest, AnyFlippedByteAfterThePrefixFailsAuthentication) {
    auto store = makeStore(root, item);
    const std::string path = store->write(crypto::Bytes(100, 1), "m", lateEvening);
    const auto original = readFile(root / path);
    for (std::size_t index : {std::size_t{4}, std::size_t{30}, std::size_t{63}, std::size_t{64}, std::size_t{100},
                              original.size() - 1}) {
        auto tampered = original;
        tampered[index] ^= 0x01;
        writeFile(root / path, tampered);
        EXPECT_THROW(store->read(path), crypto::CryptoError) << index;
    }
}

TEST_F(FrameStoreTest, ShortFilesAndOutOfRangePrefixesAreCorrupt) {
    auto store = makeStore(root, item);
    const std::string path = store->write(crypto::Bytes(10, 1), "m", lateEvening);
    const std::vector<crypto::Bytes> corrupt{
        {60, 0, 0, 0},
        {1, 2},
        {6, 0, 0, 0, 1, 2, 3, 4, 5, 6},  // prefix equals the remaining length
        {0xff, 0xff, 0xff, 0xff, 1, 2},
    };
    for (const auto& bytes : corrupt) {
        writeFile(root / path, bytes);
        EXPECT_EQ(caseOf([&] { store->read(path); }), FrameStoreError::Case::corruptFile);
    }
    EXPECT_THROW(store->read("2025-03-07/none.heic.enc"), vesk::SystemError);
}

TEST_F(FrameStoreTest, PathsMustStayInsideTheFramesFolder) {
    auto store = makeStore(root, item);
    for (const std::string id : {"../escape", "a/b", "..", ""}) {
        EXPECT_EQ(caseOf([&] { store->write(crypto::Bytes{1}, id, lateEvening); }), FrameStoreError::Case::invalidPath)
            << id;
    }
    for (const std::string path : {"/etc/passwd", "../vesk.db", "2025-03-07/../../x", ""}) {
        EXPECT_EQ(caseOf([&] { store->read(path); }), FrameStoreError::Case::invalidPath) << path;
    }
    EXPECT_FALSE(item->stored);
}

} // namespace
} // namespace vesk::memory
