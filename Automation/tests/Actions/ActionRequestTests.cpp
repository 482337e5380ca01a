#include "Automation/Actions/ActionOutcome.h"
#include "Automation/Actions/ActionRequest.h"

#include "Base/Json/Coding.h"
#include "Base/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vesk::automation {
namespace {

using json::parse;
using json::Value;
using json::write;

UIElementTarget target(std::optional<std::string> role, std::optional<std::string> title,
                       std::optional<Point> point = std::nullopt) {
    UIElementTarget t;
    t.role = std::move(role);
    t.title = std::move(title);
    t.point = point;
    return t;
}

ActionRequest click() {
    return ActionRequest(ActionKind::click, target("AXButton", "Send"), std::nullopt, "so it goes out", std::nullopt,
                         ActionAuthorization::userRequestedTask, std::string("REQ-1"));
}

TEST(ActionRequest, CodesItsKeysInOrderAndDefaultsTheAuthorization) {
    ActionRequest request = click();
    request.target->appBundleId = "com.example.Mail";
    request.target->point = Point{12.5, 40};
    request.target->elementReference = ObservationElementReference{"obs", "e1", 7};
    request.textEdit = SmallTextEdit{"a", "b"};
    EXPECT_EQ(write(Value(request)),
              R"({"authorization":"userRequestedTask","id":"REQ-1","kind":"click","reason":"so it goes out",)"
              R"("target":{"appBundleId":"com.example.Mail","elementReference":{"elementID":"e1","generation":7,)"
              R"("observationID":"obs"},"point":[12.5,40],"role":"AXButton","title":"Send"},)"
              R"("textEdit":{"find":"a","replacement":"b"}})");
    EXPECT_EQ(json::decode<ActionRequest>(Value(request)), request);

    for (const char* authorization : {"", R"(,"authorization":null)"}) {
        const auto read = json::decode<ActionRequest>(parse(std::string(R"({"id":"x","kind":"wait")") +
                                                            authorization + "}"));
        EXPECT_EQ(read.authorization, ActionAuthorization::requiresApproval);
    }
    for (const char* bad : {R"({"id":"x","kind":"tap"})", R"({"id":"x","kind":"wait","authorization":"never"})",
                            R"({"kind":"wait"})", R"({"id":"x","kind":"wait","target":[]})"}) {
        EXPECT_THROW((void)json::decode<ActionRequest>(parse(bad)), json::JsonError) << bad;
    }
    const auto coded = json::decode<UIElementTarget>(parse(R"({"point":[12.5,40],"localBinding":{"x":1}})"));
    EXPECT_EQ(coded.point, (Point{12.5, 40}));
    EXPECT_FALSE(coded.localBinding);
}

TEST(ActionRequest, LocalFieldsTakePartInEqualityExceptTheCheck) {
    const ActionRequest base = click();
    ActionRequest withCheck = base;
    withCheck.localExecutionValidity.check = [] { return false; };
    EXPECT_EQ(withCheck, base);
    EXPECT_EQ(json::decode<ActionRequest>(Value(withCheck)), withCheck);

    ActionRequest leased = base;
    leased.guiLeaseID = "lease";
    ActionRequest pinned = base;
    pinned.localTargetProcessIdentifier = 42;
    ActionRequest drafted = base;
    drafted.localWritingTarget = kit::WritingSurface{};
    for (const ActionRequest& local : {leased, pinned, drafted}) {
        EXPECT_NE(local, base);
        EXPECT_NE(json::decode<ActionRequest>(Value(local)), local);
    }

    ActionRequest fileA = base;
    fileA.localFoundFile = FoundFileOpeningCapability([] { return ActionOutcome::executed("a"); });
    ActionRequest fileB = base;
    fileB.localFoundFile = *fileA.localFoundFile;
    fileB.localFoundFile->operation =
        std::make_shared<const FoundFileOpeningCapability::Operation>([] { return ActionOutcome::executed("b"); });
    EXPECT_EQ(fileA, fileB);
    fileB.localFoundFile = FoundFileOpeningCapability([] { return ActionOutcome::executed("a"); });
    EXPECT_NE(fileA, fileB);
}

TEST(ActionRequest, AMadeUpIdentifierIsAFreshUpperCaseUUID) {
    const ActionRequest a(ActionKind::wait, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          ActionAuthorization::requiresApproval);
    const ActionRequest b(ActionKind::wait, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          ActionAuthorization::requiresApproval);
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_TRUE(UUID::fromString(a.id));
    EXPECT_EQ(a.id, UUID::fromString(a.id)->uuidString());
    EXPECT_NE(a.id, b.id);
}

TEST(UIElementTarget, ReadableDescriptionAndFriendlyRoles) {
    struct Row {
        UIElementTarget target;
        std::string expected;
    };
    const Row rows[] = {
        {target("AXButton", "Send"), "button \u201CSend\u201D"},
        {target(std::nullopt, "Send"), "\u201CSend\u201D"},
        {target("AXButton", std::nullopt, Point{10.9, -3.7}), "point (10, -3)"},
        {target("AXRow", std::nullopt), "row"},
        {target(std::nullopt, std::nullopt), "the focused element"},
        {target("AXButton", ""), "button \u201C\u201D"},
        {target("AXButton", std::nullopt, Point{std::nan(""), 1}), "button"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.target.readableDescription(), row.expected);
    EXPECT_EQ(UIElementTarget::friendlyRole("AXTextArea"), "text field");
    EXPECT_EQ(UIElementTarget::friendlyRole("AXPopUpButton"), "popupbutton");
    EXPECT_EQ(UIElementTarget::friendlyRole("axbutton"), "axbutton");
}

TEST(ActionOutcome, CodesStatusDetailAndRecoveryOnly) {
    const ActionOutcome executed = json::decode<ActionOutcome>(parse(R"({"status":"executed","detail":"Done."})"));
    EXPECT_EQ(executed, ActionOutcome::executed("Done."));
    EXPECT_FALSE(executed.localNoInputDelivered);
    for (const char* bad : {R"({"status":"done","detail":"x"})", R"({"status":"executed"})",
                            R"({"status":"failed","detail":"x","recoveryAction":"see_plans"})"}) {
        EXPECT_THROW((void)json::decode<ActionOutcome>(parse(bad)), json::JsonError) << bad;
    }
    EXPECT_NE(ActionOutcome::noEffectFailure("No input was delivered."),
              ActionOutcome::failed("No input was delivered."));
    EXPECT_EQ(write(Value(ActionOutcome::noEffectFailure("x"))), write(Value(ActionOutcome::failed("x"))));
    EXPECT_EQ(write(Value(ActionOutcome::denied())), R"({"detail":"The user denied this action.","status":"denied"})");
    EXPECT_EQ(write(Value(ActionOutcome::blocked("No.", ActionOutcome::RecoveryAction::retryVoiceTranscription))),
              R"({"detail":"No.","recoveryAction":"retry_voice_transcription","status":"blocked"})");

    ActionOutcome navigated = ActionOutcome::executed("Opened.");
    navigated.localNavigationIdentity = NavigationApplicationIdentity{};
    EXPECT_NE(json::decode<ActionOutcome>(Value(navigated)), navigated);
}

TEST(CarriedRecords, ElementReferencesAndEditsCode) {
    EXPECT_EQ(json::decode<ObservationElementReference>(parse(R"({"observationID":"o","elementID":"e"})")),
              (ObservationElementReference{"o", "e", std::nullopt}));
    EXPECT_EQ(write(Value(ObservationElementReference{"o", "e", std::nullopt})),
              R"({"elementID":"e","observationID":"o"})");
    EXPECT_THROW((void)json::decode<SmallTextEdit>(parse(R"({"find":"a"})")), json::JsonError);
    EXPECT_EQ(textEditDispositionFromString("alreadySatisfied"), NativeTextEditReceipt::Disposition::alreadySatisfied);
    EXPECT_FALSE(textEditDispositionFromString("AlreadySatisfied"));
}

TEST(InstalledApplicationIdentity, NormalisesPathNamesAndSchemes) {
    const InstalledApplicationIdentity identity("com.example.App", "/Applications/./Tools/../Safari.app",
                                                {" Safari ", "Safari", "", "   ", "Browser", "Safari"},
                                                {"HTTPS", "http", "HTTPS"});
    EXPECT_EQ(identity.applicationPath, "/Applications/Safari.app");
    EXPECT_EQ(identity.names, (std::vector<std::string>{" Safari ", "Browser", "Safari"}));
    EXPECT_EQ(identity.handledURLSchemes, (std::vector<std::string>{"https", "http", "https"}));
    EXPECT_EQ(identity.displayName(), "Safari");

    const vesk::testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "Real.app");
    std::filesystem::create_directory_symlink(folder.path() / "Real.app", folder.path() / "Link.app");
    const InstalledApplicationIdentity linked("x", (folder.path() / "Link.app").string(), {}, {});
    EXPECT_EQ(linked.applicationPath, std::filesystem::canonical(folder.path() / "Real.app").string());
}

} // namespace
} // namespace vesk::automation
