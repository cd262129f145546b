// The program on a Wayland desktop: sway nested in Xvfb, the program on SDL's Wayland
// driver at output scales 1 and 2 and under Xwayland (SDL_VIDEODRIVER=x11, as where the
// Wayland driver is missing) as an unprivileged user, driven through the compositor's
// pointer and keyboard (which are the Xvfb's) and read back from the compositor's output.
#include "CompositorFixture.h"
#include "tests/ProcStatus.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sstream>

namespace {

// Whether the brush's core around (Px, Py) shows B at full weight.
bool CoreShown(const Screenshot& Shot, int Px, int Py)
{
    for (int y = 0; y < PictureH; ++y)
        for (int x = 0; x < PictureW; ++x) {
            const int dx = x - Px, dy = y - Py;
            if (dx * dx * 144 + dy * dy * 361 <= 361 * 144 &&
                !(Shot.At(x, y) == Blend(WindowTest::A().At(x, y), WindowTest::B().At(x, y), 255)))
                return false;
        }
    return true;
}

} // namespace

// Xwayland knows no pointer position until the pointer enters one of its windows; a
// position it makes up must not stamp the brush: every pixel stays the first tick.
TEST_F(CompositorTest, BeforeThePointerComesNoBrushIsStamped)
{
    Area at;
    auto program = Launch(&at);
    ASSERT_GT(at.width, 0);
    EXPECT_EQ(at.width, PictureW);
    EXPECT_EQ(at.height, PictureH);
    WaitDrawn(at);
    // WaitDrawn asks grim, which reads the compositor's own frame; the output's X window
    // that the looks read may show that frame a moment later (seen on 15 cores).
    const Rgb corner = Blend(A().At(0, 0), B().At(0, 0), 1);
    ASSERT_TRUE(Eventually(Patience, [&] {
        const Screenshot shot = sway->Capture({at.x, at.y, 1, 1});
        return shot.width > 0 && shot.At(0, 0) == corner;
    })) << "the output's X window never showed the window";
    // Then nothing to wait for: the program must stay as it is, so give it a few looks.
    for (int look = 0; look < 5; ++look) {
        std::string difference;
        ASSERT_TRUE(ShowsFirstTick(sway->Capture(at), &difference)) << "look " << look << ": " << difference;
        SleepMs(300);
    }
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
}

// Over the window the brush shows B in its core and leaves the rest at the first
// tick; once the pointer leaves to the desktop every pixel fades back to A.
TEST_F(CompositorTest, TheBrushFollowsThePointerOverTheWindowAndFadesWhenItLeaves)
{
    Area at;
    auto program = Launch(&at);
    ASSERT_GT(at.width, 0);
    WaitDrawn(at);
    const int px = 255, py = 142;
    MovePointer(at.x + px, at.y + py);
    Screenshot shot;
    ASSERT_TRUE(Eventually(Patience, [&] { return CoreShown(shot = sway->Capture(at), px, py); }))
        << "the core never showed B";
    // Everything the brush did not touch is the first tick. The compositor hands the
    // pointer on in fractions of a pixel, which may round to a neighbour: one pixel of
    // slack around the brush's 150 x 100 rectangle.
    Area touched{PictureW, PictureH, -1, -1};
    for (int y = 0; y < PictureH; ++y)
        for (int x = 0; x < PictureW; ++x)
            if (!(shot.At(x, y) == Blend(A().At(x, y), B().At(x, y), 1))) {
                touched.x = std::min(touched.x, x);
                touched.y = std::min(touched.y, y);
                touched.width = std::max(touched.width, x);
                touched.height = std::max(touched.height, y);
            }
    EXPECT_TRUE(touched.x >= px - 76 && touched.width < px + 76 && touched.y >= py - 51 && touched.height < py + 51)
        << "pixels from " << touched.x << "," << touched.y << " to " << touched.width << "," << touched.height
        << " differ from the first tick; the brush is at " << px << "," << py;

    MovePointer(DesktopX, DesktopY);
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return FadedBack(sway->Capture(at), &difference); })) << difference;
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
}

TEST_F(CompositorTest, F12AndTheCompositorsCloseEndTheProgram)
{
    for (const bool f12 : {true, false}) {
        Area at;
        auto program = Launch(&at);
        ASSERT_GT(at.width, 0);
        WaitDrawn(at);
        if (f12)
            PressF12(program->Pid());
        else
            ASSERT_TRUE(sway->Message("'[pid=" + std::to_string(program->Pid()) + "] kill'"));
        ExpectExit(*program, f12 ? "F12" : "swaymsg kill", 0);
    }
}

// Once the picture has faded back after the pointer left, the program sleeps: a
// generous count of wake-ups in 5 s (ticking every 10 ms it makes about 900), asked
// again until it holds; the figures over 10 s more are printed.
TEST_F(CompositorTest, AfterThePointerLeavesItSleeps)
{
    Area at;
    auto program = Launch(&at);
    ASSERT_GT(at.width, 0);
    WaitDrawn(at);
    MovePointer(at.x + 255, at.y + 142);
    ASSERT_TRUE(Eventually(Patience, [&] { return CoreShown(sway->Capture(at), 255, 142); }));
    MovePointer(DesktopX, DesktopY);
    std::string difference;
    ASSERT_TRUE(Eventually(Patience, [&] { return FadedBack(sway->Capture(at), &difference); })) << difference;

    const std::string pid = std::to_string(program->Pid());
    long wakeUps = -1;
    EXPECT_TRUE(ComesToRest(pid, 49, &wakeUps)) << wakeUps << " wake-ups in the last 5 s";
    const double cpu = ProcCpuSeconds(pid);
    const long before = ProcWakeUps(pid);
    SleepMs(10000);
    std::printf("[ compositor ] at rest after leaving, 10 s: %.1f wake-ups a second, %.3f %% of one core\n",
                double(ProcWakeUps(pid) - before) / 10.0, (ProcCpuSeconds(pid) - cpu) * 10.0);
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
}

// A desktop ending its session signals every program: the window ends as if closed.
TEST_F(CompositorTest, SignalsEndTheWindowAsAClose)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Area at;
        auto program = Launch(&at);
        ASSERT_GT(at.width, 0);
        WaitDrawn(at);
        kill(program->Pid(), signal);
        ExpectExit(*program, strsignal(signal), 0);
    }
}

// An error box ends with the status it would have led to when signalled (2 for a file
// fault, 1 for a set-up failure), and the box goes with it. With no zenity installed,
// SDL shows its own X11 box under Xwayland even when asked for its Wayland driver.
TEST_F(CompositorTest, ASignalClosesAnErrorBoxWithItsStatus)
{
    struct Box {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        const char* said;
        int signal, status;
    };
    const char* const fault = "README.md: not a JPEG, PNG, WebP, HEIC, AVIF, TIFF or JPEG XL file";
    const Box boxes[] = {
        {"file fault", {README_FILE, PICTURE_B}, {}, fault, SIGTERM, 2},
        {"file fault, Wayland driver", {README_FILE, PICTURE_B}, {{"SDL_VIDEODRIVER", "wayland"}}, fault, SIGTERM, 2},
        {"set-up failure", {}, {{"REVEAL_POINTER_REACH", "everywhere"}}, "REVEAL_POINTER_REACH", SIGHUP, 1},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.what);
        auto program = sway->Start(REVEAL_EXE, box.args, box.env);
        std::vector<View> views;
        ASSERT_TRUE(Eventually(Patience, [&] { return !(views = sway->Views()).empty(); }))
            << "no box; stderr: " << program->Stderr();
        EXPECT_EQ(views[0].name, "reveal");
        EXPECT_TRUE(Eventually(Patience, [&] { return program->Stderr().find(box.said) != std::string::npos; }))
            << program->Stderr();
        kill(program->Pid(), box.signal);
        ExpectExit(*program, strsignal(box.signal), box.status);
        EXPECT_TRUE(Eventually(Patience, [&] { return sway->Views().empty(); })) << "the box stayed";
    }
}

namespace {

// The program on SDL's Wayland driver (the default on a Wayland desktop) at the output
// scale the case names: its window is sized in points and its pixels are device
// pixels; the pointer xdotool moves is in device pixels too.
struct NativeWaylandTest : CompositorTest, ::testing::WithParamInterface<int> {
    NativeWaylandTest() { DriverEnv.clear(); }
    int OutputScale() const override { return GetParam(); }

    // Moves the pointer to device pixel (X, Y) of the window at Where.
    void MoveOver(const Area& Where, int X, int Y)
    {
        const int s = GetParam();
        MovePointer(Where.x * s + X, Where.y * s + Y);
    }
};

// Whether the brush's core around device pixel (Px, Py) shows B at full weight: the
// core's ellipse scaled S times.
bool CoreShownAt(const Screenshot& Shot, int S, int Px, int Py)
{
    for (int y = 0; y < Shot.height; ++y)
        for (int x = 0; x < Shot.width; ++x) {
            const int dx = x - Px, dy = y - Py;
            if (dx * dx * 144 + dy * dy * 361 <= 361 * 144 * S * S &&
                !(Shot.At(x, y) == Blend(WindowTest::A().At(x / S, y / S), WindowTest::B().At(x / S, y / S), 255)))
                return false;
        }
    return true;
}

} // namespace

// The built-in pair fills a window of its size in points, S x S device pixels to each
// picture pixel; before the pointer comes nothing is stamped.
TEST_P(NativeWaylandTest, TheBuiltInPairFillsDevicePixelsInBlocksAndWaitsForThePointer)
{
    Area at;
    auto program = Launch(&at, {}, {}, PictureW, PictureH);
    ASSERT_GT(at.width, 0);
    EXPECT_EQ(at.width, PictureW);
    EXPECT_EQ(at.height, PictureH);
    WaitDrawn(at);
    for (int look = 0; look < 3; ++look) {
        std::string difference;
        ASSERT_TRUE(ShowsPairInBlocks(sway->Grab(at), GetParam(), {1}, &difference))
            << "look " << look << ": " << difference;
        SleepMs(300);
    }
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
    EXPECT_EQ(program->Stderr(), "");
}

// The brush is 150 x 100 points, 150 S x 100 S device pixels, its rings drawn at device
// resolution (not S x S blocks); once the pointer leaves every pixel fades back and
// the program sleeps.
TEST_P(NativeWaylandTest, TheBrushIsDrawnInDevicePixelsFadesAfterLeavingAndThenItSleeps)
{
    const int s = GetParam();
    Area at;
    auto program = Launch(&at, {}, {}, PictureW, PictureH);
    ASSERT_GT(at.width, 0);
    WaitDrawn(at);
    const int px = 255 * s, py = 142 * s;
    MoveOver(at, px, py);
    Screenshot shot;
    ASSERT_TRUE(Eventually(Patience, [&] { return CoreShownAt(shot = sway->Grab(at), s, px, py); }))
        << "the core never showed B";
    // Every pixel that is not the first tick lies under the brush; the compositor hands
    // the pointer on in fractions of a point, which may round to a neighbour.
    Area touched{shot.width, shot.height, -1, -1};
    bool blocky = true;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (shot.At(x, y) == Blend(A().At(x / s, y / s), B().At(x / s, y / s), 1))
                continue;
            touched = {std::min(touched.x, x), std::min(touched.y, y), std::max(touched.width, x),
                       std::max(touched.height, y)};
            blocky = blocky && shot.At(x, y) == shot.At(x / s * s, y / s * s);
        }
    const int slack = s;
    EXPECT_TRUE(touched.x >= px - 75 * s - slack && touched.width < px + 75 * s + slack &&
                touched.y >= py - 50 * s - slack && touched.height < py + 50 * s + slack)
        << "pixels from " << touched.x << "," << touched.y << " to " << touched.width << "," << touched.height
        << " differ from the first tick; the brush is at " << px << "," << py;
    EXPECT_GT(touched.width - touched.x, 120 * s) << "the brush is too small for its " << 150 * s << " device pixels";
    EXPECT_TRUE(s == 1 || !blocky) << "the brush was enlarged from points, not drawn in device pixels";

    MovePointer(DesktopX, DesktopY);
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] {
        return ShowsPairInBlocks(sway->Grab(at), s, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, &difference);
    })) << difference;
    const std::string pid = std::to_string(program->Pid());
    long wakeUps = -1;
    EXPECT_TRUE(ComesToRest(pid, 49, &wakeUps)) << wakeUps << " wake-ups in the last 5 s";
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
}

// A picture of one-pixel detail that fits the screen is shown at one picture pixel to
// one device pixel: the checkerboard survives exactly. It is smaller than the brush, so
// the window takes the brush's 150 x 100 points, the checkerboard centred in its device
// pixels on the grey.
TEST_P(NativeWaylandTest, AOnePixelCheckerboardSurvivesExactly)
{
    const int s = GetParam();
    const Picture a = CentredIn(DecodePngFile(CHECKER_A), 150 * s, 100 * s),
                  b = CentredIn(DecodePngFile(CHECKER_B), 150 * s, 100 * s);
    Area at;
    auto program = Launch(&at, {}, {CHECKER_A, CHECKER_B}, 150, 100);
    ASSERT_GT(at.width, 0) << program->Stderr();
    WaitDrawn(at, Blend(a.At(0, 0), b.At(0, 0), 1));
    std::string difference;
    EXPECT_TRUE(ShowsFirstTick(sway->Grab(at), &difference, a, b)) << difference;
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
}

// At 1:1 a photo's device pixels are the reference decoder's full-size pixels, one to
// one, at either scale.
TEST_P(NativeWaylandTest, AtOneToOneAPhotosDevicePixelsAreTheReferenceDecodersFullSize)
{
    const Picture a = DecodeJpegFile(BigA), b = DecodeJpegFile(BigB);
    const int s = GetParam();
    Area at;
    auto program = Launch(&at, {}, {BigA, BigB});
    ASSERT_GT(at.width, 0) << program->Stderr();
    CentreGrown(program->Pid(), 300 / s, 1920 / s, &at);
    MoveOver(at, at.width * s / 2, at.height * s / 2);
    PressKey(program->Pid(), "1");
    MovePointer(DesktopX, DesktopY);
    int sx = 0, sy = 0;
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] {
        const std::vector<View> views = sway->ViewsOf(program->Pid());
        if (views.size() != 1)
            return false;
        const Screenshot shot = sway->Grab(views[0].content);
        return shot.width == views[0].content.width * s && FindFullSize(shot, a, b, {}, &sx, &sy, &difference);
    })) << difference;
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
}

// Where SDL's Wayland driver cannot draw (here: no EGL driver is found, as on a system
// without Mesa's) the program draws through X11 under Xwayland, with one line on
// stderr saying why and no error box.
TEST_P(NativeWaylandTest, WhereTheWaylandDriverCannotDrawItFallsBackToX11)
{
    Area at;
    auto program = Launch(&at, {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}});
    ASSERT_GT(at.width, 0) << program->Stderr();
    EXPECT_EQ(at.width, PictureW);
    EXPECT_EQ(at.height, PictureH);
    // Xwayland's window is in points: the compositor enlarges it on a scaled output.
    if (GetParam() == 1) {
        WaitDrawn(at);
        std::string difference;
        EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(sway->Grab(at), &difference); })) << difference;
    }
    EXPECT_TRUE(Eventually(Patience, [&] { return !program->Stderr().empty(); })) << "nothing said";
    const std::string err = program->Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("reveal: the wayland video driver cannot draw here (SDL_", 0), 0u) << err;
    EXPECT_NE(err.find("); using X11\n"), std::string::npos) << err;
    EXPECT_EQ(sway->Views().size(), 1u) << "a box is up besides the window";
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
    EXPECT_EQ(program->Stderr(), err) << "more was said after the start";
}

INSTANTIATE_TEST_SUITE_P(OutputScale, NativeWaylandTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return "Scale" + std::to_string(Info.param);
                         });

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
