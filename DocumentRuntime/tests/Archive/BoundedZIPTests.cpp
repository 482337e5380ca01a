#include "Base/Concurrency/Cancellation.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::documents {
namespace {

using testing::bytesOf;
using testing::deflatedEntry;
using testing::expectDocumentError;
using testing::noise;
using testing::RawArchive;
using testing::RawEntry;
using testing::storedEntry;
using Case = DocumentError::Case;
using Bytes = crypto::Bytes;

RawArchive oneStored(std::string name = "a.xml", std::string content = "<a/>") {
    return RawArchive{{storedEntry(std::move(name), bytesOf(content))}};
}

struct HostileArchive {
    const char* description;
    std::function<Bytes()> build;
    Case errorCase;
    const char* detail;
};

TEST(BoundedZIP, RefusesHostileArchivesWithTheirExactError) {
    const HostileArchive cases[] = {
        {"21 bytes", [] { return Bytes(21, 0); }, Case::resourceLimit, "archive size"},
        {"one byte over 32 MiB", [] { return Bytes(BoundedZIP::kMaximumArchiveBytes + 1, 0); }, Case::resourceLimit,
         "archive size"},
        {"end record declaring no entries", [] { return RawArchive{}.build(); }, Case::unsupported,
         "ZIP64, split archives, or excessive entries"},
        {"bytes after the end record",
         [] {
             auto archive = oneStored();
             archive.trailing = bytesOf("x");
             return archive.build();
         },
         Case::invalidArchive, "missing ZIP directory"},
        {"comment length beyond the end",
         [] {
             auto archive = oneStored();
             archive.comment = "abc";
             archive.commentLength = 4;
             return archive.build();
         },
         Case::invalidArchive, "missing ZIP directory"},
        {"513 entries declared",
         [] {
             auto archive = oneStored();
             archive.totalEntries = 513;
             return archive.build();
         },
         Case::unsupported, "ZIP64, split archives, or excessive entries"},
        {"entries on this disk differ from the total",
         [] {
             auto archive = oneStored();
             archive.entriesOnDisk = 2;
             return archive.build();
         },
         Case::unsupported, "ZIP64, split archives, or excessive entries"},
        {"split archive",
         [] {
             auto archive = oneStored();
             archive.disk = 1;
             return archive.build();
         },
         Case::unsupported, "ZIP64, split archives, or excessive entries"},
        {"ZIP64 directory offset",
         [] {
             auto archive = oneStored();
             archive.directoryOffset = 0xFFFFFFFF;
             return archive.build();
         },
         Case::unsupported, "ZIP64, split archives, or excessive entries"},
        {"directory offset past the end record",
         [] {
             auto archive = oneStored();
             archive.directoryOffset = 10'000;
             return archive.build();
         },
         Case::invalidArchive, "directory bounds"},
        {"directory size that does not meet the end record",
         [] {
             auto archive = oneStored();
             archive.directorySize = 1;
             return archive.build();
         },
         Case::invalidArchive, "directory bounds"},
        {"truncated central directory (two entries declared, one present)",
         [] {
             auto archive = oneStored();
             archive.totalEntries = 2;
             return archive.build();
         },
         Case::invalidArchive, "invalid directory entry"},
        {"local header offset inside the directory",
         [] {
             auto archive = oneStored();
             archive.entries[0].localOffset = 40;
             return archive.build();
         },
         Case::invalidArchive, "entry bounds"},
        {"encrypted entry",
         [] {
             auto archive = oneStored();
             archive.entries[0].flags |= 0x0001;
             return archive.build();
         },
         Case::unsupported, "encrypted archive or compression method"},
        {"strong encryption flag",
         [] {
             auto archive = oneStored();
             archive.entries[0].flags |= 0x0040;
             return archive.build();
         },
         Case::unsupported, "encrypted archive or compression method"},
        {"bzip2 method",
         [] {
             auto archive = oneStored();
             archive.entries[0].method = 12;
             return archive.build();
         },
         Case::unsupported, "encrypted archive or compression method"},
        {"entry on another disk",
         [] {
             auto archive = oneStored();
             archive.entries[0].diskStart = 1;
             return archive.build();
         },
         Case::unsupported, "encrypted archive or compression method"},
        {"symbolic link",
         [] {
             auto archive = oneStored();
             archive.entries[0].externalAttributes = 0xA1FFu << 16;
             return archive.build();
         },
         Case::unsafeContent, "archive link or special file"},
        {"names differing only in case",
         [] {
             return RawArchive{{storedEntry("xl/workbook.xml", bytesOf("a")), storedEntry("XL/Workbook.xml", bytesOf("b"))}}
                 .build();
         },
         Case::unsafeContent, "duplicate or unsafe archive path"},
        {"names differing only in composition",
         [] {
             return RawArchive{{storedEntry("\xC3\xA5.xml", bytesOf("a")), storedEntry("a\xCC\x8A.xml", bytesOf("b"))}}
                 .build();
         },
         Case::unsafeContent, "duplicate or unsafe archive path"},
        {"name that is not UTF-8",
         [] { return oneStored("a\xFF.xml").build(); }, Case::unsafeContent, "duplicate or unsafe archive path"},
        {"one byte over 16 MiB expanded",
         [] {
             auto archive = oneStored();
             archive.entries[0].compressedSize = 0x01000000;
             archive.entries[0].uncompressedSize = 0x01000001;
             return archive.build();
         },
         Case::resourceLimit, "expanded archive size or compression ratio"},
        {"ratio bomb: 16 MiB of zeros deflated",
         [] { return RawArchive{{deflatedEntry("zeros.xml", Bytes(16'777'216, 0))}}.build(); }, Case::resourceLimit,
         "expanded archive size or compression ratio"},
        {"empty data declaring one byte over 1 MiB",
         [] {
             auto archive = oneStored();
             archive.entries[0].method = 8;
             archive.entries[0].data.clear();
             archive.entries[0].compressedSize = 0;
             archive.entries[0].uncompressedSize = 1'048'577;
             return archive.build();
         },
         Case::resourceLimit, "expanded archive size or compression ratio"},
        {"local flags differ",
         [] {
             auto archive = oneStored();
             archive.entries[0].localFlags = 0;
             return archive.build();
         },
         Case::invalidArchive, "local header mismatch"},
        {"local header missing",
         [] {
             auto archive = RawArchive{{storedEntry("a.xml", bytesOf("0123456789012345678901234567890123456789"))}};
             archive.entries[0].localOffset = 4;
             return archive.build();
         },
         Case::invalidArchive, "local header mismatch"},
        {"local name differs",
         [] {
             auto archive = oneStored();
             archive.entries[0].localName = "b.xml";
             return archive.build();
         },
         Case::invalidArchive, "local entry bounds"},
        {"data running into the directory",
         [] {
             auto archive = oneStored();
             archive.entries[0].compressedSize = archive.entries[0].uncompressedSize = 400;
             return archive.build();
         },
         Case::invalidArchive, "local entry bounds"},
        {"local CRC differs",
         [] {
             auto archive = oneStored();
             archive.entries[0].localCrc = 0;
             return archive.build();
         },
         Case::invalidArchive, "local size or CRC mismatch"},
        {"stored entry whose sizes differ",
         [] {
             auto archive = oneStored();
             archive.entries[0].uncompressedSize = 3;
             return archive.build();
         },
         Case::invalidArchive, "stored size mismatch"},
        {"deflate stream with a trailing byte",
         [] {
             auto entry = deflatedEntry("a.xml", bytesOf("hello hello hello"));
             entry.data.push_back(0x00);
             entry.compressedSize += 1;
             return RawArchive{{entry}}.build();
         },
         Case::invalidArchive, "deflate length mismatch"},
        {"deflate stream one byte longer than declared",
         [] {
             auto entry = deflatedEntry("a.xml", bytesOf("hello hello hello"));
             entry.uncompressedSize -= 1;
             return RawArchive{{entry}}.build();
         },
         Case::invalidArchive, "deflate length mismatch"},
        {"deflate stream one byte shorter than declared",
         [] {
             auto entry = deflatedEntry("a.xml", bytesOf("hello hello hello"));
             entry.uncompressedSize += 1;
             return RawArchive{{entry}}.build();
         },
         Case::invalidArchive, "deflate length mismatch"},
        {"bad CRC",
         [] {
             auto archive = oneStored();
             archive.entries[0].crc ^= 1;
             return archive.build();
         },
         Case::invalidArchive, "CRC mismatch"},
        {"directory longer than its headers",
         [] {
             auto archive = oneStored();
             archive.directoryPadding = Bytes(4, 0);
             return archive.build();
         },
         Case::invalidArchive, "directory size mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const Bytes archive = c.build();
        expectDocumentError([&] { BoundedZIP::read(archive); }, c.errorCase, c.detail);
    }
}

TEST(BoundedZIP, RefusesUnsafeEntryNames) {
    for (const char* name : {"/a", "a\\b", "c:a", "a%2Fb", "./a", "a/./b", "a/../b", "../a", "a//b", "a\tb", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(BoundedZIP::safeName(name));
        const Bytes archive = oneStored(name).build();
        expectDocumentError([&] { BoundedZIP::read(archive); }, Case::unsafeContent,
                            "duplicate or unsafe archive path");
    }
    EXPECT_FALSE(BoundedZIP::safeName(""));
    EXPECT_FALSE(BoundedZIP::safeName(std::string(257, 'a')));
    for (const char* name : {"dir/", "a/b.xml", "[Content_Types].xml", "a\x7f", "\xC3\xA5.xml"}) {
        EXPECT_TRUE(BoundedZIP::safeName(name)) << name;
    }
    EXPECT_TRUE(BoundedZIP::safeName(std::string(256, 'a')));
}

TEST(BoundedZIP, OverlappingEntriesAreRefused) {
    // Entry "inner" is stored, whole, inside the data of entry "outer": the
    // layout that lets a small archive expand the same bytes many times.
    RawEntry inner = storedEntry("inner", bytesOf("payload"));
    Bytes innerLocal;
    testing::appendLocalHeader(innerLocal, inner);
    RawEntry outer = storedEntry("outer", innerLocal);
    inner.omitLocal = true;
    inner.localOffset = 30 + 5;  // past outer's header and name
    const Bytes archive = RawArchive{{outer, inner}}.build();
    expectDocumentError([&] { BoundedZIP::read(archive); }, Case::invalidArchive, "overlapping entries");
}

TEST(BoundedZIP, ReadsStoredDeflatedAndDirectoryEntries) {
    const Bytes text = bytesOf("<root>" + std::string(1000, 'x') + "</root>");
    RawArchive archive{{storedEntry("a/one.xml", bytesOf("one")), deflatedEntry("a/two.xml", text),
                        storedEntry("a/", {}), deflatedEntry("empty.xml", {})}};
    archive.comment = "a comment that reaches the end exactly";
    const auto parts = BoundedZIP::read(archive.build());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts.at("a/one.xml"), bytesOf("one"));
    EXPECT_EQ(parts.at("a/two.xml"), text);
    EXPECT_TRUE(parts.at("empty.xml").empty());
    EXPECT_FALSE(parts.contains("a/"));
}

TEST(BoundedZIP, DataDescriptorFlagLetsTheDirectoryGovern) {
    auto entry = deflatedEntry("a.xml", bytesOf("described later"));
    entry.flags |= 0x0008;
    entry.localCrc = entry.localCompressedSize = entry.localUncompressedSize = 0;
    const auto parts = BoundedZIP::read(RawArchive{{entry}}.build());
    EXPECT_EQ(parts.at("a.xml"), bytesOf("described later"));
}

TEST(BoundedZIP, ExpandedSizeLimitsAreInclusive) {
    // Noise keeps the compressed size large enough for the ratio limit.
    Bytes exact = noise(100'000);
    exact.resize(BoundedZIP::kMaximumEntryBytes, 0);
    const auto parts = BoundedZIP::read(RawArchive{{deflatedEntry("big.bin", exact)}}.build());
    EXPECT_EQ(parts.at("big.bin").size(), BoundedZIP::kMaximumEntryBytes);

    // Four full entries reach the 64 MiB total; one more byte is refused.
    RawArchive four;
    for (int i = 0; i < 4; ++i) four.entries.push_back(deflatedEntry("big" + std::to_string(i), exact));
    EXPECT_EQ(BoundedZIP::read(four.build()).size(), 4u);
    four.entries.push_back(storedEntry("one", bytesOf("1")));
    const Bytes tooMuch = four.build();
    expectDocumentError([&] { BoundedZIP::read(tooMuch); }, Case::resourceLimit,
                        "expanded archive size or compression ratio");

    // With no compressed bytes at all, 1 MiB passes the ratio check and then
    // fails as a stream that does not deliver it.
    auto empty = oneStored();
    empty.entries[0].method = 8;
    empty.entries[0].data.clear();
    empty.entries[0].compressedSize = 0;
    empty.entries[0].uncompressedSize = 1'048'576;
    const Bytes emptyArchive = empty.build();
    expectDocumentError([&] { BoundedZIP::read(emptyArchive); }, Case::invalidArchive, "deflate length mismatch");
}

TEST(BoundedZIP, WritesFixedBytes) {
    const Bytes archive = BoundedZIP::write({{"a", bytesOf("x")}});
    const Bytes expected = {
        // local header: signature, version 20, UTF-8 flag, stored, time 0,
        // 1 January 1980, CRC-32 of "x", sizes 1 and 1, name length 1, no extra
        0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00,
        0x83, 0x16, 0xdc, 0x8c, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        'a', 'x',
        // central directory header
        0x50, 0x4b, 0x01, 0x02, 0x14, 0x00, 0x14, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00,
        0x83, 0x16, 0xdc, 0x8c, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'a',
        // end record: one entry, directory of 47 bytes at offset 32, no comment
        0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
        0x2f, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(archive, expected);
}

TEST(BoundedZIP, WritesDeterministicallyInNameOrderAndReadsBack) {
    const BoundedZIP::Parts parts = {
        {"b.xml", bytesOf("<b/>")}, {"a.xml", bytesOf("<a/>")}, {"B.txt", bytesOf("B")}, {"dir/", {}}};
    const Bytes first = BoundedZIP::write(parts);
    EXPECT_EQ(first, BoundedZIP::write(parts));

    // Entries appear in ascending name order: "B.txt", "a.xml", "b.xml", "dir/".
    const std::string text(first.begin(), first.end());
    EXPECT_LT(text.find("B.txt"), text.find("a.xml"));
    EXPECT_LT(text.find("a.xml"), text.find("b.xml"));
    EXPECT_LT(text.find("b.xml"), text.find("dir/"));

    auto expected = parts;
    expected.erase("dir/");
    EXPECT_EQ(BoundedZIP::read(first), expected);
}

TEST(BoundedZIP, WriteRefusesWhatItCannotWriteSafely) {
    expectDocumentError([] { BoundedZIP::write({}); }, Case::resourceLimit, "part count");
    BoundedZIP::Parts tooMany;
    for (int i = 0; i < 513; ++i) tooMany.emplace("p" + std::to_string(i), Bytes{});
    expectDocumentError([&] { BoundedZIP::write(tooMany); }, Case::resourceLimit, "part count");
    expectDocumentError([] { BoundedZIP::write({{"../a.xml", {}}}); }, Case::resourceLimit, "output part");
    expectDocumentError([] { BoundedZIP::write({{"big", Bytes(BoundedZIP::kMaximumEntryBytes + 1, 0)}}); },
                        Case::resourceLimit, "output part");
    const Bytes twelveMiB(12 * 1024 * 1024, 0);
    expectDocumentError([&] { BoundedZIP::write({{"a", twelveMiB}, {"b", twelveMiB}, {"c", twelveMiB}}); },
                        Case::resourceLimit, "output archive");
}

TEST(BoundedZIP, StopsWhenTheTaskIsCancelled) {
    CancellationSource source;
    source.cancel();
    CancellationBinding binding(source.token());
    const Bytes archive = oneStored().build();
    EXPECT_THROW(BoundedZIP::read(archive), CancellationError);
    EXPECT_THROW(BoundedZIP::write({{"a", {}}}), CancellationError);
}

} // namespace
} // namespace vesk::documents
