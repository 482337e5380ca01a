#include "AppKnowledge/Support/FileReading.h"

#include "Base/System/FileDescriptor.h"
#include "Base/System/System.h"
#include "Base/System/SystemError.h"
#include "Base/Text/Unicode.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vesk::appknowledge {

namespace {

FileDescriptor openRegularFile(const std::filesystem::path& file) {
    FileDescriptor fd = system::open(file, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw SystemError(SystemError::Case::open, EISDIR, file);
    }
    return fd;
}

} // namespace

std::optional<std::string> readUTF8File(const std::filesystem::path& file) {
    try {
        FileDescriptor fd = openRegularFile(file);
        std::string bytes = system::readAll(fd, file);
        if (!text::isValidUTF8(bytes)) return std::nullopt;
        return bytes;
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::size_t maximumBytes) {
    FileDescriptor fd = openRegularFile(file);
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && static_cast<std::size_t>(info.st_size) > maximumBytes) {
        return std::nullopt;
    }
    std::string bytes = system::readAll(fd, file);
    if (bytes.size() > maximumBytes) return std::nullopt;
    return bytes;
}

} // namespace vesk::appknowledge
