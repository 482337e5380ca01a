#pragma once

#include "Base/Core/Error.h"
#include "Base/Crypto/Bytes.h"
#include "Base/Crypto/SymmetricKey.h"
#include "Base/Time/Date.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::kit {
class KeychainStore;
}

namespace vesk::memory {

/// The cases of FrameStoreError.
enum class FrameStoreErrorCase {
    /// The master key is needed but none is stored and none may be made
    /// (reading), or the stored value is not exactly 32 bytes.
    masterKeyUnavailable,
    /// A frame file of 4 bytes or fewer, or whose length prefix reaches the
    /// end of the file.
    corruptFile,
    /// A moment identifier or relative path that would leave the frames
    /// folder (a "/" or ".." in the identifier, an absolute path, or a ".."
    /// component).
    invalidPath,
};

inline constexpr std::pair<FrameStoreErrorCase, std::string_view> kFrameStoreErrorCaseRaw[] = {
    {FrameStoreErrorCase::masterKeyUnavailable, "masterKeyUnavailable"},
    {FrameStoreErrorCase::corruptFile, "corruptFile"},
    {FrameStoreErrorCase::invalidPath, "invalidPath"},
};

constexpr std::string_view toString(FrameStoreErrorCase errorCase) { return rawCode(kFrameStoreErrorCaseRaw, errorCase); }

/// The failures of the frame store.
class FrameStoreError : public vesk::CaseError<FrameStoreErrorCase> {
public:
    explicit FrameStoreError(Case errorCase);
};

/// Encrypted screenshot files beside the memory database, one per captured
/// frame, in one owner-only folder per UTC day. Each file is sealed with
/// AES-256-GCM under its own random frame key, and that key is sealed under
/// one master key kept outside the files (the keychain item
/// "frame-master-key").
///
/// File layout: 4 bytes L (little-endian, 60 for every file written here),
/// L bytes of the sealed frame key (nonce, 32-byte ciphertext, tag), then
/// the sealed image (nonce, ciphertext, tag): n + 92 bytes in all.
///
/// Usable from any thread: only the held master key is shared, behind a
/// mutex that is held across loading, creating and storing it and released
/// before any sealing or file work.
class FrameStore {
public:
    /// Reads the stored master key; nothing when none is stored. May throw.
    using LoadMasterKey = std::function<std::optional<crypto::Bytes>()>;
    /// Saves a newly made master key. May throw.
    using StoreMasterKey = std::function<void(crypto::ByteView)>;

    /// The keychain account of the master key.
    static constexpr std::string_view kMasterKeyAccount = "frame-master-key";
    /// The suffix of every frame file.
    static constexpr std::string_view kFileExtension = ".heic.enc";

    /// Creates `directory` owner-only (throws the file-system error when it
    /// cannot). A given `masterKey` is used as it is and the loader is then
    /// never called.
    FrameStore(std::filesystem::path directory, std::optional<crypto::SymmetricKey> masterKey,
               LoadMasterKey loadMasterKey, StoreMasterKey storeMasterKey);

    /// The loader and saver over the keychain: loading never prompts the
    /// user; both use the account "frame-master-key".
    static LoadMasterKey keychainLoader(std::shared_ptr<kit::KeychainStore> keychain);
    static StoreMasterKey keychainSaver(std::shared_ptr<kit::KeychainStore> keychain);

    /// Seals `image` into "<UTC day>/<momentId>.heic.enc" (atomically,
    /// replacing an earlier file of that name) and returns that relative
    /// path. Makes and stores the master key when none is stored yet.
    std::string write(crypto::ByteView image, const std::string& momentId, Date ts);

    /// The image bytes of a file written by `write`. Never makes a master
    /// key. A file that cannot be opened or read is a SystemError;
    /// authentication failures are the cryptographic error.
    crypto::Bytes read(const std::string& relativePath);

    /// The image bytes of a sealed frame file already read (by a caller that
    /// opened the file itself), under the same rules as `read`.
    crypto::Bytes openSealed(crypto::ByteView sealedFile);

    /// "yyyy-MM-dd" of the UTC day of `date`.
    static std::string dayString(Date date);

    const std::filesystem::path& directory() const { return directory_; }

private:
    crypto::SymmetricKey encryptionKey(bool createIfMissing);
    /// The file of a relative path, refused unless it stays inside the folder.
    std::filesystem::path resolve(const std::string& relativePath) const;

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::optional<crypto::SymmetricKey> masterKey_;
    LoadMasterKey loadMasterKey_;
    StoreMasterKey storeMasterKey_;
};

} // namespace vesk::memory
