#include "Automation/Actions/ActionRequest.h"

#include <gtest/gtest.h>

namespace vesk::automation {
namespace {

std::string letters(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

ActionRequest request(ActionKind kind, std::optional<std::string> text = std::nullopt,
                      std::optional<UIElementTarget> target = std::nullopt,
                      std::optional<std::string> reason = std::nullopt,
                      std::optional<std::string> approvalDetail = std::nullopt) {
    return ActionRequest(kind, std::move(target), std::move(text), std::move(reason), std::move(approvalDetail),
                         ActionAuthorization::requiresApproval, std::string("id"));
}

UIElementTarget titled(std::string title, std::optional<std::string> role = std::nullopt) {
    UIElementTarget t;
    t.title = std::move(title);
    t.role = std::move(role);
    return t;
}

UIElementTarget roleOnly(std::string role) {
    UIElementTarget t;
    t.role = std::move(role);
    return t;
}

TEST(ActionTexts, ClipFlattensAndMarksWithAnEllipsis) {
    EXPECT_EQ(ActionRequest::clip("abc", 0), "\u2026");
    EXPECT_EQ(ActionRequest::clip("", 0), "");
    EXPECT_EQ(ActionRequest::clip("a\nb\rc", 10), "a b\rc");
    // One accented character (a letter and a combining mark) counts once.
    EXPECT_EQ(ActionRequest::clip("e\xCC\x81" "fg", 1), "e\xCC\x81\u2026");
}

TEST(ActionTexts, Summaries) {
    struct Row {
        ActionRequest request;
        std::string summary;
    };
    const Row rows[] = {
        {request(ActionKind::moveMouse), "Move mouse to point"},
        {request(ActionKind::click, std::nullopt, titled("Send", "AXButton")), "Click button \u201CSend\u201D"},
        {request(ActionKind::doubleClick), "Double-click element"},
        {request(ActionKind::clickMenu, std::nullopt, titled("File > Save")), "Choose menu File > Save"},
        {request(ActionKind::clickMenu), "Choose menu ?"},
        {request(ActionKind::scroll), "Scroll current window"},
        {request(ActionKind::drag), "Drag from point"},
        {request(ActionKind::typeText, letters(121)), "Type: " + letters(120) + "\u2026"},
        {request(ActionKind::typeText, "two\nlines"), "Type: two lines"},
        {request(ActionKind::keyShortcut), "Press ?"},
        {request(ActionKind::wait), "Wait briefly"},
        {request(ActionKind::openApp, "Notes"), "Open Notes"},
        {request(ActionKind::revealURL, "https://example.com/a/b"), "Open URL https://example.com/a/b"},
        {request(ActionKind::openLocalFile), "Show the found local file"},
        {request(ActionKind::playSpotify), "Play on Spotify: "},
        {request(ActionKind::applyFileChanges), "Apply prepared file changes"},
        {request(ActionKind::runShell, "ls -la"), "Run command: ls -la"},
        {request(ActionKind::runAppleScript, "tell app"), "Run AppleScript"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.request.summary(), row.summary) << toString(row.request.kind);

    ActionRequest draft = request(ActionKind::click);
    draft.localWritingTarget = kit::WritingSurface{};
    EXPECT_EQ(draft.summary(), "Open requested reply");
    draft.kind = ActionKind::typeText;
    EXPECT_EQ(draft.summary(), "Insert requested draft");
}

TEST(ActionTexts, ApprovalTitlesDetailsAndPurpose) {
    struct Row {
        ActionRequest request;
        std::string title;
        std::optional<std::string> detail;
    };
    const std::string typed72 = letters(72);
    const std::string typed73 = letters(73);
    const Row rows[] = {
        {request(ActionKind::click, std::nullopt, titled("Send"), "so the message goes out", "  Sends mail.\n"),
         "Click \u201CSend\u201D \u2014 so the message goes out.", "Sends mail."},
        {request(ActionKind::click, std::nullopt, titled("Send"), "click at 120, 340"), "Click \u201CSend\u201D.",
         std::nullopt},
        {request(ActionKind::click, std::nullopt, titled("Send"), "press AXButton"), "Click \u201CSend\u201D.",
         std::nullopt},
        {request(ActionKind::click, std::nullopt, titled("Send"), "send"), "Click \u201CSend\u201D.", std::nullopt},
        {request(ActionKind::click, std::nullopt, titled("Send"), "open com.example.mail.app first"),
         "Click \u201CSend\u201D.", std::nullopt},
        {request(ActionKind::click, std::nullopt, titled("Send"), "?!."), "Click \u201CSend\u201D.", std::nullopt},
        {request(ActionKind::click, std::nullopt, roleOnly("AXButton")), "Click the highlighted button.",
         std::nullopt},
        {request(ActionKind::moveMouse, std::nullopt,
                 [] {
                     UIElementTarget t;
                     t.point = Point{1, 2};
                     return t;
                 }()),
         "Move the AI pointer to the highlighted control.", std::nullopt},
        {request(ActionKind::doubleClick), "Double-click the current app.", std::nullopt},
        {request(ActionKind::clickMenu, "File >  > Export\u2026"),
         "Choose \u201CFile \u203A Export\u2026\u201D from the menu.", std::nullopt},
        {request(ActionKind::clickMenu), "Choose \u201Cthe requested item\u201D from the menu.", std::nullopt},
        {request(ActionKind::scroll, "Scroll UP"), "Scroll up in the current app.", std::nullopt},
        {request(ActionKind::scroll, "down then up"), "Scroll up in the current app.", std::nullopt},
        {request(ActionKind::scroll), "Scroll the content in the current app.", std::nullopt},
        {request(ActionKind::openApp, "com.spotify.client"), "Open spotify.", std::nullopt},
        {request(ActionKind::openApp, "com.apple.Safari"), "Open Safari.", std::nullopt},
        {request(ActionKind::openApp, "Visual Studio Code"), "Open Visual Studio Code.", std::nullopt},
        {request(ActionKind::openApp, "io.mac.app"), "Open io.mac.app.", std::nullopt},
        {request(ActionKind::openApp), "Open the requested app.", std::nullopt},
        {request(ActionKind::revealURL, "https://Docs.Example.COM/a"), "Open docs.example.com in the browser.",
         "https://Docs.Example.COM/a"},
        {request(ActionKind::revealURL, "example.com"), "Open the requested page in the browser.", "example.com"},
        {request(ActionKind::typeText, typed72), "Type \u201C" + typed72 + "\u201D in the current app.",
         std::nullopt},
        {request(ActionKind::typeText, typed73),
         "Type \u201C" + typed72 + "\u2026\u201D in the current app.", typed73},
        {request(ActionKind::keyShortcut), "Press the requested shortcut in the current app.", std::nullopt},
        {request(ActionKind::playSpotify), "Play \u201Cthe requested song\u201D on Spotify.", std::nullopt},
        {request(ActionKind::runShell, "\n  ls -la\n"), "Run a local command on this Mac.", "ls -la"},
        {request(ActionKind::runShell, ""), "Run a local command on this Mac.", std::nullopt},
        {request(ActionKind::wait), "Wait briefly for the app to update.", std::nullopt},
    };
    for (const Row& row : rows) {
        const ActionApprovalPresentation card = row.request.approvalPresentation();
        EXPECT_EQ(card.title, row.title);
        EXPECT_EQ(card.safetyDetail, row.detail) << row.title;
    }

    ActionRequest edit = request(ActionKind::typeText, std::nullopt, titled("Body"));
    edit.textEdit = SmallTextEdit{"teh", "the"};
    EXPECT_EQ(edit.approvalPresentation(),
              (ActionApprovalPresentation{"Replace the selected phrase in \u201CBody\u201D.",
                                          "Existing text:\nteh\n\nReplacement:\nthe"}));
}

TEST(ActionTexts, TheDraftReplacementCardIsTakenAsItStands) {
    ActionRequest draft = request(ActionKind::typeText, "New words\n\n", std::nullopt, "because I said so");
    kit::WritingSurface surface;
    surface.recipients = {"a@example.com", "b@example.com"};
    surface.body = "Old words";
    draft.localWritingTarget = surface;
    draft.localDraftReplacement = true;
    EXPECT_EQ(draft.approvalPresentation(),
              (ActionApprovalPresentation{
                  "Replace the existing draft",
                  "Recipient: a@example.com, b@example.com\n\nExisting draft:\nOld words\n\nNew draft:\nNew words\n\n"
                  "\n\nThe signature and quoted history will be preserved. Nothing is sent."}));
}

TEST(ActionTexts, TextForAPasswordFieldIsNeverShown) {
    ActionRequest secret =
        request(ActionKind::typeText, "hunter2-" + letters(80), titled("Password", "AXSecureTextField"));
    EXPECT_EQ(secret.summary(), "Type: [hidden secure text]");
    const ActionApprovalPresentation card = secret.approvalPresentation();
    EXPECT_EQ(card.title, "Type [hidden secure text] in \u201CPassword\u201D.");
    EXPECT_FALSE(card.safetyDetail);
    secret.textEdit = SmallTextEdit{"hunter2", "hunter3"};
    EXPECT_EQ(secret.approvalPresentation().safetyDetail,
              "Existing text:\n[hidden secure text]\n\nReplacement:\n[hidden secure text]");
    EXPECT_EQ(secret.approvalPresentation().title.find("hunter"), std::string::npos);
}

TEST(ActionTexts, FailureMessages) {
    EXPECT_EQ(request(ActionKind::moveMouse).consumerFailureMessage(),
              "I couldn't move Pell's pointer to that control.");
    EXPECT_EQ(request(ActionKind::clickMenu).consumerFailureMessage(), "I couldn't use that control.");
    EXPECT_EQ(request(ActionKind::openLocalFile).consumerFailureMessage(),
              "I couldn't show that file. Search again or reveal it in Finder.");
    EXPECT_EQ(request(ActionKind::runAppleScript).consumerFailureMessage(),
              "The Mac automation didn't finish successfully.");
}

} // namespace
} // namespace vesk::automation
