// The clipboard facility, tested beside its first user: the xsel backend runs
// with arguments only and answers "not accepted" without the tool; the fake
// scripts another app's changes.

#include "Platform/Clipboard/Clipboard.h"

#include <gtest/gtest.h>

namespace vesk::platform {
namespace {

TEST(XSelectionClipboard, RunsXselWithArgumentsOnly) {
    auto runner = std::make_shared<FakeProcessRunner>();
    XSelectionClipboard clipboard(runner, "/usr/bin/xsel");
    EXPECT_FALSE(clipboard.setString("x"));  // not installed: nothing runs
    EXPECT_FALSE(clipboard.string());
    EXPECT_TRUE(runner->requests().empty());

    runner->setExecutable("/usr/bin/xsel");
    runner->setHandler([](const ProcessRequest& request) {
        ProcessResult result;
        result.exitCode = 0;
        if (request.arguments.back() == "--output") result.standardOutput = "read back; rm -rf ~";
        return result;
    });
    clipboard.clearContents();
    EXPECT_TRUE(clipboard.setString("$(touch /tmp/x) ; text"));
    EXPECT_EQ(clipboard.string(), "read back; rm -rf ~");
    const auto requests = runner->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"--clipboard", "--clear"}));
    EXPECT_EQ(requests[1].arguments, (std::vector<std::string>{"--clipboard", "--input"}));
    EXPECT_EQ(requests[1].standardInput, "$(touch /tmp/x) ; text");
    EXPECT_EQ(requests[2].arguments, (std::vector<std::string>{"--clipboard", "--output"}));
    for (const auto& request : requests) EXPECT_TRUE(request.timeout);

    runner->setHandler([](const ProcessRequest&) {
        ProcessResult result;
        result.exitCode = 1;  // no display
        return result;
    });
    EXPECT_FALSE(clipboard.setString("x"));
    EXPECT_FALSE(clipboard.string());
}

TEST(FakeClipboard, AnotherAppCanChangeItBetweenWriteAndRead) {
    FakeClipboard clipboard;
    EXPECT_TRUE(clipboard.setString("mine"));
    clipboard.replaceBeforeNextRead("theirs");
    EXPECT_EQ(clipboard.string(), "theirs");
    EXPECT_EQ(clipboard.string(), "theirs");
    clipboard.clearContents();
    EXPECT_FALSE(clipboard.string());
}

} // namespace
} // namespace vesk::platform
