#include "Base/Json/Coding.h"
#include "VeskKit/Records/MessageMetadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace vesk::kit {
namespace {

TEST(MessageMetadata, AddingAnEntryKeepsTheOthersAndSortsKeysAtEveryLevel) {
    const std::optional<std::string> meta =
        R"({"zeta":1,"_vesk_cloud_provenance":{"urls":["a.example"],"complete":true,"bundle_ids":[]}})";
    const std::string updated =
        MessageMetadata::settingEntry(meta, "accepted_ask_request", json::parse(R"({"threadID":"t","id":"r"})"));
    EXPECT_EQ(updated,
              R"({"_vesk_cloud_provenance":{"bundle_ids":[],"complete":true,"urls":["a.example"]},)"
              R"("accepted_ask_request":{"id":"r","threadID":"t"},"zeta":1})");
}

TEST(MessageMetadata, SettingAnExistingEntryReplacesOnlyThatEntry) {
    const std::string once = MessageMetadata::settingEntry(R"({"a":1,"b":{"x":1}})", "b", json::Value("new"));
    EXPECT_EQ(once, R"({"a":1,"b":"new"})");
}

TEST(MessageMetadata, AbsentMalformedOrNonObjectMetadataCountsAsEmpty) {
    for (const std::optional<std::string>& meta :
         {std::optional<std::string>{}, std::optional<std::string>{"not json"},
          std::optional<std::string>{"[1,2]"}, std::optional<std::string>{"\"text\""},
          std::optional<std::string>{""}}) {
        EXPECT_EQ(MessageMetadata::settingEntry(meta, "k", json::Value(true)), R"({"k":true})");
        EXPECT_FALSE(MessageMetadata::entry(meta, "k"));
        EXPECT_EQ(MessageMetadata::object(meta), json::Value::object());
    }
}

TEST(MessageMetadata, ReadsOneEntryBack) {
    const std::optional<std::string> meta = R"({"_vesk_turn_input":{"kind":"userAuthored"},"other":null})";
    EXPECT_EQ(MessageMetadata::entry(meta, "_vesk_turn_input"), json::parse(R"({"kind":"userAuthored"})"));
    EXPECT_EQ(MessageMetadata::entry(meta, "other"), json::Value(nullptr));
    EXPECT_FALSE(MessageMetadata::entry(meta, "missing"));
}

TEST(MessageMetadata, WritesCompactTextWithTheHouseEscaping) {
    // The writer of every record: "/" escaped, non-ASCII kept, no spaces.
    EXPECT_EQ(MessageMetadata::text(json::parse(R"({"url":"https://x.example/p","note":"på"})")),
              R"({"note":"på","url":"https:\/\/x.example\/p"})");
}

TEST(MessageMetadata, RefusesAValueItCannotWrite) {
    EXPECT_THROW((void)MessageMetadata::settingEntry(R"({"a":1})", "bad", json::Value(std::nan(""))),
                 json::JsonError);
}

} // namespace
} // namespace vesk::kit
