#include "Base/System/AtomicFile.h"

#include "Base/Crypto/Random.h"
#include "Base/System/System.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace vesk {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerReadWrite = 0600;

/// ".<name>.tmp-<16 hex digits>", the name cut so the whole stays well
/// inside the 255-byte limit of a file name.
std::string temporaryName(const fs::path& file) {
    std::array<std::uint8_t, 8> random{};
    crypto::fillRandom(random);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = "." + file.filename().string().substr(0, 200) + ".tmp-";
    for (std::uint8_t b : random) {
        name.push_back(kDigits[b >> 4]);
        name.push_back(kDigits[b & 0xF]);
    }
    return name;
}

/// The temporary file's name, removed at the end of its scope unless it was
/// renamed away. Only ever made for a file this call created.
class TemporaryName {
public:
    explicit TemporaryName(fs::path path) : path_(std::move(path)) {}
    ~TemporaryName() { remove(); }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const fs::path& path() const noexcept { return path_; }
    /// The name no longer exists (it was renamed): nothing to remove.
    void renamed() noexcept { path_.clear(); }
    /// Removes the name now. A failure is not reported: on an error path the
    /// first failure is what counts, and after a link the file is published.
    void remove() noexcept {
        if (path_.empty()) return;
        try {
            system::unlink(path_);
        } catch (...) {
        }
        path_.clear();
    }

private:
    fs::path path_;
};

void syncFolder(const fs::path& folder) {
    try {
        FileDescriptor fd = system::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        system::sync(fd, folder);
    } catch (const SystemError&) {
        // See writeFileAtomically: the new content is already in place.
    }
}

} // namespace

void writeFileAtomically(const fs::path& file, std::string_view bytes, AtomicPublish publish) {
    if (!file.has_filename()) throw SystemError(SystemErrorCase::open, EISDIR, file);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const fs::path temporaryPath = file.parent_path() / temporaryName(file);

    // O_EXCL never follows a link at the name; O_NOFOLLOW says so once more.
    FileDescriptor fd = system::open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     kOwnerReadWrite);
    TemporaryName temporary(temporaryPath);
    system::changeMode(fd, kOwnerReadWrite, temporary.path());
    system::writeAll(fd, bytes, temporary.path());
    system::sync(fd, temporary.path());
    system::close(fd, temporary.path());

    if (publish == AtomicPublish::replace) {
        system::rename(temporary.path(), file);
        temporary.renamed();
    } else {
        system::link(temporary.path(), file);
        temporary.remove();
    }
    syncFolder(folder);
}

} // namespace vesk
