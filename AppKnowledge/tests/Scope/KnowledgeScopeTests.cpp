#include "AppKnowledge/Scope/KnowledgeScope.h"

#include <gtest/gtest.h>

TEST(KnowledgeScope, Placeholder) { EXPECT_TRUE(true); }
