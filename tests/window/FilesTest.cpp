// Pictures named on the command line: shown through the same tick, reduced to fit a
// small screen, and every fault with a file or the command line refused before a
// window shows.
#include "WindowFixture.h"

#include "tests/ProcStatus.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <jerror.h>
#include <jpeglib.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Fixtures = FIXTURES;

struct Pair {
    const char* name;
    std::string a, b;
    bool pngA, pngB;
};
std::ostream& operator<<(std::ostream& os, const Pair& p)
{
    return os << p.name;
}

Picture Decode(const std::string& path, bool png)
{
    return png ? DecodePngFile(path) : DecodeJpegFile(path);
}

struct FilePair : WindowTest, ::testing::WithParamInterface<Pair> { };

// Runs the program with Args and no display wanted; its exit code, stdout and stderr.
int RunToEnd(const std::string& Args, std::string* Out, std::string* Err)
{
    const std::string errFile = testing::TempDir() + "reveal-stderr.txt";
    FILE* pipe = popen((std::string(REVEAL_EXE) + " " + Args + " 2>" + errFile).c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n = 0;
    Out->clear();
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        Out->append(buffer, n);
    const int status = pclose(pipe);
    FILE* err = std::fopen(errFile.c_str(), "r");
    Err->clear();
    while (err && (n = fread(buffer, 1, sizeof buffer, err)) > 0)
        Err->append(buffer, n);
    if (err)
        std::fclose(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The first tick of a pair from files is (A x 254 + B) >> 8 on every pixel, A and B
// decoded here by libjpeg and libpng; B's transparent parts lie over the mid grey.
TEST_P(FilePair, ShowsTheFirstTickOfTheFilesGiven)
{
    const Pair& p = GetParam();
    const Picture a = Decode(p.a, p.pngA), b = Decode(p.b, p.pngB);
    ASSERT_EQ(a.width, PictureW);
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {p.a, p.b});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, a, b); })) << difference;
    CloseWithF12(program, w);
}

INSTANTIATE_TEST_SUITE_P(Files, FilePair,
                         ::testing::Values(Pair{"JpegPair", PICTURE_A, PICTURE_B, false, false},
                                           Pair{"PngPair", Fixtures + "/a.png", Fixtures + "/b.png", true, true},
                                           Pair{"JpegAndPng", PICTURE_A, Fixtures + "/b.png", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// An 800 x 600 screen of its own, with the pointer parked in its top-left corner and,
// when WorkArea is given, a _NET_WORKAREA as a panel would leave it.
struct SmallScreen {
    std::string display;
    pid_t server = -1;
    Display* x = nullptr;

    explicit SmallScreen(const std::vector<long>& WorkArea = {})
    {
        server = StartXvfb({"800x600x24"}, &display);
        x = display.empty() ? nullptr : XOpenDisplay(display.c_str());
        if (x == nullptr)
            return;
        XWarpPointer(x, 0, DefaultRootWindow(x), 0, 0, 0, 0, 0, 0);
        if (!WorkArea.empty())
            XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(WorkArea.data()),
                            int(WorkArea.size()));
        XSync(x, False);
    }
    ~SmallScreen()
    {
        if (x)
            XCloseDisplay(x);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    std::unique_ptr<Program> Run(const std::vector<std::string>& Args)
    {
        const std::string ours = getenv("DISPLAY");
        setenv("DISPLAY", display.c_str(), 1);
        auto program = std::make_unique<Program>(REVEAL_EXE, Args);
        setenv("DISPLAY", ours.c_str(), 1);
        return program;
    }
};

// True once every pixel of W is the first tick of the large pair decoded at Eighths/8.
bool ShowsScaledFirstTick(Display* X, Window W, int Eighths, std::string* Difference)
{
    static std::map<int, std::pair<Picture, Picture>> decoded;
    if (!decoded.count(Eighths))
        decoded[Eighths] = {DecodeJpegFile(Fixtures + "/large-a.jpg", Eighths),
                            DecodeJpegFile(Fixtures + "/large-b.jpg", Eighths)};
    const auto& [a, b] = decoded[Eighths];
    const Screenshot shot = Capture(W, X);
    if (shot.width != a.width || shot.height != a.height) {
        *Difference = "window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
        return false;
    }
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (!(shot.At(x, y) == Blend(a.At(x, y), b.At(x, y), 1))) {
                *Difference = "pixel " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
    return true;
}

} // namespace

// On an 800 x 600 screen a 1600 x 1200 pair opens reduced by libjpeg's own scaled
// decode, the window with room for a frame, every pixel what libjpeg gives.
TEST_F(WindowTest, PairLargerThanTheScreenIsReducedToFit)
{
    SmallScreen screen;
    ASSERT_NE(screen.x, nullptr);
    auto program = screen.Run({Fixtures + "/large-a.jpg", Fixtures + "/large-b.jpg"});
    const Window w = program->FindWindow(Patience, screen.x);
    ASSERT_NE(w, 0u) << program->Stderr();
    XWindowAttributes at;
    ASSERT_TRUE(XGetWindowAttributes(screen.x, w, &at));
    // The largest eighth whose window and a 16 x 64 frame allowance fit 800 x 600: 3/8.
    EXPECT_EQ(at.width, 600);
    EXPECT_EQ(at.height, 450);
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsScaledFirstTick(screen.x, w, 3, &difference); })) << difference;
}

// With a 300-pixel panel at the left the usable area is 500 x 600: the pair fits at
// 2/8 (400 x 300), and the window, centred on the whole screen at x = 200, would lie
// under the panel; it is moved just clear of it. Vertically it stays centred.
TEST_F(WindowTest, PairIsFittedToTheUsableAreaAndKeptClearOfAPanel)
{
    SmallScreen screen({300, 0, 500, 600});
    ASSERT_NE(screen.x, nullptr);
    auto program = screen.Run({Fixtures + "/large-a.jpg", Fixtures + "/large-b.jpg"});
    const Window w = program->FindWindow(Patience, screen.x);
    ASSERT_NE(w, 0u) << program->Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsScaledFirstTick(screen.x, w, 2, &difference); })) << difference;
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(screen.x, w, DefaultRootWindow(screen.x), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 150);
}

namespace {

struct Fault {
    const char* name;
    std::string a, b;
    std::string message; // what stderr says, after "reveal: "
};
std::ostream& operator<<(std::ostream& os, const Fault& f)
{
    return os << f.name;
}
struct FileFault : WindowTest, ::testing::WithParamInterface<Fault> { };

} // namespace

// Each fault: one line on stderr naming the file, the same in an error box, exit
// status 2 once the box is dismissed, and no main window at any time.
TEST_P(FileFault, IsRefusedNamingTheFileWithoutAWindow)
{
    const Fault& f = GetParam();
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {f.a, f.b});
    const Window box = FindWindowByName("reveal", Patience);
    ASSERT_NE(box, 0u) << program.Stderr();
    EXPECT_TRUE(Eventually(Patience, [&] { return program.Stderr().find('\n') != std::string::npos; }));
    EXPECT_EQ(program.Stderr(), "reveal: " + f.message + "\n");
    EXPECT_EQ(program.FindWindow(200), 0u);
    Xdotool("key --window " + std::to_string(box) + " Return");
    int code = -1;
    ASSERT_TRUE(program.WaitExit(Patience, &code)) << program.Stderr();
    EXPECT_EQ(code, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileFault,
    ::testing::Values(
        Fault{"Missing", Fixtures + "/missing.jpg", PICTURE_B,
              Fixtures + "/missing.jpg: cannot be opened: No such file or directory"},
        Fault{"Folder", PICTURE_A, Fixtures, Fixtures + ": is a folder, not a picture file"},
        Fault{"Empty", PICTURE_A, Fixtures + "/empty.jpg", Fixtures + "/empty.jpg: is empty"},
        Fault{"NotAPicture", README_FILE, PICTURE_B,
              std::string(README_FILE) + ": not a JPEG, PNG, HEIC, AVIF or TIFF file"},
        Fault{"DamagedJpeg", Fixtures + "/corrupt.jpg", PICTURE_B,
              Fixtures + "/corrupt.jpg: cannot be decoded (JPEG error #" + std::to_string(JERR_NO_QUANT_TABLE) + ")"},
        Fault{"CutPng", Fixtures + "/cut.png", PICTURE_B,
              Fixtures + "/cut.png: cannot be decoded (PNG error: the file ends before the picture does)"},
        Fault{"Cmyk", Fixtures + "/cmyk.jpg", Fixtures + "/cmyk.jpg",
              Fixtures + "/cmyk.jpg: a CMYK picture, which cannot be turned into RGB; save it as RGB"},
        Fault{"OverTheLimit", PICTURE_A, Fixtures + "/huge.jpg",
              Fixtures + "/huge.jpg: Picture of 20000 x 20000 pixels is over the size limit (16384 pixels a side, "
                         "50 megapixels)"},
        Fault{"TwoSizes", PICTURE_A, Fixtures + "/small.jpg",
              Fixtures + "/small.jpg: 300 x 200 pixels, but " + PICTURE_A +
                  " is 510 x 285; both pictures must be of one size"}),
    [](const auto& info) { return std::string(info.param.name); });

// --help and --version answer on stdout; a wrong command line gets the usage on
// stderr and status 2; none of them opens a window or an error box.
TEST(CommandLine, HelpVersionAndWrongArgumentCounts)
{
    std::string out, err;
    EXPECT_EQ(RunToEnd("--help", &out, &err), 0);
    EXPECT_EQ(out.rfind("Usage: reveal [PICTURE_A PICTURE_B]\n", 0), 0u) << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(RunToEnd("--version", &out, &err), 0);
    EXPECT_EQ(out, "reveal " REVEAL_VERSION "\n");
    for (const char* args : {"one.jpg", "one.jpg two.jpg three.jpg", "--frobnicate", "--help a.jpg b.jpg", "--"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunToEnd(args, &out, &err), 2);
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("Usage: reveal [PICTURE_A PICTURE_B]"), std::string::npos) << err;
    }
    EXPECT_EQ(CountWindowsByName("reveal"), 0);
}

// Start-up and memory with two large files (REVEAL_BENCH_A, REVEAL_BENCH_B, both JPEG
// or both PNG, opaque), as scripts/bench generates them: from the process's start to
// the first tick on screen, and the peak resident memory once it runs. Files of other
// formats, decoded at full size and then reduced as PNG files are, are given with
// PNG decodes of them (REVEAL_BENCH_REF_A, REVEAL_BENCH_REF_B) to know the pixel by.
TEST_F(WindowTest, DISABLED_MeasureStartUpWithLargeFiles)
{
    const char* pathA = std::getenv("REVEAL_BENCH_A");
    const char* pathB = std::getenv("REVEAL_BENCH_B");
    ASSERT_TRUE(pathA && pathB) << "set REVEAL_BENCH_A and REVEAL_BENCH_B";
    const std::string nameA = pathA;
    const char* refA = std::getenv("REVEAL_BENCH_REF_A");
    const char* refB = std::getenv("REVEAL_BENCH_REF_B");
    const bool png = (nameA.size() > 4 && nameA.substr(nameA.size() - 4) == ".png") || (refA && refB);
    // 4000 x 3000 on 1920 x 1080 less the frame allowance: a quarter, 1000 x 750.
    constexpr int Shown = 1000, Factor = 4, cx = 500, cy = 375;
    Picture a = refA && refB ? DecodePngFile(refA) : png ? DecodePngFile(pathA) : DecodeJpegFile(pathA, 8 / Factor);
    Picture b = refA && refB ? DecodePngFile(refB) : png ? DecodePngFile(pathB) : DecodeJpegFile(pathB, 8 / Factor);
    const int k = png ? Factor : 1;
    auto reduced = [&](const Picture& p) {
        int sum[3] = {0, 0, 0};
        for (int y = cy * k; y < (cy + 1) * k; ++y)
            for (int x = cx * k; x < (cx + 1) * k; ++x) {
                const Rgb c = p.At(x, y);
                sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
            }
        const int n = k * k;
        return Rgb{(sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n};
    };
    // The first tick, or the ticks after it once its mask of 1 has faded.
    const Rgb first = Blend(reduced(a), reduced(b), 1), after = Blend(reduced(a), reduced(b), 0);
    a = b = Picture();

    Display* d = XvfbEnvironment::X();
    MovePointer(0, 0);
    const auto start = std::chrono::steady_clock::now();
    Program program(REVEAL_EXE, {pathA, pathB});
    Window w = 0;
    double startupMs = -1;
    for (int i = 0; i < 20000 && startupMs < 0; ++i) {
        if (w == 0)
            w = program.FindWindow(0);
        if (w != 0) {
            XImage* image = XGetImage(d, w, cx, cy, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                const unsigned long p = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                const Rgb seen{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                if (seen == first || seen == after)
                    startupMs =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
        }
        if (startupMs < 0)
            SleepMs(1);
    }
    ASSERT_NE(w, 0u) << program.Stderr();
    XWindowAttributes at{};
    XGetWindowAttributes(d, w, &at);
    EXPECT_EQ(at.width, Shown);
    SleepMs(1000);
    std::printf("%s pair shown at %d x %d\n", refA && refB ? "other" : png ? "PNG" : "JPEG", at.width, at.height);
    std::printf("start-up to first tick drawn: %.1f ms\n", startupMs);
    std::printf("peak resident memory: %ld KiB\n", ProcStatusKiB(std::to_string(program.Pid()), "VmHWM"));
    CloseWithF12(program, w);
}
