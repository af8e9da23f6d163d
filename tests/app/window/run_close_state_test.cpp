// A close asked during a run waits for the run's end; at any other time it takes effect at once.

#include "app/window/run_close_state.h"

#include <gtest/gtest.h>

namespace quellary {
namespace {

TEST(RunCloseState, CloseOutsideARunTakesEffectAtOnce)
{
    RunCloseState state;
    EXPECT_TRUE(state.askClose());
    EXPECT_FALSE(state.closeAskedDuringRun());
    ASSERT_TRUE(state.startRun());
    EXPECT_FALSE(state.endRun()); // nothing was asked during the run
}

TEST(RunCloseState, CloseDuringARunFollowsItsEndOnce)
{
    RunCloseState state;
    ASSERT_TRUE(state.startRun());
    EXPECT_TRUE(state.runInProgress());
    EXPECT_FALSE(state.askClose());
    EXPECT_FALSE(state.askClose()); // asked twice, still one close
    EXPECT_TRUE(state.closeAskedDuringRun());
    EXPECT_TRUE(state.endRun());
    EXPECT_FALSE(state.runInProgress());
    // The request is used up: the next run ends without a close.
    ASSERT_TRUE(state.startRun());
    EXPECT_FALSE(state.endRun());
}

TEST(RunCloseState, NoSecondRunInsideARun)
{
    RunCloseState state;
    ASSERT_TRUE(state.startRun());
    EXPECT_FALSE(state.startRun());
    EXPECT_TRUE(state.runInProgress());
    state.endRun();
    EXPECT_TRUE(state.startRun());
}

} // namespace
} // namespace quellary
