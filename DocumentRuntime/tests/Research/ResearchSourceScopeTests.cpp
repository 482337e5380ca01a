#include "DocumentRuntime/Research/ResearchSourceScope.h"
#include "DocumentRuntime/Research/ResearchText.h"

#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using namespace testing;
using Kind = ResearchSourceScope::Record::Kind;
using Record = ResearchSourceScope::Record;
using Strings = std::vector<std::string>;

const std::string kScopeMessage(kSourceScopeMessage);

TEST(ResearchSourceScope, ValidateRefusesEachBrokenRuleWithTheOneMessage) {
    const ResearchSourceScope scope = fixtureScope();
    const ResearchSourceScope empty({}, {}, {});
    const ResearchSourceScope localOnly({"snap-1"}, {}, {});
    Strings nineKnown;
    std::map<std::string, std::string> manyPublic;
    for (int i = 0; i < 9; ++i) {
        nineKnown.push_back("s" + std::to_string(i));
        manyPublic["s" + std::to_string(i)] = "https://x.example/" + std::to_string(i);
    }
    const ResearchSourceScope many({}, manyPublic, {});
    const Strings eightKnown(nineKnown.begin(), nineKnown.begin() + 8);
    const std::string longest(160, 'a');
    const ResearchSourceScope longIDs({longest, longest + "a"}, {}, {});

    struct Row {
        const char* name;
        const ResearchSourceScope& scope;
        std::optional<Strings> ids;
        Strings urls;
        bool requiresEvidence;
        bool passes;
    };
    const std::vector<Row> rows = {
        {"nothing cited, no evidence asked", localOnly, std::nullopt, {}, false, true},
        {"nothing cited on an empty scope", empty, std::nullopt, {}, true, true},
        {"nothing cited on a scope with evidence", localOnly, std::nullopt, {}, true, false},
        {"nine known identifiers", many, nineKnown, {}, true, false},
        {"eight known identifiers", many, eightKnown, {}, true, true},
        {"duplicate identifiers", scope, Strings{"pub-1", "pub-1"}, {}, true, false},
        {"160-byte identifier", longIDs, Strings{longest}, {}, true, true},
        {"161-byte identifier", longIDs, Strings{longest + "a"}, {}, true, false},
        {"identifier with a space", scope, Strings{"pub 1"}, {}, true, false},
        {"identifier with a slash", scope, Strings{"pub/1"}, {}, true, false},
        {"non-ASCII identifier", scope, Strings{"p\u00E5b-1"}, {}, true, false},
        {"unknown identifier", scope, Strings{"pub-9"}, {}, true, false},
        {"accepted URL", scope, std::nullopt, {kAnnualURL}, true, true},
        {"URL with a trailing slash", scope, std::nullopt, {kAnnualURL + "/"}, true, false},
        {"URL in other letter case", scope, std::nullopt, {"https://Example.org/annual/2023"}, true, false},
        {"local snapshot without URL", scope, Strings{"snap-1"}, {}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.passes) {
            EXPECT_NO_THROW(row.scope.validate(row.ids, row.urls, row.requiresEvidence));
        } else {
            expectDocumentError([&] { row.scope.validate(row.ids, row.urls, row.requiresEvidence); },
                                DocumentError::Case::validationFailed, kScopeMessage);
        }
    }
}

TEST(ResearchSourceScope, SelectedRecordsAreSortedAndMadeUpForBareIdentifiers) {
    const ResearchSourceScope scope({"z-local", "a-local"}, {{"pub-b", "https://same.example"}, {"pub-a", "https://same.example"}},
                                    {Record("snapshot-url", Kind::localSnapshot, "Local", std::nullopt, "c",
                                            "https://page.example"),
                                     Record("page", Kind::publicPage, "Page", std::nullopt, "c", "https://page.example")});
    auto ids = [](const std::vector<Record>& records) {
        Strings out;
        for (const Record& r : records) out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(scope.selectedRecords({"z-local", "a-local"}, {})), (Strings{"a-local", "z-local"}));
    EXPECT_EQ(ids(scope.selectedRecords({"unknown"}, {})), Strings{});
    // A URL accepted for two identifiers selects the first in order.
    EXPECT_EQ(ids(scope.selectedRecords({}, {"https://same.example"})), Strings{"pub-a"});
    // Local snapshots never take part in the URL lookup.
    EXPECT_EQ(ids(scope.selectedRecords({}, {"https://page.example"})), Strings{"page"});

    const auto local = scope.selectedRecords({"a-local"}, {}).front();
    EXPECT_EQ(local.label, "Visible source");
    EXPECT_EQ(local.metadata(), "a-local | localSnapshot | Visible source | Not recorded | Partial visible excerpt; "
                                "capture metadata unavailable | No URL");
    const auto made = scope.selectedRecords({"pub-b"}, {}).front();
    EXPECT_EQ(made, Record("pub-b", Kind::publicURL, "Public reference", std::nullopt,
                           "Returned public URL; coverage metadata unavailable", "https://same.example"));
}

TEST(ResearchSourceScope, RecordTextsAndKinds) {
    const Record local("s", Kind::localSnapshot, "A | B", observedInstant(), "all", "https://x.example");
    EXPECT_EQ(local.metadata(), "s | localSnapshot | A | B | 2025-03-04T05:06:07Z | all | Provenance only: https://x.example");
    EXPECT_EQ(local.kindLabel(), "Local visible excerpt");
    const Record url("u", Kind::publicURL, "L", Date::fromUnixSeconds(1741064767.9), "c", "https://y.example");
    EXPECT_EQ(url.metadata(), "u | publicURL | L | 2025-03-04T05:06:07Z | c | https://y.example");
    EXPECT_EQ(sourceRecordKind("publicSearch"), Kind::publicSearch);
    EXPECT_EQ(sourceRecordKind("PublicSearch"), std::nullopt);
}

TEST(ResearchSourceScope, EqualityCollapsesSnapshotsButKeepsRecordOrder) {
    const Record a("a", Kind::publicURL, "A", std::nullopt, "c", std::nullopt);
    const Record b("b", Kind::publicURL, "B", std::nullopt, "c", std::nullopt);
    const ResearchSourceScope first({"x", "y", "x"}, {{"a", "u"}}, {a, b});
    EXPECT_EQ(first.localSnapshotIDs().size(), 2u);
    EXPECT_EQ(first, ResearchSourceScope({"y", "x"}, {{"a", "u"}}, {a, b}));
    EXPECT_NE(first, ResearchSourceScope({"y", "x"}, {{"a", "u"}}, {b, a}));
}

TEST(ResearchText, DecimalTextIsTheShortestRoundTripWithOneFractionalDigitForWholeNumbers) {
    EXPECT_EQ(researchtext::decimalText(2024), "2024.0");
    EXPECT_EQ(researchtext::decimalText(12.5), "12.5");
    EXPECT_EQ(researchtext::decimalText(-0.1), "-0.1");
    EXPECT_EQ(researchtext::decimalText(0.0001), "0.0001");
    EXPECT_EQ(researchtext::decimalText(0.00001), "1e-05");
    EXPECT_EQ(researchtext::decimalText(1.5e-7), "1.5e-07");
    EXPECT_EQ(researchtext::decimalText(1e16), "1e+16");
    EXPECT_EQ(researchtext::decimalText(999999999999999.9), "999999999999999.9");
}

TEST(ResearchText, ValidDatesAreRealZeroPaddedDays) {
    EXPECT_TRUE(researchtext::validDate("2024-02-29"));
    EXPECT_FALSE(researchtext::validDate("2023-02-29"));
    EXPECT_FALSE(researchtext::validDate("2024-2-29"));
    EXPECT_FALSE(researchtext::validDate("2024-02-29 "));
    EXPECT_FALSE(researchtext::validDate("2024-02-29T00:00"));
    EXPECT_FALSE(researchtext::validDate("2024-13-01"));
}

} // namespace
} // namespace vesk::documents
