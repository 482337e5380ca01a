// The visual and clipboard tools.

#include "AgentRuntime/Tools/OutputTools.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/tests/Tools/ToolTestSupport.h"
#include "Base/Time/ManualClock.h"
#include "Platform/Clipboard/Clipboard.h"
#include "Base/Identifiers/UUID.h"
#include "VeskKit/Policies/Presentation/DeclarativeVisualValidator.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

constexpr const char* kChart =
    R"({"kind":"chart","spec":{"title":"Sales","style":"bar","points":[{"label":"Q1","value":3},{"label":"Q2","value":5}]}})";

TEST(RenderVisualTool, EchoesTheValidatedInputAndAttachesAnArtifact) {
    auto clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
    const RenderVisualTool tool(clock);
    const std::string spaced = R"({ "kind" : "chart",  "spec":{"style":"pie","points":[{"label":"A","value":1}]}})";
    for (const std::string& input : {std::string(kChart), spaced}) {
        EXPECT_EQ(tool.execute(input, std::nullopt), "VISUAL_SPEC:" + input);
        const auto receipt = tool.executeWithReceipt(input, std::nullopt);
        EXPECT_EQ(receipt.output, "VISUAL_SPEC:" + input);
        ASSERT_TRUE(receipt.presentationArtifact);
        EXPECT_EQ(receipt.presentationArtifact->kind, kit::PresentationArtifactKind::chart);
        EXPECT_EQ(receipt.presentationArtifact->payloadJSON, input);
        EXPECT_EQ(receipt.presentationArtifact->createdAt, clock->now());
        EXPECT_FALSE(receipt.presentationArtifact->expiresAt);
        EXPECT_EQ(UUID::fromString(receipt.presentationArtifact->id)->uuidString(), receipt.presentationArtifact->id);
        EXPECT_FALSE(receipt.visualSpecJSON);
        EXPECT_FALSE(receipt.committedEffect);
    }
}

TEST(RenderVisualTool, RejectedVisualsFailWithTheValidatorsText) {
    const RenderVisualTool tool;
    const auto negative = R"({"kind":"chart","spec":{"style":"pie","points":[{"label":"A","value":-1}]}})";
    std::string expected;
    try {
        kit::DeclarativeVisualValidator::validate(negative);
    } catch (const std::exception& issue) {
        expected = std::string("Bad tool input: ") + issue.what();
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testing::toolFailure(tool, negative), expected);
    EXPECT_NE(expected.find("spec.points"), std::string::npos);
    EXPECT_THROW(tool.executeWithReceipt(negative, std::nullopt), ToolError);
    EXPECT_THROW(tool.executeWithReceipt("[]", std::nullopt), ToolError);
}

class CopyToClipboardToolTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
    CopyToClipboardTool tool{clipboard};
};

TEST_F(CopyToClipboardToolTest, WritesAndVerifiesTheText) {
    const auto receipt = tool.executeWithReceipt(R"({"text":"Hei Kari,\nsees i morgen."})", std::nullopt);
    EXPECT_EQ(receipt, ToolExecutionReceipt("Clipboard write verified. The complete text is ready for Command-V. Do "
                                            "not quote or repeat it."));
    EXPECT_EQ(clipboard->contents(), "Hei Kari,\nsees i morgen.");
    EXPECT_EQ(clipboard->calls(), (std::vector<std::string>{"clear", "set", "read"}));
    EXPECT_NO_THROW(tool.execute(R"({"text":""})", std::nullopt));  // the empty text reads back equal
}

TEST_F(CopyToClipboardToolTest, UnverifiedWritesFail) {
    EXPECT_EQ(testing::toolFailure(tool, R"({"text":5})"), "Bad tool input: missing 'text'");
    EXPECT_TRUE(clipboard->calls().empty());

    clipboard->replaceBeforeNextRead("another app's text");
    EXPECT_EQ(testing::toolFailure(tool, R"({"text":"mine"})"), "Bad tool input: clipboard write could not be verified");
    clipboard->replaceBeforeNextRead(std::nullopt);
    EXPECT_EQ(testing::toolFailure(tool, R"({"text":"mine"})"), "Bad tool input: clipboard write could not be verified");
    clipboard->setRefusesWrites(true);
    EXPECT_EQ(testing::toolFailure(tool, R"({"text":"mine"})"), "Bad tool input: clipboard write could not be verified");
    EXPECT_FALSE(clipboard->contents());  // cleared, and the refused write left nothing
}

} // namespace
} // namespace vesk::agent
