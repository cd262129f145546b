// Skipping the ticks that can change nothing: the program that sleeps through them
// shows byte for byte what ticking every 10 ms shows, and it does get to sleep.
#include "TestSupport.h"

#include "reveal/Brush.h"
#include "reveal/Reveal.h"

#include <cstring>

namespace {

constexpr int W = 510, H = 285;

struct Effect {
    TBitmap base, reveal, view;
    TActiveArea active;
};

void RandomPicture(TBitmap& b, std::mt19937& rng)
{
    Fill32(b, W, H, 0, 0, 0, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W * 4; ++x)
            b.ScanLine(y)[x] = static_cast<Byte>(rng());
}

bool SameBytes(const TBitmap& a, const TBitmap& b)
{
    for (int y = 0; y < H; ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(W) * 4) != 0)
            return false;
    return true;
}

struct SleepFixture : ::testing::Test {
    std::mt19937 rng{2024};
    TBitmap brush;
    Effect every, sleeper;

    void SetUp() override
    {
        PrepareBrush(brush);
        PaintBrushRings(brush);
        RandomPicture(every.base, rng);
        RandomPicture(every.reveal, rng);
        RandomPicture(every.view, rng);
        InitialiseMask(every.reveal);
        every.active.SetAll(W, H);
        sleeper.base.Assign(&every.base);
        sleeper.reveal.Assign(&every.reveal);
        sleeper.view.Assign(&every.view);
        sleeper.active.SetAll(W, H);
    }

    // One tick of each; returns whether the sleeper skipped its tick.
    bool Step(TPoint p)
    {
        RevealTick(p, brush, every.base, every.reveal, every.view, every.active);
        if (TickChangesNothing(p, sleeper.active, W, H))
            return true;
        RevealTick(p, brush, sleeper.base, sleeper.reveal, sleeper.view, sleeper.active);
        return false;
    }
};

} // namespace

// A random path with pauses of every length: after each tick both views and both sets
// of masks are the same bytes, and every pause of more than 250 ticks ends asleep.
TEST_F(SleepFixture, SkippingShowsExactlyWhatTickingEveryPeriodShows)
{
    PointerWalk walk(W, H, rng);
    int skipped = 0, longPauses = 0;
    for (int t = 0; t < 20000;) {
        const TPoint p = walk.Next();
        const int pause = rng() % 8 == 0 ? 251 + int(rng() % 150) : 1 + int(rng() % 4);
        for (int i = 0; i < pause; ++i, ++t) {
            const bool skip = Step(p);
            skipped += skip;
            ASSERT_TRUE(SameBytes(every.view, sleeper.view))
                << "view differs on tick " << t << " at " << p.X << "," << p.Y << (skip ? " (skipped)" : "");
            ASSERT_TRUE(SameBytes(every.reveal, sleeper.reveal)) << "masks differ on tick " << t;
            if (i >= 250) {
                ASSERT_TRUE(skip) << "still awake " << i << " ticks into a pause at " << p.X << "," << p.Y;
            }
        }
        longPauses += pause > 250;
    }
    EXPECT_GT(longPauses, 30);
    EXPECT_GT(skipped, 20000 / 2);
}

// With every mask 0 the brush decides alone: asleep exactly while it lies off the
// picture, wherever the last tick was.
TEST_F(SleepFixture, AtZeroItSleepsExactlyWhileTheBrushIsOffThePicture)
{
    for (int i = 0; i < 30; ++i)
        Step({-1000, -1000});
    ASSERT_TRUE(sleeper.active.AllZero());
    const struct {
        TPoint p;
        bool asleep;
    } cases[] = {
        {{-75, 142}, true},        {{-74, 142}, false},       {{W + 75, 142}, true},     {{W + 74, 142}, false},
        {{255, -50}, true},        {{255, -49}, false},       {{255, H + 50}, true},     {{255, H + 49}, false},
        {{-75, -50}, true},        {{-74, -49}, false},       {{W + 74, H + 49}, false}, {{255, 142}, false},
        {{-100000, 100000}, true}, {{100000, -100000}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TickChangesNothing(c.p, sleeper.active, W, H), c.asleep) << c.p.X << "," << c.p.Y;
}
