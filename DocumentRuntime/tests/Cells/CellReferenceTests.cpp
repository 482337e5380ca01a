#include "DocumentRuntime/Cells/CellRange.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace vesk::documents {
namespace {

using testing::expectDocumentError;
using Case = DocumentError::Case;

TEST(CellAddress, ParsesReferencesWithinTheGrid) {
    struct Parsed {
        const char* reference;
        int column;
        int row;
    };
    const Parsed cases[] = {
        {"b12", 2, 12},   {"B12", 2, 12}, {"$B$12", 2, 12},  {"B$12", 2, 12},       {"A1", 1, 1},
        {"A01", 1, 1},    {"Z9", 26, 9},  {"AA1", 27, 1},    {"XFD1048576", 16384, 1048576},
        {"A0000001", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CellAddress::parse(c.reference), CellAddress(c.column, c.row)) << c.reference;
    }
}

TEST(CellAddress, RefusesReferencesOutsideTheGridOrMalformed) {
    struct Refusal {
        const char* reference;
        const char* detail;
    };
    const Refusal cases[] = {
        {"", "cell address bounds"},       {"$$", "cell address bounds"},
        {"XFE1", "cell address bounds"},   {"AAAAA1", "cell address bounds"},
        {"A1048577", "cell address bounds"}, {"A00000001", "cell address bounds"},
        {"A0", "cell address bounds"},     {"12", "cell address bounds"},
        {"A", "cell address bounds"},      {"A1B", "cell address"},
        {"A-1", "cell address"},           {"A 1", "cell address"},
        {"\xC3\x85" "1", "cell address"},  {"A1:B2", "cell address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        expectDocumentError([&] { CellAddress::parse(c.reference); }, Case::invalidSelection, c.detail);
    }
}

TEST(CellAddress, NamesColumnsInBijectiveBase26) {
    EXPECT_EQ(CellAddress(28, 3).name(), "AB3");
    EXPECT_EQ(CellAddress(702, 1).name(), "ZZ1");
    EXPECT_EQ(CellAddress(703, 1).name(), "AAA1");
    EXPECT_EQ(CellAddress(16384, 1048576).name(), "XFD1048576");
    EXPECT_EQ(CellAddress(0, 5).name(), "5");
    for (int column = 1; column <= CellAddress::kMaximumColumn; ++column) {
        const CellAddress address(column, 7);
        ASSERT_EQ(CellAddress::parse(address.name()), address) << address.name();
    }
}

TEST(CellAddress, OrdersRowByRowAndHashesByValue) {
    std::vector<CellAddress> addresses = {CellAddress::parse("A2"), CellAddress::parse("B1"),
                                          CellAddress::parse("A1")};
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<CellAddress>{{1, 1}, {2, 1}, {1, 2}}));
    const std::unordered_set<CellAddress> set = {{1, 2}, {2, 1}, {1, 2}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(CellRange, ParsesOneRectangle) {
    EXPECT_EQ(CellRange::parse("A1:C3"), CellRange({1, 1}, {3, 3}));
    EXPECT_EQ(CellRange::parse("C3"), CellRange({3, 3}, {3, 3}));
    EXPECT_EQ(CellRange::parse("$a$1:b2"), CellRange({1, 1}, {2, 2}));

    struct Refusal {
        const char* range;
        const char* detail;
    };
    const Refusal cases[] = {
        {"C3:A1", "reversed range"},
        {"A3:C1", "reversed range"},
        {"C1:A3", "reversed range"},
        {"A1:B2:C3", "use one rectangular A1 range"},
        {"::", "use one rectangular A1 range"},
        {"A1:", "cell address bounds"},
        {":A1", "cell address bounds"},
        {"A1:XFE1", "cell address bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        expectDocumentError([&] { CellRange::parse(c.range); }, Case::invalidSelection, c.detail);
    }
}

} // namespace
} // namespace vesk::documents
