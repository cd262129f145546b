#include <gtest/gtest.h>

#include "platform/ExtCtrls.h"

TEST(Timer, PeriodIsAtLeastTenMillisecondsAndLateExpiriesMerge)
{
    TTimer timer(nullptr);
    timer.Interval = 1;
    timer.OnTimer = [](TObject*) {};
    EXPECT_EQ(timer.Period(), 10u);

    std::uint64_t due = 0;
    ASSERT_EQ(TTimer::NextDue(1000, &due), &timer);
    EXPECT_EQ(due, 1010u);
    timer.Dispatched(1010);
    ASSERT_EQ(TTimer::NextDue(1010, &due), &timer);
    EXPECT_EQ(due, 1020u) << "on time: the next period follows the last expiry";

    // The loop was busy for 75 ms: one tick is due now, not seven queued ones.
    timer.Dispatched(1095);
    TTimer::NextDue(1095, &due);
    EXPECT_EQ(due, 1105u);
}

TEST(Timer, TimersWithoutHandlerOrDisabledNeverFall)
{
    TTimer idle(nullptr);
    idle.Interval = 1;
    std::uint64_t due = 0;
    EXPECT_EQ(TTimer::NextDue(0, &due), nullptr);
    idle.OnTimer = [](TObject*) {};
    idle.Enabled = false;
    EXPECT_EQ(TTimer::NextDue(0, &due), nullptr);
    idle.Enabled = true;
    EXPECT_EQ(TTimer::NextDue(0, &due), &idle);
}
