// The program on a Wayland desktop: sway nested in Xvfb, the program under its
// Xwayland as an unprivileged user, driven through the compositor's pointer and
// keyboard (which are the Xvfb's) and read back from the compositor's output.
#include "Compositor.h"
#include "WindowFixture.h"
#include "tests/ProcStatus.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// A spot on the desktop, well away from the centred window.
constexpr int DesktopX = 5, DesktopY = 5;

struct CompositorTest : WindowTest {
    std::unique_ptr<Compositor> sway;

    void SetUp() override
    {
        sway = std::make_unique<Compositor>();
        ASSERT_TRUE(sway->Running());
        // The compositor has its own idea of where the pointer is until the X server
        // tells it of a move; set both to the desktop spot.
        MovePointer(DesktopX + 1, DesktopY + 1);
        MovePointer(DesktopX, DesktopY);
        ASSERT_TRUE(
            sway->Message("'seat - cursor set " + std::to_string(DesktopX) + " " + std::to_string(DesktopY) + "'"));
    }

    // Starts the program and waits for its one view; Where is its content on the output.
    std::unique_ptr<Program> Launch(Area* Where, const std::vector<std::pair<std::string, std::string>>& Env = {})
    {
        auto program = sway->Start(REVEAL_EXE, {}, Env);
        std::vector<View> views;
        EXPECT_TRUE(Eventually(Patience, [&] { return (views = sway->ViewsOf(program->Pid())).size() == 1; }))
            << "no window (the program and the folders above it must be open to " << sway->User()
            << "); stderr: " << program->Stderr() << "\nsway: " << sway->Log();
        if (!views.empty())
            *Where = views[0].content;
        return program;
    }

    // Waits until the window has been drawn: its corner, out of any brush's reach from
    // the desktop spot, shows the first tick.
    void WaitDrawn(const Area& Where)
    {
        const Rgb corner = Blend(A().At(0, 0), B().At(0, 0), 1);
        ASSERT_TRUE(Eventually(Patience, [&] {
            return sway->Capture({Where.x, Where.y, 1, 1}).At(0, 0) == corner;
        })) << "the window was never drawn";
    }

    void ExpectExit(Program& program, const std::string& How, int Code)
    {
        int code = -1;
        ASSERT_TRUE(program.WaitExit(Patience, &code)) << "still running after " << How;
        EXPECT_EQ(code, Code) << How << "; stderr: " << program.Stderr();
    }

    // F12 through the compositor, to the view that has the focus.
    void PressF12(pid_t Pid)
    {
        ASSERT_TRUE(Eventually(Patience, [&] {
            const std::vector<View> views = sway->ViewsOf(Pid);
            return views.size() == 1 && views[0].focused;
        })) << "the window never had the focus";
        Xdotool("key F12");
    }
};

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
    // Nothing to wait for: the program must stay as it is, so give it a few looks.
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

// Asked for SDL's Wayland driver, the program still draws: through X11, with one
// line on stderr saying so and no error box.
TEST_F(CompositorTest, AskedForTheWaylandDriverItDrawsThroughX11)
{
    Area at;
    auto program = Launch(&at, {{"SDL_VIDEODRIVER", "wayland"}});
    ASSERT_GT(at.width, 0) << program->Stderr();
    WaitDrawn(at);
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(sway->Capture(at), &difference); })) << difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return !program->Stderr().empty(); })) << "nothing said";
    const std::string err = program->Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("reveal: ", 0), 0u) << err;
    EXPECT_EQ(sway->Views().size(), 1u) << "a box is up besides the window";
    PressF12(program->Pid());
    ExpectExit(*program, "F12", 0);
    EXPECT_EQ(program->Stderr(), err) << "more was said after the start";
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

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
