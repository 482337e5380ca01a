#include "Memory/Frames/FrameStore.h"

#include "Base/Crypto/AESGCM.h"
#include "Base/System/System.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace vesk::memory {

namespace {

std::string describe(FrameStoreError::Case value) {
    switch (value) {
    case FrameStoreError::Case::masterKeyUnavailable: return "The frame master key is unavailable.";
    case FrameStoreError::Case::corruptFile: return "The frame file is corrupt.";
    case FrameStoreError::Case::invalidPath: return "The frame path leaves the frames folder.";
    }
    return "Frame store error.";
}

crypto::SymmetricKey keyFromStoredBytes(const crypto::Bytes& bytes) {
    if (bytes.size() != crypto::SymmetricKey::kSize) {
        throw FrameStoreError(FrameStoreError::Case::masterKeyUnavailable);
    }
    return crypto::SymmetricKey::fromBytes(bytes);
}

crypto::Bytes readWholeFile(const std::filesystem::path& file) {
    const std::string bytes = system::readAll(system::open(file, O_RDONLY | O_CLOEXEC), file);
    return crypto::Bytes(bytes.begin(), bytes.end());
}

} // namespace

FrameStoreError::FrameStoreError(Case errorCase) : CaseError(errorCase, describe(errorCase)) {}

FrameStore::FrameStore(std::filesystem::path directory, std::optional<crypto::SymmetricKey> masterKey,
                       LoadMasterKey loadMasterKey, StoreMasterKey storeMasterKey)
    : directory_(std::move(directory)),
      masterKey_(std::move(masterKey)),
      loadMasterKey_(std::move(loadMasterKey)),
      storeMasterKey_(std::move(storeMasterKey)) {
    kit::PrivateFiles::createDirectory(directory_);
}

FrameStore::LoadMasterKey FrameStore::keychainLoader(std::shared_ptr<kit::KeychainStore> keychain) {
    return [keychain]() {
        return keychain->dataChecked(kMasterKeyAccount, kit::KeychainStore::Interaction::fail);
    };
}

FrameStore::StoreMasterKey FrameStore::keychainSaver(std::shared_ptr<kit::KeychainStore> keychain) {
    return [keychain](crypto::ByteView bytes) { keychain->set(bytes, kMasterKeyAccount); };
}

std::string FrameStore::dayString(Date date) {
    using namespace std::chrono;
    const auto seconds = static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970()));
    const sys_days day{floor<days>(sys_seconds{std::chrono::seconds{seconds}})};
    const year_month_day ymd{day};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buffer;
}

crypto::SymmetricKey FrameStore::encryptionKey(bool createIfMissing) {
    std::lock_guard lock(mutex_);
    if (masterKey_) return *masterKey_;
    if (auto stored = loadMasterKey_()) {
        masterKey_ = keyFromStoredBytes(*stored);
        return *masterKey_;
    }
    if (!createIfMissing) throw FrameStoreError(FrameStoreError::Case::masterKeyUnavailable);
    crypto::SymmetricKey created = crypto::SymmetricKey::generate();
    storeMasterKey_(created.rawBytes());
    masterKey_ = created;
    return created;
}

std::filesystem::path FrameStore::resolve(const std::string& relativePath) const {
    const std::filesystem::path relative(relativePath);
    if (relativePath.empty() || relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
        throw FrameStoreError(FrameStoreError::Case::invalidPath);
    }
    for (const auto& part : relative) {
        if (part == "..") throw FrameStoreError(FrameStoreError::Case::invalidPath);
    }
    return directory_ / relative;
}

std::string FrameStore::write(crypto::ByteView image, const std::string& momentId, Date ts) {
    // The identifier becomes a file name: it must not name another folder.
    if (momentId.empty() || momentId.find('/') != std::string::npos ||
        momentId.find("..") != std::string::npos || momentId.find('\0') != std::string::npos) {
        throw FrameStoreError(FrameStoreError::Case::invalidPath);
    }
    const crypto::SymmetricKey master = encryptionKey(true);
    const crypto::SymmetricKey frameKey = crypto::SymmetricKey::generate();
    const crypto::Bytes sealedImage = crypto::AESGCM::seal(frameKey, image);
    const crypto::Bytes frameKeyBytes = frameKey.rawBytes();
    const crypto::Bytes sealedKey = crypto::AESGCM::seal(master, frameKeyBytes);

    crypto::Bytes file;
    file.reserve(4 + sealedKey.size() + sealedImage.size());
    const auto length = static_cast<std::uint32_t>(sealedKey.size());
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>((length >> shift) & 0xff));
    file.insert(file.end(), sealedKey.begin(), sealedKey.end());
    file.insert(file.end(), sealedImage.begin(), sealedImage.end());

    const std::string relativePath = dayString(ts) + "/" + momentId + std::string(kFileExtension);
    const std::filesystem::path target = resolve(relativePath);
    kit::PrivateFiles::createDirectory(target.parent_path());
    kit::PrivateFiles::write(file, target, kit::PrivateFiles::WriteOptions{});
    kit::PrivateFiles::protect(target);
    return relativePath;
}

crypto::Bytes FrameStore::read(const std::string& relativePath) {
    const std::filesystem::path file = resolve(relativePath);
    encryptionKey(false);  // no key: fail before touching the file
    return openSealed(readWholeFile(file));
}

crypto::Bytes FrameStore::openSealed(crypto::ByteView bytes) {
    const crypto::SymmetricKey master = encryptionKey(false);
    if (bytes.size() <= 4) throw FrameStoreError(FrameStoreError::Case::corruptFile);
    const std::uint64_t length = static_cast<std::uint64_t>(bytes[0]) | (static_cast<std::uint64_t>(bytes[1]) << 8) |
                                 (static_cast<std::uint64_t>(bytes[2]) << 16) |
                                 (static_cast<std::uint64_t>(bytes[3]) << 24);
    if (4 + length >= bytes.size()) throw FrameStoreError(FrameStoreError::Case::corruptFile);
    const crypto::ByteView all = bytes;
    const crypto::Bytes frameKeyBytes = crypto::AESGCM::open(master, all.subspan(4, length));
    return crypto::AESGCM::open(crypto::ByteView(frameKeyBytes), all.subspan(4 + length));
}

} // namespace vesk::memory
