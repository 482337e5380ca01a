#pragma once

// Helpers shared by the engine's tests: expecting a DocumentError with its
// exact case and detail, and building ZIP archives field by field so that
// hostile layouts can be made in the test itself.

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/DocumentError.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

/// Shows errors as case("detail") in test failures.
inline void PrintTo(const DocumentError& error, std::ostream* out) {
    *out << toString(error.errorCase()) << "(\"" << error.detail() << "\")";
}

} // namespace vesk::documents

namespace vesk::documents::testing {

using Bytes = crypto::Bytes;

/// Runs `f` and checks that it throws exactly DocumentError(errorCase, detail).
template <class F>
void expectDocumentError(F&& f, DocumentError::Case errorCase, std::string_view detail) {
    try {
        f();
        ADD_FAILURE() << "expected " << toString(errorCase) << "(\"" << detail << "\"), nothing was thrown";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e, DocumentError(errorCase, std::string(detail))) << "got " << e.code() << ": " << e.what();
    }
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::uint32_t crcOf(const Bytes& data) {
    return static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
}

/// Raw deflate (no zlib header) of `data` at `level`.
inline Bytes deflateRaw(const Bytes& data, int level = Z_BEST_COMPRESSION) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// Deterministic bytes that do not compress.
inline Bytes noise(std::size_t size, std::uint32_t seed = 1) {
    Bytes out(size);
    std::uint32_t state = seed;
    for (auto& byte : out) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

/// One entry of a hand-built archive. The defaults describe a well-formed
/// entry; tests change single fields to make it hostile.
struct RawEntry {
    std::string name;
    /// The bytes stored after the local header (compressed for method 8).
    Bytes data;
    std::uint16_t method = 0;
    std::uint16_t flags = 0x0800;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t externalAttributes = 0;
    std::uint16_t diskStart = 0;
    /// Local header values, when they differ from the directory's.
    std::optional<std::string> localName;
    std::optional<std::uint16_t> localFlags;
    std::optional<std::uint32_t> localCrc;
    std::optional<std::uint32_t> localCompressedSize;
    std::optional<std::uint32_t> localUncompressedSize;
    /// Where the directory says the local header is, when not where it was
    /// written.
    std::optional<std::uint32_t> localOffset;
    /// Left out of the local section (its directory header is still written).
    bool omitLocal = false;
};

inline RawEntry storedEntry(std::string name, const Bytes& content) {
    RawEntry entry;
    entry.name = std::move(name);
    entry.data = content;
    entry.crc = crcOf(content);
    entry.compressedSize = entry.uncompressedSize = static_cast<std::uint32_t>(content.size());
    return entry;
}

inline RawEntry deflatedEntry(std::string name, const Bytes& content) {
    RawEntry entry;
    entry.name = std::move(name);
    entry.data = deflateRaw(content);
    entry.method = 8;
    entry.crc = crcOf(content);
    entry.compressedSize = static_cast<std::uint32_t>(entry.data.size());
    entry.uncompressedSize = static_cast<std::uint32_t>(content.size());
    return entry;
}

/// A whole hand-built archive, with overridable end-record fields.
struct RawArchive {
    RawArchive() = default;
    RawArchive(std::vector<RawEntry> entries) : entries(std::move(entries)) {}

    std::vector<RawEntry> entries;
    std::optional<std::uint16_t> disk;
    std::optional<std::uint16_t> entriesOnDisk;
    std::optional<std::uint16_t> totalEntries;
    std::optional<std::uint32_t> directorySize;
    std::optional<std::uint32_t> directoryOffset;
    /// Bytes between the directory and the end record, counted in the
    /// directory size unless `directorySize` says otherwise.
    Bytes directoryPadding;
    std::string comment;
    std::optional<std::uint16_t> commentLength;
    /// Bytes after the end record.
    Bytes trailing;

    Bytes build() const;
};

inline void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

inline void appendLocalHeader(Bytes& out, const RawEntry& entry) {
    const std::string& name = entry.localName ? *entry.localName : entry.name;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, entry.localFlags.value_or(entry.flags));
    put16(out, entry.method);
    put16(out, 0);
    put16(out, 0x0021);
    put32(out, entry.localCrc.value_or(entry.crc));
    put32(out, entry.localCompressedSize.value_or(entry.compressedSize));
    put32(out, entry.localUncompressedSize.value_or(entry.uncompressedSize));
    put16(out, static_cast<std::uint16_t>(name.size()));
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), entry.data.begin(), entry.data.end());
}

inline Bytes RawArchive::build() const {
    Bytes out;
    std::vector<std::uint32_t> offsets;
    for (const RawEntry& entry : entries) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        if (!entry.omitLocal) appendLocalHeader(out, entry);
    }
    const auto offset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& entry = entries[i];
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put16(out, 0);
        put16(out, 0x0021);
        put32(out, entry.crc);
        put32(out, entry.compressedSize);
        put32(out, entry.uncompressedSize);
        put16(out, static_cast<std::uint16_t>(entry.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, entry.diskStart);
        put16(out, 0);
        put32(out, entry.externalAttributes);
        put32(out, entry.localOffset.value_or(offsets[i]));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
    }
    out.insert(out.end(), directoryPadding.begin(), directoryPadding.end());
    const auto size = static_cast<std::uint32_t>(out.size() - offset);
    const auto count = static_cast<std::uint16_t>(entries.size());
    put32(out, 0x06054b50);
    put16(out, disk.value_or(0));
    put16(out, 0);
    put16(out, entriesOnDisk.value_or(totalEntries.value_or(count)));
    put16(out, totalEntries.value_or(count));
    put32(out, directorySize.value_or(size));
    put32(out, directoryOffset.value_or(offset));
    put16(out, commentLength.value_or(static_cast<std::uint16_t>(comment.size())));
    out.insert(out.end(), comment.begin(), comment.end());
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

} // namespace vesk::documents::testing
