#include "VeskKit/Records/TaskState.h"

#include "Base/Json/Reader.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

TEST(TaskState, TitleKeys) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Send the report to Anna!", "send report anna"},
        {"Ring til Kari på fredag", "ring kari fredag"},
        {"Café meeting — notes", "cafe meeting notes"},
        {"E-mail Bob", "e mail bob"},
        {"and/or", "and or"},
        {"", ""},
        {"!!!", ""},
        {"  Plan   Q3\tbudget\n", "plan q3 budget"},
        {"ÆRØ møte", "ærø møte"},
    };
    for (const auto& [title, key] : cases) {
        EXPECT_EQ(TaskTitleKey::normalize(title, "nb_NO"), key) << title;
    }
    EXPECT_EQ(TaskTitleKey::normalize("Send the report to Anna!"), "send report anna");
}

TEST(TaskState, DecodeFallsBackToOpenDefault) {
    const TaskState open = TaskState::openDefault();
    for (std::optional<std::string> meta :
         {std::optional<std::string>(), std::optional<std::string>("{}"), std::optional<std::string>("not json"),
          std::optional<std::string>(R"({"status":"done","automaticallyCompleted":false})"),
          std::optional<std::string>(R"({"status":"completed"})"),
          std::optional<std::string>(R"({"status":"completed","automaticallyCompleted":"yes"})"),
          std::optional<std::string>(R"({"status":"completed","automaticallyCompleted":false,"completedAt":"x"})")}) {
        EXPECT_EQ(TaskState::decode(meta), open) << meta.value_or("<absent>");
        EXPECT_FALSE(TaskState::isManagedMetadata(meta)) << meta.value_or("<absent>");
    }

    const std::string minimal = R"({"status":"completed","automaticallyCompleted":false,"completionReason":null})";
    EXPECT_EQ(TaskState::decode(minimal), (TaskState{TaskStatus::completed, {}, {}, {}, false}));
    EXPECT_TRUE(TaskState::isManagedMetadata(
        R"({"status":"open","automaticallyCompleted":false,"_vesk_cloud_provenance":{"bundle_ids":[],"urls":[],"complete":true}})"));
}

TEST(TaskState, EncodedMetadataRoundTripsAndLeavesOutAbsentFields) {
    const TaskState done{TaskStatus::completed, 1700000000000, "card-7", "Matched clear completion evidence: sent",
                         true};
    const std::optional<std::string> text = done.encodedMetadata();
    ASSERT_TRUE(text);
    EXPECT_EQ(TaskState::decode(text), done);
    EXPECT_EQ(*text,
              R"({"automaticallyCompleted":true,"completedAt":1700000000000,"completionEvidenceCardId":"card-7",)"
              R"("completionReason":"Matched clear completion evidence: sent","status":"completed"})");
    EXPECT_EQ(*TaskState::openDefault().encodedMetadata(), R"({"automaticallyCompleted":false,"status":"open"})");
}

TEST(TaskState, ApplyKeepsOnlyTheStateAndTheProvenance) {
    Card card;
    card.type = CardType::task;
    card.meta =
        R"({"producer":"distiller-v2","_vesk_cloud_provenance":{"bundle_ids":["com.mail"],"urls":["a.test"],"complete":true}})";
    const TaskState done{TaskStatus::completed, 5, std::nullopt, std::nullopt, false};
    applyTaskState(card, done);

    ASSERT_TRUE(card.meta);
    const json::Value meta = json::parse(*card.meta);
    EXPECT_FALSE(meta.contains("producer"));
    EXPECT_EQ(meta.size(), 4u); // status, completedAt, automaticallyCompleted, provenance
    EXPECT_EQ(taskState(card), done);
    EXPECT_EQ(CloudContentProvenance::recorded(card.meta), CloudContentProvenance({"com.mail"}, {"a.test"}, true));

    Card plain;
    plain.meta = R"({"producer":"x"})";
    applyTaskState(plain, TaskState::openDefault());
    EXPECT_EQ(plain.meta, TaskState::openDefault().encodedMetadata());

    plain.meta = "not json";
    EXPECT_EQ(taskState(plain), TaskState::openDefault());
}

} // namespace
} // namespace vesk::kit
