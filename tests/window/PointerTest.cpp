// The pointer over and around the window: the brush it moves, the pointer image it
// hides, the sleep once it rests, and where positions outside cannot be known.
#include "WindowFixture.h"

#include <cstdio>
#include <cstdlib>

TEST_F(WindowTest, PointerIsHiddenOverTheClientAreaOnly)
{
    WindowManager wm;
    long frame[4] = {};
    Window w = 0;
    auto program = StartFramed(wm, &w, frame);
    ASSERT_NE(w, 0u);
    // The window is centred once its frame is known; wait for it to settle there.
    int ox = 0, oy = 0;
    ASSERT_TRUE(SettlesCentred(w, frame, &ox, &oy));
    MovePointer(ox + 100, oy + 100);
    EXPECT_TRUE(Eventually(Patience, [] { return !PointerVisible(); })) << "over the client area";
    MovePointer(ox + 100, oy - int(frame[2]) / 2);
    EXPECT_TRUE(Eventually(Patience, [] { return PointerVisible(); })) << "over the title bar";
    MovePointer(10, 10);
    EXPECT_TRUE(Eventually(Patience, [] { return PointerVisible(); })) << "over the desktop";
    MovePointer(ox + PictureW - 1, oy + PictureH - 1);
    EXPECT_TRUE(Eventually(Patience, [] { return !PointerVisible(); })) << "at the client area's last pixel";
    CloseWithF12(*program, w);
}

namespace {

struct RestPlace {
    const char* name;
    int x, y; // client position of the pointer
};
std::ostream& operator<<(std::ostream& os, const RestPlace& p)
{
    return os << p.name;
}
struct AtRest : WindowTest, ::testing::WithParamInterface<RestPlace> { };

} // namespace

// Once the picture has come to rest under a still pointer the program sleeps: a
// generous count of wake-ups in 5 s (ticking every 10 ms it makes about 900), asked
// again until it holds. Then a move wakes it: the brush follows.
TEST_P(AtRest, SleepsAndWakesWhenThePointerMoves)
{
    const RestPlace p = GetParam();
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MovePointer(ox + p.x, oy + p.y);
    const std::string pid = std::to_string(program->Pid());
    long wakeUps = -1;
    EXPECT_TRUE(ComesToRest(pid, 49, &wakeUps)) << wakeUps << " wake-ups in the last 5 s";

    MovePointer(ox + 100, oy + 142);
    EXPECT_TRUE(Eventually(Patience, [&] {
        return Capture(w).At(100, 142) == Blend(A().At(100, 142), B().At(100, 142), 255);
    })) << "the brush did not follow";
    CloseWithF12(*program, w);
}

INSTANTIATE_TEST_SUITE_P(Places, AtRest,
                         ::testing::Values(RestPlace{"FarAway", -700, -390}, RestPlace{"OverTheWindow", 255, 142},
                                           RestPlace{"WithinReachOutside", -25, 142}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window moved under a still pointer is a moved client pointer: the brush follows
// to where the pointer now is over the picture.
TEST_F(WindowTest, MovingTheWindowUnderAStillPointerMovesTheBrush)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MovePointer(ox + 255, oy + 142);
    auto revealed = [&](int x, int y) { return Capture(w).At(x, y) == Blend(A().At(x, y), B().At(x, y), 255); };
    ASSERT_TRUE(Eventually(Patience, [&] { return revealed(255, 142); })) << "no brush under the pointer";
    Xdotool("windowmove " + std::to_string(w) + " " + std::to_string(ox + 100) + " " + std::to_string(oy));
    EXPECT_TRUE(Eventually(Patience, [&] { return revealed(155, 142); })) << "the brush stayed where it was";
    CloseWithF12(*program, w);
}

// Where the pointer cannot be known outside the window (XWayland, SDL's Wayland
// driver; chosen here with REVEAL_POINTER_REACH), it counts as far away from the moment
// it leaves until it enters again: no patch at the edge it left by keeps being stamped.
TEST_F(WindowTest, WherePositionsOutsideAreUnknownLeavingCountsAsFarAway)
{
    setenv("REVEAL_POINTER_REACH", "window", 1);
    Window w = 0;
    auto program = Start(&w);
    unsetenv("REVEAL_POINTER_REACH");
    ASSERT_NE(w, 0u);
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    MovePointer(ox + 10, oy + 142);
    const Rgb full = Blend(A().At(10, 142), B().At(10, 142), 255);
    ASSERT_TRUE(Eventually(Patience, [&] { return Capture(w).At(10, 142) == full; })) << "no brush inside";
    // Just outside the left edge: on a plain X server the core would still reach in.
    MovePointer(ox - 15, oy + 142);
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return FadedBack(Capture(w), &difference); })) << difference;
    MovePointer(ox + 10, oy + 142);
    EXPECT_TRUE(Eventually(Patience, [&] { return Capture(w).At(10, 142) == full; })) << "no brush once back";
    CloseWithF12(*program, w);
}

// XWayland maps a window under a pointer it has not seen and reports an entry there;
// here the pointer waits where the window will open. Where positions outside cannot be
// known nothing is stamped until the pointer moves over the window; then the brush
// follows it exactly; once it leaves, every pixel fades back and the program rests.
TEST_F(WindowTest, WherePositionsOutsideAreUnknownAnEntryAloneStampsNothing)
{
    const int cx = (1920 - PictureW) / 2 + 255, cy = (1080 - PictureH) / 2 + 142;
    MovePointer(cx, cy);
    setenv("REVEAL_POINTER_REACH", "window", 1);
    Program program(REVEAL_EXE);
    unsetenv("REVEAL_POINTER_REACH");
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    ASSERT_TRUE(ox <= cx && cx < ox + PictureW && oy <= cy && cy < oy + PictureH) << "the window opened elsewhere";
    std::string difference;
    ASSERT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    // Nothing will change: once the program has come to rest it has taken the entry in
    // and found nothing to stamp.
    long wakeUps = -1;
    ASSERT_TRUE(ComesToRest(std::to_string(program.Pid()), 49, &wakeUps)) << wakeUps << " wake-ups in 5 s";
    EXPECT_TRUE(ShowsFirstTick(w, &difference)) << "stamped before the pointer moved: " << difference;

    const int x = cx - ox + 7, y = cy - oy + 3;
    MovePointer(ox + x, oy + y);
    const Rgb full = Blend(A().At(x, y), B().At(x, y), 255);
    ASSERT_TRUE(Eventually(Patience, [&] { return Capture(w).At(x, y) == full; })) << "no brush once moved";

    MovePointer(ox - 15, oy + 142);
    EXPECT_TRUE(Eventually(Patience, [&] { return FadedBack(Capture(w), &difference); })) << difference;
    const std::string pid = std::to_string(program.Pid());
    EXPECT_TRUE(ComesToRest(pid, 10, &wakeUps)) << wakeUps << " wake-ups in the last 5 s after leaving";
    std::printf("at rest after leaving: %ld wake-ups in 5 s\n", wakeUps);
    CloseWithF12(program, w);
}
