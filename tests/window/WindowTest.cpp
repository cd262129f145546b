// The program in a real X window: started, looked at and repainted as a person would
// see it, each pixel compared with values computed here from the two JPEG files. The
// pointer's brush is in PointerTest.cpp, keys and closing in KeyboardTest.cpp.
#include "WindowFixture.h"
#include "tests/ProcStatus.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// --- pixels ---------------------------------------------------------------------------

TEST_F(WindowTest, ShowsTheFirstTickBlendOfBothPictures)
{
    ASSERT_EQ(A().width, PictureW);
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    CloseWithF12(*program, w);
}

namespace {

struct Resting {
    int x, y; // client position of the pointer
    bool stamps;
};
std::ostream& operator<<(std::ostream& os, const Resting& r)
{
    return os << "(" << r.x << ", " << r.y << ")";
}

// Well inside the brush's flat core (semi-axes 21 x 14 around the pointer).
bool InCore(int dx, int dy)
{
    return dx * dx * 144 + dy * dy * 361 <= 361 * 144;
}
// Outside the 150 x 100 rectangle centred on the pointer.
bool OutsideBrush(int dx, int dy)
{
    return dx < -75 || dx >= 75 || dy < -50 || dy >= 50;
}

struct RestingPointer : WindowTest, ::testing::WithParamInterface<Resting> { };

} // namespace

// With the pointer at rest, the core shows B at full weight and everything the brush
// never touched shows the first tick; after the pointer leaves, every pixel fades back
// to A with at most a trace of B. A pointer moved outside the window may be noticed
// only by the resting program's slow look, so each state is waited for.
TEST_P(RestingPointer, RevealsBInTheCoreAndFadesBack)
{
    const Resting p = GetParam();
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    std::string difference;
    ASSERT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MovePointer(ox + p.x, oy + p.y);
    auto coreShown = [&](const Screenshot& shot) {
        for (int y = 0; y < PictureH; ++y)
            for (int x = 0; x < PictureW; ++x)
                if (InCore(x - p.x, y - p.y) && !(shot.At(x, y) == Blend(A().At(x, y), B().At(x, y), 255)))
                    return false;
        return true;
    };
    Screenshot shot;
    if (p.stamps) {
        ASSERT_TRUE(Eventually(Patience, [&] { return coreShown(shot = Capture(w)); })) << "the core never showed B";
    } else {
        // Nothing will change: once the program has come to rest with the pointer there
        // it has looked and found nothing to stamp.
        long wakeUps = -1;
        ASSERT_TRUE(ComesToRest(std::to_string(program->Pid()), 49, &wakeUps)) << wakeUps << " wake-ups in 5 s";
        shot = Capture(w);
    }
    int core = 0;
    for (int y = 0; y < PictureH; ++y)
        for (int x = 0; x < PictureW; ++x) {
            const int dx = x - p.x, dy = y - p.y;
            core += p.stamps && InCore(dx, dy);
            if (!p.stamps || OutsideBrush(dx, dy)) {
                ASSERT_EQ(shot.At(x, y), Blend(A().At(x, y), B().At(x, y), 1)) << "untouched pixel " << x << "," << y;
            }
        }
    if (p.stamps) {
        EXPECT_GT(core, 0) << "the core should reach into the window";
    }

    MovePointer(0, 0);
    EXPECT_TRUE(Eventually(Patience, [&] { return FadedBack(Capture(w), &difference); })) << difference;
    CloseWithF12(*program, w);
}

INSTANTIATE_TEST_SUITE_P(Positions, RestingPointer,
                         ::testing::Values(Resting{255, 142, true}, Resting{0, 0, true}, Resting{509, 0, true},
                                           Resting{0, 284, true}, Resting{509, 284, true}, Resting{-15, 142, true},
                                           Resting{524, 100, true}, Resting{300, -10, true}, Resting{60, 294, true},
                                           Resting{-75, 142, false}, Resting{255, -50, false}, Resting{585, 142, false},
                                           Resting{255, 335, false}));

// --- window ---------------------------------------------------------------------------

TEST_F(WindowTest, OpensCentredAtThePictureSizeWithItsTitle)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(XvfbEnvironment::X(), w, &a));
    EXPECT_EQ(a.width, PictureW);
    EXPECT_EQ(a.height, PictureH);
    int x = 0, y = 0;
    ClientOrigin(w, &x, &y);
    EXPECT_EQ(x, 705);
    EXPECT_EQ(y, 397);
    EXPECT_EQ(WindowTitle(w, "_NET_WM_NAME"), " [Varnoke] 차카게 살자");
    EXPECT_EQ(WindowTitle(w, "WM_NAME"), " [Varnoke] 차카게 살자");
    EXPECT_EQ(IconSize(w), 64) << "the window carries the program's icon";
    // Its size is fixed: the smallest and largest sizes it accepts are its own.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(XvfbEnvironment::X(), w, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, PictureW);
    EXPECT_EQ(hints.max_width, PictureW);
    EXPECT_EQ(hints.min_height, PictureH);
    EXPECT_EQ(hints.max_height, PictureH);
    CloseWithF12(*program, w);
}

TEST_F(WindowTest, UnderAWindowManagerTheFrameIsCentredAndTheSizeFixed)
{
    WindowManager wm;
    long frame[4] = {};
    Window w = 0;
    auto program = StartFramed(wm, &w, frame);
    ASSERT_NE(w, 0u);
    EXPECT_GT(frame[2], 0) << "openbox gives the window a title bar";
    int x = 0, y = 0;
    EXPECT_TRUE(SettlesCentred(w, frame, &x, &y)) << "client at " << x << "," << y << " with frame " << frame[0] << ","
                                                  << frame[1] << "," << frame[2] << "," << frame[3];

    // openbox handles a client's requests in order: once the move that follows the resize
    // has been made, the resize has been answered too.
    Xdotool("windowsize " + std::to_string(w) + " 700 400");
    Xdotool("windowmove " + std::to_string(w) + " 100 100");
    EXPECT_TRUE(Eventually(Patience,
                           [&] {
                               ClientOrigin(w, &x, &y);
                               return x == 100 + frame[0] && y == 100 + frame[2];
                           }))
        << "client at " << x << "," << y;
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(XvfbEnvironment::X(), w, &a));
    EXPECT_EQ(a.width, PictureW);
    EXPECT_EQ(a.height, PictureH);
    CloseWithF12(*program, w);
}

// --- repaint --------------------------------------------------------------------------

TEST_F(WindowTest, CoveredAndUncoveredItShowsTheViewAgain)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    std::string difference;
    ASSERT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    const Window cover = CreateCover(ox - 10, oy - 10, PictureW + 20, PictureH + 20);
    SleepMs(200);
    DestroyWindow(cover);
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    CloseWithF12(*program, w);
}

// --- long runs -----------------------------------------------------------------------

// Minutes of sweeping (REVEAL_LONG_MINUTES, 10 by default): resident memory flat after
// warm-up, no error box, a clean close. Run by scripts/long-runs.
TEST_F(WindowTest, DISABLED_LongSweepKeepsMemoryFlat)
{
    const char* minutesText = std::getenv("REVEAL_LONG_MINUTES");
    const int minutes = minutesText ? std::atoi(minutesText) : 10;
    Display* d = XvfbEnvironment::X();
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    const auto start = std::chrono::steady_clock::now();
    long warm = -1, low = 1L << 40, high = 0;
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::minutes(minutes); ++i) {
        const int x = (i * 3) % (PictureW + 300) - 150, y = 142 + int(120 * std::sin(i / 50.0));
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, ox + x, oy + y);
        XFlush(d);
        SleepMs(10);
        if (i % 3000 == 2999) { // about every 30 s
            const long rss = ProcStatusKiB(std::to_string(program->Pid()), "VmRSS");
            if (warm < 0)
                warm = rss;
            low = std::min(low, rss);
            high = std::max(high, rss);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            std::printf("%3d s: resident %ld KiB\n",
                        int(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()), rss);
            std::fflush(stdout);
            ASSERT_EQ(FindWindowByName("reveal", 0), 0u) << "an error box is up: " << program->Stderr();
        }
    }
    std::printf("resident memory over the run: %ld to %ld KiB (first sample %ld)\n", low, high, warm);
    EXPECT_LE(high - warm, 256) << "memory grew";
    CloseWithF12(*program, w);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
