#include "TaskRuntime/Research/GeneralResearchClaim.h"

#include "Base/Json/Coding.h"
#include "TaskRuntime/Digests/TaskDigests.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

const UUID kSourceA = UUID::random();
const UUID kSourceB = UUID::random();

GeneralResearchClaim claim(const char* id, UUID source, std::string value, std::string subject = "Alpha",
                           std::string key = "price.monthly") {
    GeneralResearchClaim out;
    out.id = *UUID::fromString(id);
    out.sourceID = source;
    out.subject = std::move(subject);
    out.criterion = "Price";
    out.claimKey = std::move(key);
    out.value = std::move(value);
    out.statement = "The plan costs " + out.value;
    return out;
}

std::vector<UUID> ids(std::initializer_list<const char*> texts) {
    std::vector<UUID> out;
    for (const char* text : texts) out.push_back(*UUID::fromString(text));
    return out;
}

TEST(GeneralResearchCandidateConflictTest, FlagsDifferingValuesAcrossTwoSourcesOnly) {
    const char* one = "00000000-0000-4000-8000-000000000001";
    const char* two = "00000000-0000-4000-8000-000000000002";
    const char* three = "00000000-0000-4000-8000-000000000003";
    struct Case {
        std::string name;
        std::vector<GeneralResearchClaim> claims;
        std::vector<GeneralResearchCandidateConflict> expected;
    };
    const std::vector<Case> cases = {
        {"no claims", {}, {}},
        {"one claim", {claim(one, kSourceA, "10")}, {}},
        {"values equal after trimming and lower-casing",
         {claim(one, kSourceA, " EUR 10\n"), claim(two, kSourceB, "eur 10\u2028")},
         {}},
        {"different values from one source", {claim(one, kSourceA, "10"), claim(two, kSourceA, "12")}, {}},
        {"a third claim from another source joins both",
         {claim(three, kSourceA, "10"), claim(one, kSourceA, "12"), claim(two, kSourceB, "10")},
         {{"Alpha", "Price", "price.monthly", ids({one, two, three})}}},
        {"subjects differing in letter case never group",
         {claim(one, kSourceA, "10", "Alpha"), claim(two, kSourceB, "12", "alpha")},
         {}},
        {"canonically equivalent subjects group",
         {claim(one, kSourceA, "10", "\u00C5s"), claim(two, kSourceB, "12", "A\u030As")},
         {{"\u00C5s", "Price", "price.monthly", ids({one, two})}}},
        {"conflicts sorted by subject then key whatever the input order",
         {claim(one, kSourceA, "1", "Beta"), claim(two, kSourceB, "2", "Beta"), claim(three, kSourceA, "1", "Alpha", "z"),
          claim("00000000-0000-4000-8000-000000000004", kSourceB, "2", "Alpha", "z"),
          claim("00000000-0000-4000-8000-000000000005", kSourceA, "1", "Alpha", "a"),
          claim("00000000-0000-4000-8000-000000000006", kSourceB, "2", "Alpha", "a")},
         {{"Alpha", "Price", "a",
           ids({"00000000-0000-4000-8000-000000000005", "00000000-0000-4000-8000-000000000006"})},
          {"Alpha", "Price", "z", ids({three, "00000000-0000-4000-8000-000000000004"})},
          {"Beta", "Price", "price.monthly", ids({one, two})}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralResearchCandidateConflict::detect(c.claims), c.expected) << c.name;
    }
}

TEST(GeneralResearchClaimTest, JsonLeavesOutAnAbsentQuoteAndRefusesUnknownKinds) {
    auto quoted = claim("00000000-0000-4000-8000-000000000001", kSourceA, "10 / month");
    quoted.kind = GeneralResearchClaimKind::quotedSource;
    quoted.exactQuote = "\"10\"\nper month";
    const auto text = json::write(json::Value(quoted));
    EXPECT_NE(text.find(R"("kind":"quotedSource")"), std::string::npos);
    EXPECT_NE(text.find(R"("value":"10 \/ month")"), std::string::npos);  // stored form escapes "/"
    EXPECT_EQ(json::decode<GeneralResearchClaim>(json::parse(text)), quoted);

    auto inferred = quoted;
    inferred.kind = GeneralResearchClaimKind::inference;
    inferred.exactQuote.reset();
    EXPECT_EQ(json::write(json::Value(inferred)).find("exactQuote"), std::string::npos);

    auto document = json::parse(text);
    document["exactQuote"] = nullptr;
    EXPECT_FALSE(json::decode<GeneralResearchClaim>(document).exactQuote);
    document["kind"] = "QuotedSource";
    EXPECT_THROW(json::decode<GeneralResearchClaim>(document), json::JsonError);
}

TEST(GeneralResearchClaimTest, CanonicalJsonIsSortedCompactWithBareSlashesAndUTF8) {
    auto quoted = claim("00000000-0000-4000-8000-00000000000A", kSourceA, "\u00E6 \"x\"/y\n");
    quoted.taskID = *UUID::fromString("00000000-0000-4000-8000-00000000000B");
    quoted.stepID = *UUID::fromString("00000000-0000-4000-8000-00000000000C");
    quoted.sourceID = *UUID::fromString("00000000-0000-4000-8000-00000000000D");
    quoted.statement = "s";
    EXPECT_EQ(canonicalJSON(json::Value(quoted)),
              R"({"claimKey":"price.monthly","criterion":"Price","id":"00000000-0000-4000-8000-00000000000A",)"
              R"("kind":"inference","sourceID":"00000000-0000-4000-8000-00000000000D","statement":"s",)"
              R"("stepID":"00000000-0000-4000-8000-00000000000C","subject":"Alpha",)"
              R"("taskID":"00000000-0000-4000-8000-00000000000B","value":"æ \"x\"/y\n"})");
}

} // namespace
} // namespace vesk::tasks
