#include <gtest/gtest.h>

#include "platform/core/ExtCtrls.h"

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

TEST(Timer, RestingLooksOnceASecondUntilWoken)
{
    TTimer timer(nullptr);
    timer.Interval = 1;
    timer.OnTimer = [](TObject*) {};
    std::uint64_t due = 0;
    TTimer::NextDue(1000, &due);
    timer.Dispatched(1010);
    timer.SetResting(true); // as the handler does after finding nothing to do
    TTimer::NextDue(1010, &due);
    EXPECT_EQ(due, 2010u);
    timer.Dispatched(2010);
    TTimer::NextDue(2010, &due);
    EXPECT_EQ(due, 3010u) << "still resting: the next look a second on";

    TTimer::WakeAll(2500);
    EXPECT_FALSE(timer.Resting());
    TTimer::NextDue(2500, &due);
    EXPECT_EQ(due, 2500u) << "woken: due at once";
    timer.Dispatched(2500);
    TTimer::NextDue(2500, &due);
    EXPECT_EQ(due, 2510u);
    TTimer::WakeAll(2505);
    TTimer::NextDue(2505, &due);
    EXPECT_EQ(due, 2510u) << "an awake timer keeps its rhythm";

    // Events faster than the period (a mouse far away sends hundreds a second) wake
    // a timer that rested again at once no sooner than a period after it last fired.
    timer.SetResting(true);
    timer.Dispatched(2600);
    TTimer::WakeAll(2603);
    TTimer::NextDue(2603, &due);
    EXPECT_EQ(due, 2610u);

    // A slow look that finds work: back to its own period from now.
    timer.SetResting(true);
    TTimer::NextDue(2510, &due);
    timer.SetResting(false);
    TTimer::NextDue(3510, &due);
    EXPECT_EQ(due, 3520u);
}

TEST(Timer, RestingLooksAsSeldomAsSet)
{
    TTimer timer(nullptr);
    timer.Interval = 10;
    timer.OnTimer = [](TObject*) {};
    TTimer::SetRestingPeriod(3000); // as a window whose loop motion anywhere wakes
    std::uint64_t due = 0;
    TTimer::NextDue(1000, &due);
    timer.Dispatched(1010);
    timer.SetResting(true);
    TTimer::NextDue(1010, &due);
    const std::uint64_t resting = due;
    TTimer::WakeAll(1500);
    TTimer::NextDue(1500, &due);
    const std::uint64_t woken = due;
    TTimer::SetRestingPeriod(1000);
    EXPECT_EQ(resting, 4010u);
    EXPECT_EQ(woken, 1500u) << "an event still wakes it at once";
}
