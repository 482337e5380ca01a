// The Word delivery folders.

#include "AgentRuntime/Tools/WordDeliveryDirectories.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

TEST(WordDeliveryDirectories, StandardFormsOfTheUsersFolders) {
    platform::FakePaths paths;
    EXPECT_FALSE(WordDeliveryDirectories::currentUser(paths));
    paths.homePath = "/home/kari/./work/../";
    const auto folders = WordDeliveryDirectories::currentUser(paths);
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->desktop, "/home/kari/Desktop");
    EXPECT_EQ(folders->downloads, "/home/kari/Downloads");
    EXPECT_EQ(WordDeliveryDirectories("/a/b/../Desktop/", "/d//Downloads"),
              WordDeliveryDirectories("/a/Desktop", "/d/Downloads"));
}

} // namespace
} // namespace vesk::agent
