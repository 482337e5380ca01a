#include "DocumentRuntime/Archive/BoundedZIP.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Text/Case.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <zlib.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace vesk::documents::BoundedZIP {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
/// The end record plus the longest comment it can carry.
constexpr std::size_t kEndSearchWindow = kEndRecordBytes + 65'535;
constexpr std::uint32_t kZIP64Marker = 0xFFFFFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUTF8Names = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kVersion = 20;
/// 1 January 1980, the earliest date the format can hold.
constexpr std::uint16_t kFixedDate = 0x0021;

constexpr std::uint32_t kFileTypeMask = 0xF000;
constexpr std::uint32_t kFileTypeDirectory = 0x4000;
constexpr std::uint32_t kFileTypeRegular = 0x8000;

// Little-endian reads at offsets whose bounds the caller has verified.
std::uint16_t u16(ByteView data, std::size_t offset) {
    return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::uint32_t u32(ByteView data, std::size_t offset) {
    return static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(data[offset + 3]) << 24);
}

void le16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void le32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

std::uint32_t crc32Of(ByteView data) {
    return static_cast<std::uint32_t>(::crc32_z(0, data.data(), data.size()));
}

/// Expands raw deflate data into exactly `size` bytes. The output buffer is
/// exactly the declared size, so a stream that would expand further stops
/// short of its end and is refused; trailing input is refused too.
Bytes inflateRaw(ByteView compressed, std::size_t size) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        throw DocumentError::invalidArchive("decompressor initialization");
    }
    Bytes output(std::max<std::size_t>(size, 1), 0);
    // zlib reads its input through a non-const pointer but never writes it.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool exact = result == Z_STREAM_END && stream.total_out == size && stream.total_in == compressed.size();
    inflateEnd(&stream);
    if (!exact) throw DocumentError::invalidArchive("deflate length mismatch");
    output.resize(size);
    return output;
}

/// The key under which names count as duplicates: letter case and
/// canonically equivalent spellings are one name.
std::string duplicateKey(std::string_view name) { return text::normalized(text::lowercased(name)); }

struct Span {
    std::uint64_t begin;
    std::uint64_t end;
};

} // namespace

bool safeName(std::string_view name) {
    if (name.empty() || name.size() > kMaximumNameBytes || !text::isValidUTF8(name)) return false;
    if (name.front() == '/') return false;
    if (name.find_first_of("\\:%") != std::string_view::npos) return false;
    // In well-formed UTF-8 a byte below 0x20 is always the scalar itself.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view piece = name.substr(start, last ? std::string_view::npos : slash - start);
        if (piece == "." || piece == "..") return false;
        if (piece.empty() && !last) return false;
        if (last) return true;
        start = slash + 1;
    }
}

Parts read(ByteView archive) {
    const std::size_t length = archive.size();
    if (length < kMinimumArchiveBytes || length > kMaximumArchiveBytes) {
        throw DocumentError::resourceLimit("archive size");
    }

    // The end record: the highest position whose record, with its comment,
    // ends exactly at the end of the archive.
    std::optional<std::size_t> endPosition;
    const std::size_t lowest = length > kEndSearchWindow ? length - kEndSearchWindow : 0;
    for (std::size_t position = length - kEndRecordBytes;; --position) {
        if (u32(archive, position) == kEndSignature &&
            position + kEndRecordBytes + u16(archive, position + 20) == length) {
            endPosition = position;
            break;
        }
        if (position == lowest) break;
    }
    if (!endPosition) throw DocumentError::invalidArchive("missing ZIP directory");
    const std::uint64_t end = *endPosition;

    const std::uint16_t disk = u16(archive, end + 4);
    const std::uint16_t directoryDisk = u16(archive, end + 6);
    const std::uint16_t entriesOnDisk = u16(archive, end + 8);
    const std::uint16_t totalEntries = u16(archive, end + 10);
    const std::uint32_t directorySize = u32(archive, end + 12);
    const std::uint32_t directoryOffset = u32(archive, end + 16);
    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != totalEntries || totalEntries < 1 ||
        totalEntries > kMaximumEntries || directorySize == kZIP64Marker || directoryOffset == kZIP64Marker) {
        throw DocumentError::unsupported("ZIP64, split archives, or excessive entries");
    }
    if (directoryOffset > end || end - directoryOffset != directorySize) {
        throw DocumentError::invalidArchive("directory bounds");
    }

    Parts parts;
    std::set<std::string> seen;
    std::uint64_t expandedTotal = 0;
    std::vector<Span> spans;
    std::uint64_t position = directoryOffset;
    for (std::size_t entry = 0; entry < totalEntries; ++entry) {
        checkCancellation();
        if (position + kCentralHeaderBytes > end || u32(archive, position) != kCentralSignature) {
            throw DocumentError::invalidArchive("invalid directory entry");
        }
        const std::uint16_t flags = u16(archive, position + 8);
        const std::uint16_t method = u16(archive, position + 10);
        const std::uint32_t crc = u32(archive, position + 16);
        const std::uint64_t compressedSize = u32(archive, position + 20);
        const std::uint64_t uncompressedSize = u32(archive, position + 24);
        const std::uint16_t nameLength = u16(archive, position + 28);
        const std::uint16_t extraLength = u16(archive, position + 30);
        const std::uint16_t commentLength = u16(archive, position + 32);
        const std::uint16_t diskStart = u16(archive, position + 34);
        const std::uint32_t externalAttributes = u32(archive, position + 38);
        const std::uint64_t localOffset = u32(archive, position + 42);

        const std::uint64_t next = position + kCentralHeaderBytes + nameLength + extraLength + commentLength;
        if (nameLength == 0 || next > end || localOffset + kLocalHeaderBytes > directoryOffset) {
            throw DocumentError::invalidArchive("entry bounds");
        }
        if ((flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
            (method != kMethodStored && method != kMethodDeflate) || diskStart != 0) {
            throw DocumentError::unsupported("encrypted archive or compression method");
        }
        const std::uint32_t fileType = (externalAttributes >> 16) & kFileTypeMask;
        if (fileType != 0 && fileType != kFileTypeDirectory && fileType != kFileTypeRegular) {
            throw DocumentError::unsafeContent("archive link or special file");
        }

        const ByteView nameBytes = archive.subspan(position + kCentralHeaderBytes, nameLength);
        const std::string name(nameBytes.begin(), nameBytes.end());
        if (!text::isValidUTF8(name) || !safeName(name) || !seen.insert(duplicateKey(name)).second) {
            throw DocumentError::unsafeContent("duplicate or unsafe archive path");
        }

        if (uncompressedSize > kMaximumEntryBytes || uncompressedSize > kMaximumExpandedBytes - expandedTotal ||
            uncompressedSize > compressedSize * kExpansionRatio + kExpansionAllowance) {
            throw DocumentError::resourceLimit("expanded archive size or compression ratio");
        }
        expandedTotal += uncompressedSize;

        if (u32(archive, localOffset) != kLocalSignature || u16(archive, localOffset + 6) != flags ||
            u16(archive, localOffset + 8) != method) {
            throw DocumentError::invalidArchive("local header mismatch");
        }
        const std::uint16_t localNameLength = u16(archive, localOffset + 26);
        const std::uint16_t localExtraLength = u16(archive, localOffset + 28);
        const std::uint64_t dataStart = localOffset + kLocalHeaderBytes + localNameLength + localExtraLength;
        if (dataStart > directoryOffset || directoryOffset - dataStart < compressedSize ||
            localNameLength != nameLength ||
            !std::equal(nameBytes.begin(), nameBytes.end(), archive.begin() + static_cast<std::ptrdiff_t>(localOffset + kLocalHeaderBytes))) {
            throw DocumentError::invalidArchive("local entry bounds");
        }

        const Span span{localOffset, dataStart + compressedSize};
        for (const Span& other : spans) {
            if (span.begin < other.end && other.begin < span.end) {
                throw DocumentError::invalidArchive("overlapping entries");
            }
        }
        spans.push_back(span);

        if ((flags & kFlagDataDescriptor) == 0 &&
            (u32(archive, localOffset + 14) != crc || u32(archive, localOffset + 18) != compressedSize ||
             u32(archive, localOffset + 22) != uncompressedSize)) {
            throw DocumentError::invalidArchive("local size or CRC mismatch");
        }

        const ByteView data = archive.subspan(dataStart, compressedSize);
        Bytes content;
        if (method == kMethodDeflate) {
            content = inflateRaw(data, uncompressedSize);
        } else {
            if (uncompressedSize != compressedSize) throw DocumentError::invalidArchive("stored size mismatch");
            content.assign(data.begin(), data.end());
        }
        if (crc32Of(content) != crc) throw DocumentError::invalidArchive("CRC mismatch");

        if (!name.ends_with('/')) parts.emplace(name, std::move(content));
        position = next;
    }
    if (position != end) throw DocumentError::invalidArchive("directory size mismatch");
    return parts;
}

Bytes write(const Parts& parts) {
    if (parts.empty() || parts.size() > kMaximumEntries) throw DocumentError::resourceLimit("part count");

    std::vector<const Parts::value_type*> ordered;
    ordered.reserve(parts.size());
    for (const auto& part : parts) ordered.push_back(&part);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        return compareText(a->first, b->first) < 0;
    });

    Bytes local;
    Bytes directory;
    for (const auto* part : ordered) {
        checkCancellation();
        const std::string& name = part->first;
        const Bytes& content = part->second;
        if (!safeName(name) || content.size() > kMaximumEntryBytes) throw DocumentError::resourceLimit("output part");

        const auto offset = static_cast<std::uint32_t>(local.size());
        const std::uint32_t crc = crc32Of(content);
        const auto size = static_cast<std::uint32_t>(content.size());
        const auto nameLength = static_cast<std::uint16_t>(name.size());

        le32(local, kLocalSignature);
        le16(local, kVersion);
        le16(local, kFlagUTF8Names);
        le16(local, kMethodStored);
        le16(local, 0);
        le16(local, kFixedDate);
        le32(local, crc);
        le32(local, size);
        le32(local, size);
        le16(local, nameLength);
        le16(local, 0);
        local.insert(local.end(), name.begin(), name.end());
        local.insert(local.end(), content.begin(), content.end());

        le32(directory, kCentralSignature);
        le16(directory, kVersion);
        le16(directory, kVersion);
        le16(directory, kFlagUTF8Names);
        le16(directory, kMethodStored);
        le16(directory, 0);
        le16(directory, kFixedDate);
        le32(directory, crc);
        le32(directory, size);
        le32(directory, size);
        le16(directory, nameLength);
        le16(directory, 0);  // extra field
        le16(directory, 0);  // comment
        le16(directory, 0);  // disk number start
        le16(directory, 0);  // internal attributes
        le32(directory, 0);  // external attributes
        le32(directory, offset);
        directory.insert(directory.end(), name.begin(), name.end());

        if (local.size() + directory.size() + kEndRecordBytes > kMaximumArchiveBytes) {
            throw DocumentError::resourceLimit("output archive");
        }
    }

    const auto directoryOffset = static_cast<std::uint32_t>(local.size());
    const auto directorySize = static_cast<std::uint32_t>(directory.size());
    const auto count = static_cast<std::uint16_t>(parts.size());
    Bytes archive = std::move(local);
    archive.insert(archive.end(), directory.begin(), directory.end());
    le32(archive, kEndSignature);
    le16(archive, 0);
    le16(archive, 0);
    le16(archive, count);
    le16(archive, count);
    le32(archive, directorySize);
    le32(archive, directoryOffset);
    le16(archive, 0);
    return archive;
}

} // namespace vesk::documents::BoundedZIP
