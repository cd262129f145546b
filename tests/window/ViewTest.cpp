// Looking closer at a pair of picture files larger than the screen: zoom, pan, the held
// flip and the swap, read back from the window and held against libjpeg's own decodes
// of the files, at full size and at the fitted eighths.
#include "WindowFixture.h"

#include "tests/ProcStatus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace {

const std::string BigA = VIEW_FIXTURES "/big-a.jpg";
const std::string BigB = VIEW_FIXTURES "/big-b.jpg";
constexpr int FullW = 2560, FullH = 1700;
const std::string TitleAB = "big-a.jpg \u27F7 big-b.jpg \u2014 fit \u2014 reveal";
const std::string TitleBA = "big-b.jpg \u27F7 big-a.jpg \u2014 fit \u2014 reveal";

// Whether window pixel (x, y) shows A's pixel ((x + Sx) / Zoom, (y + Sy) / Zoom) for
// every pixel: exactly (MaxTrace 0), or with at most a trace of B (a mask of 1 to
// MaxTrace left where the brush has been).
bool ShowsCrop(const Screenshot& Shot, const Picture& A, const Picture& B, int Sx, int Sy, int Zoom, int MaxTrace,
               std::string* Difference)
{
    if (Shot.width == 0 || (Shot.width + Sx - 1) / Zoom >= A.width || (Shot.height + Sy - 1) / Zoom >= A.height ||
        Sx < 0 || Sy < 0) {
        *Difference = "the crop at " + std::to_string(Sx) + ", " + std::to_string(Sy) + " leaves the picture";
        return false;
    }
    for (int y = 0; y < Shot.height; ++y)
        for (int x = 0; x < Shot.width; ++x) {
            const int px = (x + Sx) / Zoom, py = (y + Sy) / Zoom;
            const Rgb a = A.At(px, py);
            bool shown = Shot.At(x, y) == a;
            for (int m = 1; m <= MaxTrace && !shown; ++m)
                shown = Shot.At(x, y) == Blend(a, B.At(px, py), m);
            if (!shown) {
                std::ostringstream s;
                s << "at " << Sx << ", " << Sy << " x" << Zoom << ": pixel " << x << "," << y << " is " << Shot.At(x, y)
                  << ", want " << a;
                *Difference = s.str();
                return false;
            }
        }
    return true;
}

// The shift within Range of (Ex, Ey) at which the window shows A's crop, as ShowsCrop.
bool FindCrop(const Screenshot& Shot, const Picture& A, const Picture& B, int Zoom, int Ex, int Ey, int Range, int* Sx,
              int* Sy, std::string* Difference)
{
    for (int sy = Ey - Range; sy <= Ey + Range; ++sy)
        for (int sx = Ex - Range; sx <= Ex + Range; ++sx)
            if (ShowsCrop(Shot, A, B, sx, sy, Zoom, 10, Difference)) {
                *Sx = sx, *Sy = sy;
                return true;
            }
    return false;
}

// Whether a thread of Pid has the name Name (/proc/PID/task/*/comm).
bool HasThread(pid_t Pid, const std::string& Name)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/task", error)) {
        std::ifstream in(task.path() / "comm");
        std::string line;
        if (std::getline(in, line) && line == Name)
            return true;
    }
    return false;
}

} // namespace

// The program started on the big pair, its first tick on the screen.
struct LookCloser : WindowTest {
    static const Picture& Full(bool B)
    {
        static const Picture a = DecodeJpegFile(BigA), b = DecodeJpegFile(BigB);
        return B ? b : a;
    }
    // The pair as libjpeg reduces it for the window (the fit is 1280 x 850 at 4/8 on
    // the 1920 x 1080 screen).
    static const Picture& Fitted(bool B)
    {
        static const Picture a = DecodeJpegFile(BigA, 4), b = DecodeJpegFile(BigB, 4);
        return B ? b : a;
    }

    std::unique_ptr<Program> program;
    Window w = 0;
    int left = 0, top = 0;

    void Run(const std::function<void()>& Prepare = nullptr)
    {
        MovePointer(0, 0);
        program = std::make_unique<Program>(REVEAL_EXE, std::vector<std::string>{BigA, BigB}, Prepare);
        w = program->FindWindow(Patience);
        ASSERT_NE(w, 0u) << program->Stderr();
        ClientOrigin(w, &left, &top);
        std::string difference;
        ASSERT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, Fitted(false), Fitted(true)); }))
            << difference;
    }
    void TearDown() override
    {
        if (program && w != 0 && !HasFatalFailure())
            CloseWithF12(*program, w);
    }
    void Keys(const std::string& Args) { Xdotool("key --window " + std::to_string(w) + " " + Args); }
    void PointAt(int X, int Y) { MovePointer(left + X, top + Y); }

    // Waits for the window to show A's full-size crop at Zoom within Range of the shift
    // (Ex, Ey); the shift found is left in Sx and Sy.
    ::testing::AssertionResult ShowsFull(int Zoom, int Ex, int Ey, int Range, int* Sx, int* Sy)
    {
        std::string difference;
        if (Eventually(Patience, [&] {
                return FindCrop(Capture(w), Full(false), Full(true), Zoom, Ex, Ey, Range, Sx, Sy, &difference);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << difference;
    }
    // Waits for the fitted view: picture A as fitted, with traces of B at most.
    ::testing::AssertionResult ShowsFit()
    {
        std::string difference;
        if (Eventually(Patience,
                       [&] { return ShowsCrop(Capture(w), Fitted(false), Fitted(true), 0, 0, 1, 10, &difference); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << difference;
    }
    // Whether most of the window's top row has left the fitted view.
    bool LeftFit()
    {
        const Screenshot shot = Capture(w);
        int moved = 0;
        for (int x = 0; x < shot.width; ++x)
            moved += shot.At(x, 2) == Fitted(false).At(x, 2) ? 0 : 1;
        return moved > shot.width / 2;
    }
};

// At 1:1 the window is the full-size decode's crop, the picture point under the
// pointer kept there (within half a window pixel, so the shift within one). Asked for
// at once, before the full resolution can be ready: it sharpens when it is.
TEST_F(LookCloser, OneToOneIsTheFullSizeDecodeAboutThePointer)
{
    Run();
    PointAt(400, 300);
    Keys("1");
    MovePointer(0, 0);
    // Fit is 1/2: window point p shows picture point 2p at fit, and p + shift at 1:1.
    int sx = 0, sy = 0;
    EXPECT_TRUE(ShowsFull(1, 401, 301, 2, &sx, &sy));
    EXPECT_NEAR(sx, 400.5, 1);
    EXPECT_NEAR(sy, 300.5, 1);
    long wakeUps = 0;
    EXPECT_TRUE(ComesToRest(std::to_string(program->Pid()), 10, &wakeUps)) << wakeUps << " wake-ups in 5 s";
}

// At 2:1 each picture pixel is an exact 2 x 2 block of the full-size decode.
TEST_F(LookCloser, TwoToOneShowsEachPicturePixelAsATwoByTwoBlock)
{
    Run();
    Keys("1 plus plus plus plus");
    // About the centre: window pixel 640 shows picture point 1281, 2:1 puts it at 640.5.
    int sx = 0, sy = 0;
    EXPECT_TRUE(ShowsFull(2, 2 * 1281 - 640, 2 * 851 - 425, 3, &sx, &sy));
}

// A drag moves the picture with the pointer by the distance dragged; one that leaves
// the window goes on panning until the picture's edge stops it.
TEST_F(LookCloser, ADragPansByTheDistanceDragged)
{
    Run();
    Keys("1");
    int sx = 0, sy = 0;
    ASSERT_TRUE(ShowsFull(1, 641, 426, 2, &sx, &sy));
    PointAt(600, 400);
    Xdotool("mousedown 1");
    PointAt(450, 300);
    Xdotool("mouseup 1");
    MovePointer(0, 0);
    int x = 0, y = 0;
    EXPECT_TRUE(ShowsFull(1, sx + 150, sy + 100, 0, &x, &y));

    PointAt(600, 400);
    Xdotool("mousedown 1");
    MovePointer(1, top + 400);
    Xdotool("mouseup 1");
    MovePointer(0, 0);
    EXPECT_TRUE(ShowsFull(1, FullW - 1280, sy + 100, 0, &x, &y));
}

// Arrows move the view over the picture by an eighth of the window (1280 x 850 here),
// with Shift by one picture pixel; at 1:1 that is the same in window pixels.
TEST_F(LookCloser, ArrowsPanByAnEighthOfTheWindowOrWithShiftByOnePixel)
{
    Run();
    Keys("1");
    int sx = 0, sy = 0;
    ASSERT_TRUE(ShowsFull(1, 641, 426, 2, &sx, &sy));
    const struct {
        const char* keys;
        int dx, dy;
    } steps[] = {{"Right", 160, 0}, {"Down", 0, 106}, {"shift+Left", -1, 0}, {"shift+Up", 0, -1}, {"Left", -160, 0}};
    for (const auto& step : steps) {
        Keys(step.keys);
        int x = 0, y = 0;
        EXPECT_TRUE(ShowsFull(1, sx + step.dx, sy + step.dy, 0, &x, &y)) << step.keys;
        sx = x, sy = y;
    }
}

struct FitCase {
    const char* name;
    // What is done with the pointer over the window, and the view then leaves fit...
    std::string in;
    // ...and what brings it back to fit.
    std::string out;
};
std::ostream& operator<<(std::ostream& os, const FitCase& c)
{
    return os << c.name;
}
struct BackToFit : LookCloser, ::testing::WithParamInterface<FitCase> { };

TEST_P(BackToFit, ShowsTheFittedViewAgain)
{
    Run();
    PointAt(900, 600);
    const std::string window = "--window " + std::to_string(w) + " ";
    const FitCase& c = GetParam();
    Xdotool(c.in.rfind("key", 0) == 0 ? "key " + window + c.in.substr(4) : c.in);
    EXPECT_TRUE(Eventually(Patience, [&] { return LeftFit(); }));
    Xdotool(c.out.rfind("key", 0) == 0 ? "key " + window + c.out.substr(4) : c.out);
    MovePointer(0, 0);
    EXPECT_TRUE(ShowsFit());
}

INSTANTIATE_TEST_SUITE_P(
    View, BackToFit,
    ::testing::Values(FitCase{"ZeroAfterOneToOne", "key 1", "key 0"},
                      FitCase{"WheelNotchInThenOut", "click 4", "click 5"},
                      FitCase{"WheelSpunFast", "click --repeat 40 --delay 1 4", "click --repeat 40 --delay 1 5"},
                      FitCase{"KeysOnAutoRepeat", "key --repeat 30 --delay 5 plus", "key --repeat 30 --delay 5 minus"},
                      FitCase{"ArrowsThenZero", "key 1 Right Right Down", "key 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Held, Space shows picture B alone at the same view, the brush's place included;
// released, the reveal comes back.
TEST_F(LookCloser, HoldingSpaceShowsBAloneUntilReleased)
{
    Run();
    PointAt(640, 425);
    Xdotool("keydown --window " + std::to_string(w) + " space");
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] {
        return ShowsCrop(Capture(w), Fitted(true), Fitted(true), 0, 0, 1, 0, &difference);
    })) << difference;
    Xdotool("keyup --window " + std::to_string(w) + " space");
    MovePointer(0, 0);
    EXPECT_TRUE(ShowsFit());
}

// S swaps the roles: B is the base, A under the brush, and the title says so; again,
// with Shift, swaps back.
TEST_F(LookCloser, SSwapsTheRolesAndTheTitleSaysSo)
{
    Run();
    EXPECT_EQ(WindowTitle(w, "_NET_WM_NAME"), TitleAB);
    Keys("s");
    EXPECT_TRUE(Eventually(Patience, [&] { return WindowTitle(w, "_NET_WM_NAME") == TitleBA; }));
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] {
        return ShowsCrop(Capture(w), Fitted(true), Fitted(false), 0, 0, 1, 10, &difference);
    })) << difference;
    Keys("shift+s");
    EXPECT_TRUE(Eventually(Patience, [&] { return WindowTitle(w, "_NET_WM_NAME") == TitleAB; }));
    EXPECT_TRUE(ShowsFit());
}

// Closing while the full resolution decodes ends within a second, cleanly: the decode
// is held (REVEAL_FULL_RESOLUTION_HOLD) until it is told to stop, so that F12 surely
// lands while it is at work, and the program must stop it and join it to end.
TEST_F(LookCloser, ClosingWhileTheFullResolutionDecodesEndsPromptly)
{
    Run([] { setenv("REVEAL_FULL_RESOLUTION_HOLD", "1", 1); });
    ASSERT_TRUE(Eventually(Patience, [&] { return HasThread(program->Pid(), "full resolution"); }))
        << "the full-resolution decode never started";
    Keys("F12");
    int code = -1;
    ASSERT_TRUE(program->WaitExit(1000, &code)) << "still running a second after F12";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(program->Stderr(), "");
    program.reset();
}

struct TitleCase {
    const char* name;
    // REVEAL_ variable set for the program (REVEAL_FULL_RESOLUTION_HOLD holds the full
    // resolution at work), or none.
    const char* variable;
    const char* value;
    // Keys pressed; or, with wheel, notches turned away over the window's centre.
    const char* keys;
    int wheel;
    const char* title;
};
std::ostream& operator<<(std::ostream& os, const TitleCase& c)
{
    return os << c.name;
}
struct Titles : LookCloser, ::testing::WithParamInterface<TitleCase> { };

// The title says the zoom, and, zoomed, whether the full resolution is still loading or
// cannot be had: whether the pixels shown are final.
TEST_P(Titles, SayTheZoomAndTheFullResolution)
{
    const TitleCase& c = GetParam();
    Run([&c] {
        if (c.variable)
            setenv(c.variable, c.value, 1);
    });
    if (*c.keys)
        Keys(c.keys);
    if (c.wheel > 0) {
        PointAt(640, 425);
        Xdotool("click --repeat " + std::to_string(c.wheel) + " --delay 1 4");
    }
    const std::string want = std::string("big-a.jpg \u27F7 big-b.jpg \u2014 ") + c.title + " \u2014 reveal";
    EXPECT_TRUE(Eventually(Patience, [&] { return WindowTitle(w, "_NET_WM_NAME") == want; }))
        << WindowTitle(w, "_NET_WM_NAME");
}

INSTANTIATE_TEST_SUITE_P(
    View, Titles,
    ::testing::Values(TitleCase{"FitWhileLoading", "REVEAL_FULL_RESOLUTION_HOLD", "1", "", 0, "fit"},
                      TitleCase{"OneToOneWhileLoading", "REVEAL_FULL_RESOLUTION_HOLD", "1", "1", 0, "1:1, loading"},
                      TitleCase{"WheelWhileLoading", "REVEAL_FULL_RESOLUTION_HOLD", "1", "", 2, "1:1.41, loading"},
                      TitleCase{"OneToOneReady", nullptr, nullptr, "1", 0, "1:1"},
                      TitleCase{"TwoToOneReady", nullptr, nullptr, "1 plus plus plus plus", 0, "2:1"},
                      TitleCase{"BackToFit", nullptr, nullptr, "1 0", 0, "fit"},
                      TitleCase{"OneToOneWithoutMemory", "REVEAL_MEMORY_AVAILABLE", "0", "1", 0,
                                "1:1, not enough memory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The title is written when it changes, not on every pointer motion: sweeping the
// brush over the window leaves it alone, a zoom rewrites it.
TEST_F(LookCloser, TheTitleIsWrittenOnlyWhenItChanges)
{
    Run();
    Display* x = XOpenDisplay(getenv("DISPLAY"));
    ASSERT_NE(x, nullptr);
    const Atom name = XInternAtom(x, "_NET_WM_NAME", False);
    XSelectInput(x, w, PropertyChangeMask);
    XSync(x, False);
    auto titlesWritten = [&] {
        XSync(x, False);
        int count = 0;
        XEvent event;
        while (XCheckTypedWindowEvent(x, w, PropertyNotify, &event))
            count += event.xproperty.atom == name;
        return count;
    };
    for (int i = 0; i < 40; ++i)
        PointAt(100 + i * 25, 200 + i * 10);
    // The brush under the last position tells that the motions before it were taken.
    const Rgb first = Blend(Fitted(false).At(1075, 590), Fitted(true).At(1075, 590), 1);
    EXPECT_TRUE(Eventually(Patience, [&] { return !(Capture(w).At(1075, 590) == first); }));
    EXPECT_EQ(titlesWritten(), 0);
    Keys("1");
    EXPECT_TRUE(Eventually(Patience, [&] { return titlesWritten() > 0; }));
    XCloseDisplay(x);
}

struct MemoryCase {
    const char* name;
    std::function<void()> prepare;
};
std::ostream& operator<<(std::ostream& os, const MemoryCase& c)
{
    return os << c.name;
}
struct WithoutMemory : LookCloser, ::testing::WithParamInterface<MemoryCase> { };

// Without the memory for full resolution the pair stays usable: one line names a file,
// and 1:1 shows the fitted pixels enlarged (each a 2 x 2 block).
TEST_P(WithoutMemory, ZoomShowsTheFittedPicture)
{
    Run(GetParam().prepare);
    const std::string tail = ": not enough memory for full resolution; zoom shows the fitted picture\n";
    const std::string lineA = "reveal: " + BigA + tail, lineB = "reveal: " + BigB + tail;
    // So little memory also has the pair decode in turn at start, which is said first.
    auto said = [&] {
        std::string text = program->Stderr();
        const std::string turns = "reveal: decoding the pictures one after the other";
        if (text.rfind(turns, 0) == 0)
            text.erase(0, text.find('\n') + 1);
        return text == lineA || text == lineB;
    };
    EXPECT_TRUE(Eventually(Patience, said)) << program->Stderr();
    Keys("1");
    int sx = 0, sy = 0;
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] {
        return FindCrop(Capture(w), Fitted(false), Fitted(true), 2, 641, 426, 2, &sx, &sy, &difference);
    })) << difference;
    EXPECT_TRUE(said()) << program->Stderr();
}

INSTANTIATE_TEST_SUITE_P(View, WithoutMemory,
                         ::testing::Values(
                             // Refused before it starts, by what the system says is available...
                             MemoryCase{"TooLittleAvailable", [] { setenv("REVEAL_MEMORY_AVAILABLE", "1000000", 1); }},
                             // ...or by an allocation that fails: 140 MB of address space start the fitted
                             // pair and its window (120 MB do here) but not both pictures at full size (180 MB).
                             MemoryCase{"AllocationFails",
                                        [] {
                                            const rlimit limit{140ul << 20, 140ul << 20};
                                            setrlimit(RLIMIT_AS, &limit);
                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no arguments the keys and the wheel change nothing: only the brush shows.
TEST_F(WindowTest, WithoutFilesTheKeysAndTheWheelChangeNothing)
{
    Window w = 0;
    auto program = Start(&w);
    std::string difference;
    ASSERT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    Xdotool("key --window " + std::to_string(w) + " plus 1 s space Left Down shift+Right");
    int left = 0, top = 0;
    ClientOrigin(w, &left, &top);
    // The brush's arrival tells that the keys before it were taken.
    MovePointer(left + 400, top + 200);
    EXPECT_TRUE(Eventually(Patience,
                           [&] { return !(Capture(w).At(400, 200) == Blend(A().At(400, 200), B().At(400, 200), 1)); }));
    Xdotool("click --repeat 5 --delay 1 4");
    Xdotool("click 5");
    Xdotool("mousedown 1");
    MovePointer(left + 300, top + 150);
    Xdotool("mouseup 1");
    MovePointer(0, 0);
    EXPECT_TRUE(Eventually(Patience, [&] { return FadedBack(Capture(w), &difference); })) << difference;
    EXPECT_EQ(WindowTitle(w, "_NET_WM_NAME"), " [Varnoke] 차카게 살자");
    CloseWithF12(*program, w);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
