/*
 * Checks by nesting two scopes that a thread count set for a block is undone when the block ends.
 */
#include "optimization/BlasThreads.h"

#include <gtest/gtest.h>

using SparseLMBackend::BlasThreadScope;

TEST(BlasThreadsTest, ScopeSetsAndRestoresTheThreadCount)
{
    const int before = BlasThreadScope::currentThreads();
    {
        BlasThreadScope outer(1);
        EXPECT_EQ(BlasThreadScope::currentThreads(), 1);
        {
            // A request of 0 must leave the outer count of 1 in force.
            BlasThreadScope untouched(0);
            EXPECT_EQ(BlasThreadScope::currentThreads(), 1);
        }
        EXPECT_EQ(BlasThreadScope::currentThreads(), 1);
    }
    EXPECT_EQ(BlasThreadScope::currentThreads(), before);
}
