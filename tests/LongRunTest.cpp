// One million ticks along a random pointer walk: memory stays flat. Not run by
// default (about a minute); scripts/long-runs runs it.
#include "TestSupport.h"

#include "reveal/Brush.h"
#include "reveal/Reveal.h"
#include "tests/ProcStatus.h"

#include <cstdio>
#include <fstream>
#include <random>

namespace {
long PeakKiB()
{
    return ProcStatusKiB("self", "VmHWM");
}
} // namespace

TEST(LongRun, DISABLED_MillionTicksKeepMemoryFlat)
{
    constexpr int W = 510, H = 285;
    TBitmap base, reveal, view, brush;
    Fill32(base, W, H, 10, 20, 30, 0);
    Fill32(reveal, W, H, 200, 100, 50, 0);
    Fill32(view, W, H, 0, 0, 0, 0);
    PrepareBrush(brush);
    PaintBrushRings(brush);
    InitialiseMask(reveal);
    TActiveArea active;
    active.SetAll(W, H);
    std::mt19937 rng(7);
    TPoint p{W / 2, H / 2};
    long warm = 0;
    for (int t = 1; t <= 1000000; ++t) {
        if (rng() % 200 == 0)
            p = {int(rng() % (W + 400)) - 200, int(rng() % (H + 300)) - 150};
        else
            p = {p.X + int(rng() % 13) - 6, p.Y + int(rng() % 9) - 4};
        RevealTick(p, brush, base, reveal, view, active);
        if (t == 100000)
            warm = PeakKiB();
    }
    const long end = PeakKiB();
    std::printf("peak memory after 100,000 ticks: %ld KiB; after 1,000,000: %ld KiB\n", warm, end);
    // A few pages of slack for the runtime's own bookkeeping; the tick allocates nothing.
    EXPECT_LE(end - warm, 128) << "memory grew over the run";
}
