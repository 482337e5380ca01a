#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include "Base/System/AtomicFile.h"
#include "Base/System/System.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace vesk::kit::PrivateFiles {

namespace fs = std::filesystem;

namespace {

/// An item opened as itself, never through a link, with its attributes.
struct Item {
    FileDescriptor fd;
    struct stat status {};
    /// The descriptor only names the item (O_PATH): its mode is changed
    /// through /proc/self/fd, which acts on the very inode it names.
    bool pathOnly = false;
};

/// Opens the item `name` in `dirfd` without following a final link. Nothing
/// for a missing item or a symbolic link. Regular files and folders are
/// opened for reading so their mode changes through fchmod; other items
/// (devices, sockets, FIFOs) and items without read permission are opened
/// by path only, which never opens a device.
std::optional<Item> openItem(int dirfd, const char* name) {
    struct stat before {};
    if (::fstatat(dirfd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(before.st_mode)) {
        return std::nullopt;
    }
    Item item;
    if (S_ISREG(before.st_mode) || S_ISDIR(before.st_mode)) {
        item.fd = FileDescriptor(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    if (!item.fd) {
        item.fd = FileDescriptor(::openat(dirfd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        item.pathOnly = true;
    }
    if (!item.fd || ::fstat(item.fd.get(), &item.status) != 0 || S_ISLNK(item.status.st_mode)) {
        return std::nullopt;
    }
    return item;
}

bool setMode(const Item& item, mode_t mode) {
    if (!item.pathOnly) return ::fchmod(item.fd.get(), mode) == 0;
    std::array<char, 64> procPath{};
    std::snprintf(procPath.data(), procPath.size(), "/proc/self/fd/%d", item.fd.get());
    return ::chmod(procPath.data(), mode) == 0;
}

/// Narrows one item: only when it has a group or other bit, to 0700/0600 OR
/// its old mode without group and other bits. True when it was changed.
bool narrow(const Item& item, bool asFolder) {
    const mode_t old = item.status.st_mode & 07777;
    if ((old & 077) == 0) return false;
    const mode_t base = asFolder ? kDirectoryMode : kFileMode;
    return setMode(item, base | (old & ~static_cast<mode_t>(077)));
}

/// The item's folder opened for listing; works for both kinds of descriptor.
DIR* openListing(const Item& item) {
    const int fd = ::openat(item.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) ::close(fd);
    return dir;
}

[[noreturn]] void fail(PrivateFilesError::Case errorCase, std::string_view what, const fs::path& path, int error) {
    throw PrivateFilesError(errorCase,
                            std::string(what) + " " + path.string() + ": " + std::strerror(error), error);
}

[[noreturn]] void failWrite(const fs::path& path, int error) { fail(PrivateFilesError::Case::writeFailed, "could not write", path, error); }

void makeFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), kDirectoryMode) == 0) return;
    int error = errno;
    if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        makeFolder(folder.parent_path());
        if (::mkdir(folder.c_str(), kDirectoryMode) == 0) return;
        error = errno;
    }
    if (error == EEXIST) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
        error = ENOTDIR;
    }
    fail(PrivateFilesError::Case::createDirectoryFailed, "could not create folder", folder, error);
}

std::string_view textOf(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

void writeAtomically(std::span<const std::uint8_t> data, const fs::path& file, bool withoutOverwriting) {
    try {
        writeFileAtomically(file, textOf(data),
                            withoutOverwriting ? AtomicPublish::withoutReplacing : AtomicPublish::replace);
    } catch (const SystemError& e) {
        failWrite(file, e.systemError());
    }
}

void writeInPlace(std::span<const std::uint8_t> data, const fs::path& file, bool withoutOverwriting) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | (withoutOverwriting ? O_EXCL : 0);
    try {
        FileDescriptor fd = system::open(file, flags, kFileMode);
        // Narrow an existing wider file before any new byte lands in it.
        system::changeMode(fd, kFileMode, file);
        system::writeAll(fd, textOf(data), file);
        system::close(fd, file);
    } catch (const SystemError& e) {
        failWrite(file, e.systemError());
    }
}

/// The path without trailing separators: "link/" would make the system
/// follow the link even where links are not to be followed.
fs::path withoutTrailingSeparator(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

} // namespace

void restrictProcessFileCreation() { ::umask(077); }

void createDirectory(const fs::path& folder) {
    makeFolder(folder);
    protect(folder);
}

void write(std::string_view text, const fs::path& file) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), file, WriteOptions{});
}

void write(std::span<const std::uint8_t> data, const fs::path& file, WriteOptions options) {
    if (options.atomic) {
        writeAtomically(data, file, options.withoutOverwriting);
    } else {
        writeInPlace(data, file, options.withoutOverwriting);
    }
    protect(file);
}

void protect(const fs::path& path) {
    std::optional<Item> item = openItem(AT_FDCWD, withoutTrailingSeparator(path).c_str());
    if (!item) return;
    setMode(*item, S_ISDIR(item->status.st_mode) ? kDirectoryMode : kFileMode);
}

HardenReport harden(const fs::path& container) {
    HardenReport report;
    fs::path root = withoutTrailingSeparator(container);
    std::error_code ec;
    if (fs::is_symlink(root, ec)) {
        // A link the user made for the whole container: repair what it names.
        root = fs::canonical(root, ec);
        if (ec) return report;
    }
    std::optional<Item> top = openItem(AT_FDCWD, root.c_str());
    if (!top) return report;
    if (narrow(*top, true)) report.directoriesRepaired = 1;

    // Depth first, each folder before its contents, as a directory
    // enumerator delivers them. Every item is opened relative to its
    // parent's descriptor, so a folder swapped for a link mid-walk is seen
    // as the link and skipped.
    std::vector<DIR*> stack;
    if (DIR* dir = openListing(*top)) stack.push_back(dir);
    while (!stack.empty()) {
        DIR* dir = stack.back();
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            ::closedir(dir);
            stack.pop_back();
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::optional<Item> item = openItem(::dirfd(dir), entry->d_name);
        if (!item) continue;
        const bool isFolder = S_ISDIR(item->status.st_mode);
        if (narrow(*item, isFolder)) {
            ++(isFolder ? report.directoriesRepaired : report.filesRepaired);
        }
        if (isFolder) {
            if (DIR* child = openListing(*item)) stack.push_back(child);
        }
    }
    return report;
}

std::optional<std::int16_t> mode(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::int16_t>(status.st_mode & 07777);
}

bool isExposed(const fs::path& path) {
    const std::optional<std::int16_t> bits = mode(path);
    return bits && (*bits & 077) != 0;
}

} // namespace vesk::kit::PrivateFiles
