// The program in a real X window: started, looked at, driven and closed as a person
// would, each pixel compared with values computed here from the two JPEG files.
#include "WindowFixture.h"
#include "tests/ProcStatus.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <sstream>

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
        // Nothing to wait for: the program must stay as it is, so give it a few looks.
        SleepMs(1500);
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

namespace {

// Starts the program under a running openbox and reads the frame it was given
// (left, right, top, bottom); W stays 0 when either failed.
std::unique_ptr<Program> StartFramed(WindowManager& wm, Window* W, long Frame[4])
{
    EXPECT_TRUE(wm.Running());
    auto program = WindowTest::Start(W);
    if (*W != 0 && !wm.FrameExtents(*W, Frame)) {
        ADD_FAILURE() << "no frame extents from the window manager";
        *W = 0;
    }
    return program;
}

} // namespace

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

    Xdotool("windowsize " + std::to_string(w) + " 700 400");
    SleepMs(200);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(XvfbEnvironment::X(), w, &a));
    EXPECT_EQ(a.width, PictureW);
    EXPECT_EQ(a.height, PictureH);
    CloseWithF12(*program, w);
}

// --- pointer --------------------------------------------------------------------------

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
    EXPECT_TRUE(ComesToRest(pid, 49, &wakeUps))
        << wakeUps << " wake-ups in the last 5 s";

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
    // Nothing to wait for: the program must stay as it is, so give it a few looks.
    SleepMs(1500);
    EXPECT_TRUE(ShowsFirstTick(w, &difference)) << "stamped before the pointer moved: " << difference;

    const int x = cx - ox + 7, y = cy - oy + 3;
    MovePointer(ox + x, oy + y);
    const Rgb full = Blend(A().At(x, y), B().At(x, y), 255);
    ASSERT_TRUE(Eventually(Patience, [&] { return Capture(w).At(x, y) == full; })) << "no brush once moved";

    MovePointer(ox - 15, oy + 142);
    EXPECT_TRUE(Eventually(Patience, [&] { return FadedBack(Capture(w), &difference); })) << difference;
    const std::string pid = std::to_string(program.Pid());
    long wakeUps = -1;
    EXPECT_TRUE(ComesToRest(pid, 10, &wakeUps))
        << wakeUps << " wake-ups in the last 5 s after leaving";
    std::printf("at rest after leaving: %ld wake-ups in 5 s\n", wakeUps);
    CloseWithF12(program, w);
}

// --- keyboard and closing -------------------------------------------------------------

TEST_F(WindowTest, F12HeldDoesNothingUntilReleased)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    const std::string id = std::to_string(w);
    Xdotool("keydown --window " + id + " F12");
    int code = -1;
    EXPECT_FALSE(program->WaitExit(500, &code)) << "closed on F12 pressed";
    Xdotool("keyup --window " + id + " F12");
    ASSERT_TRUE(program->WaitExit(Patience, &code));
    EXPECT_EQ(code, 0);
}

TEST_F(WindowTest, F12ReleasedWithModifiersCloses)
{
    for (const char* modifier : {"shift", "ctrl", "alt"}) {
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        Focus(w);
        Xdotool(std::string("key ") + modifier + "+F12");
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << modifier << "+F12 did not close";
        EXPECT_EQ(code, 0) << modifier;
    }
}

TEST_F(WindowTest, OtherKeysAndF12ElsewhereDoNothing)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    Focus(w);
    Xdotool("key F11 Escape Return a space F4 ctrl+F4 shift+F1");
    int code = -1;
    EXPECT_FALSE(program->WaitExit(500, &code)) << "another key closed the window";

    // Another window takes the focus; F12 released there is not ours.
    const Window other = CreateCover(0, 0, 100, 100);
    Focus(other);
    Xdotool("key F12");
    EXPECT_FALSE(program->WaitExit(500, &code)) << "F12 released in another window closed it";
    DestroyWindow(other);
    CloseWithF12(*program, w);
}

TEST_F(WindowTest, CloseRequestAndAltF4EndTheProgram)
{
    {
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        SendCloseRequest(w);
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << "WM_DELETE_WINDOW without a window manager";
        EXPECT_EQ(code, 0);
    }
    {
        // With no window manager to take it, Alt+F4 reaches the window itself.
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        Focus(w);
        Xdotool("key alt+F4");
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << "Alt+F4 without a window manager";
        EXPECT_EQ(code, 0);
    }
}

TEST_F(WindowTest, UnderAWindowManagerAltF4AndCloseEndTheProgram)
{
    WindowManager wm;
    ASSERT_TRUE(wm.Running());
    for (bool altF4 : {true, false}) {
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(Eventually(Patience, [&] {
            Window focus;
            int revert;
            XGetInputFocus(XvfbEnvironment::X(), &focus, &revert);
            return focus == w;
        })) << "openbox gives a new window the focus";
        if (altF4)
            Xdotool("key alt+F4");
        else
            SendCloseRequest(w);
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << (altF4 ? "Alt+F4" : "close request");
        EXPECT_EQ(code, 0) << program->Stderr();
    }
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

// --- the README's animation ---------------------------------------------------------
//
// Not a check: run by scripts/make-animation, which turns the frames into a GIF.

TEST_F(WindowTest, DISABLED_RecordSweep)
{
    const char* dir = std::getenv("REVEAL_FRAMES");
    ASSERT_NE(dir, nullptr) << "set REVEAL_FRAMES to a folder";
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);
    constexpr int Frames = 60;
    for (int i = 0; i < Frames; ++i) {
        // Two passes of a gentle wave across the window, then the pointer leaves.
        const double t = double(i) / (Frames - 12);
        const int x = i < Frames - 12 ? int(-40 + t * 2 * 590) % 590 : 700;
        const int y = int(142 + 70 * std::sin(t * 9.0));
        Xdotool("mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y));
        SleepMs(40);
        const Screenshot shot = Capture(w);
        char name[64];
        std::snprintf(name, sizeof name, "/frame%03d.ppm", i);
        FILE* f = std::fopen((std::string(dir) + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "P6\n%d %d\n255\n", shot.width, shot.height);
        for (const Rgb& p : shot.pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                          static_cast<unsigned char>(p.b)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
    CloseWithF12(*program, w);
}

// --- whole-program figures -----------------------------------------------------------
//
// Not a check: run by scripts/bench, which prints them.

namespace {

double CpuSeconds(pid_t pid)
{
    return ProcCpuSeconds(std::to_string(pid));
}

// CPU (% of one core) and wake-ups a second over Seconds.
void MeasureFor(pid_t pid, int Seconds, double* Cpu, double* WakeUps)
{
    const double cpu = CpuSeconds(pid);
    const long wakeUps = ProcWakeUps(std::to_string(pid));
    SleepMs(Seconds * 1000);
    *Cpu = (CpuSeconds(pid) - cpu) / Seconds * 100.0;
    *WakeUps = double(ProcWakeUps(std::to_string(pid)) - wakeUps) / Seconds;
}

long PeakKiB(pid_t pid)
{
    return ProcStatusKiB(std::to_string(pid), "VmHWM");
}

} // namespace

TEST_F(WindowTest, DISABLED_MeasureWholeProgram)
{
    Display* d = XvfbEnvironment::X();
    MovePointer(0, 0);
    const auto start = std::chrono::steady_clock::now();
    // REVEAL_MEASURE_EXE measures another build of the program, for a before and after.
    const char* exe = std::getenv("REVEAL_MEASURE_EXE");
    Program program(exe ? exe : REVEAL_EXE);
    // Start-up: from the process's start to the first tick on screen.
    const Rgb want = Blend(A().At(255, 142), B().At(255, 142), 1);
    Window w = 0;
    double startupMs = -1;
    for (int i = 0; i < 5000 && startupMs < 0; ++i) {
        if (w == 0)
            w = program.FindWindow(0);
        if (w != 0) {
            XImage* image = XGetImage(d, w, 255, 142, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                const unsigned long p = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                if (Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)} == want)
                    startupMs =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
        }
        if (startupMs < 0)
            SleepMs(1);
    }
    ASSERT_NE(w, 0u);
    int ox = 0, oy = 0;
    ClientOrigin(w, &ox, &oy);

    // At rest in three places, each once the picture has come to rest there.
    const struct {
        const char* name;
        int x, y;
    } places[] = {{"far away", -700, -390}, {"over the window", 255, 142}, {"within reach outside", -25, 142}};
    for (const auto& place : places) {
        MovePointer(ox + place.x, oy + place.y);
        SleepMs(4000);
        double cpu = 0, wakeUps = 0;
        MeasureFor(program.Pid(), 10, &cpu, &wakeUps);
        std::printf("CPU and wake-ups, pointer resting %s, 10 s: %.3f %% of one core, %.1f wake-ups a second\n",
                    place.name, cpu, wakeUps);
    }

    const double cpu = CpuSeconds(program.Pid());
    const long wakeUps = ProcWakeUps(std::to_string(program.Pid()));
    const auto sweepStart = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - sweepStart < std::chrono::seconds(10); ++i) {
        const int x = (i * 3) % (PictureW + 200) - 100, y = 142 + int(100 * std::sin(i / 40.0));
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, ox + x, oy + y);
        XFlush(d);
        SleepMs(10);
    }
    const double sweeping = (CpuSeconds(program.Pid()) - cpu) / 10.0 * 100.0;
    const double sweepWakeUps = double(ProcWakeUps(std::to_string(program.Pid())) - wakeUps) / 10.0;
    const long peak = PeakKiB(program.Pid());
    std::printf("start-up to first tick drawn: %.1f ms\n", startupMs);
    std::printf("CPU and wake-ups, pointer sweeping over the window, 10 s: %.2f %% of one core, %.0f wake-ups a "
                "second\n",
                sweeping, sweepWakeUps);
    std::printf("peak resident memory: %ld KiB\n", peak);
    CloseWithF12(program, w);
}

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
