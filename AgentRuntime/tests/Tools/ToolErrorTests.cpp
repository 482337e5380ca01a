#include "AgentRuntime/Tools/ToolError.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

TEST(ToolError, MessagesCarryTheirText) {
    EXPECT_STREQ(ToolError::unknownTool("open_app").what(), "Unknown tool: open_app");
    EXPECT_STREQ(ToolError::gestureRequired("send_mail").what(),
                 "'send_mail' is tier \u22652 and requires an explicit user action.");
    EXPECT_STREQ(ToolError::tierThreeBlocked("wipe").what(),
                 "'wipe' is tier 3 (irreversible) \u2014 not available in v1.");
    EXPECT_STREQ(ToolError::badInput("query must be text").what(), "Bad tool input: query must be text");
    EXPECT_EQ(ToolError::badInput("x").code(), "badInput");
    EXPECT_EQ(ToolError::badInput("x").text(), "x");
    EXPECT_EQ(ToolError::badInput("x"), ToolError::badInput("x"));
    EXPECT_FALSE(ToolError::badInput("x") == ToolError::unknownTool("x"));
}

} // namespace
} // namespace vesk::agent
