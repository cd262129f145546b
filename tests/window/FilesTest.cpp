// Pictures named on the command line: shown through the same tick, reduced to fit a
// small screen, and every fault with a file or the command line refused before a
// window shows.
#include "WindowFixture.h"

#include "tests/ProcStatus.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <array>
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
    const std::string errFile = testing::TempDir() + "reveal-stderr-" + std::to_string(getpid()) + ".txt";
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

// A colour profile that cannot be read: the picture is shown as sRGB (the first tick
// is that of picture B without it) and one warning line on stderr names the file.
TEST_F(WindowTest, ADamagedColourProfileIsShownAsSrgbWithOneWarning)
{
    const std::string file = Fixtures + "/damaged-profile.jpg";
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {PICTURE_A, file});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference); })) << difference;
    EXPECT_EQ(program.Stderr(), "reveal: " + file + ": warning: its colour profile cannot be read; shown as sRGB\n");
    CloseWithF12(program, w);
}

namespace {

// Picture B of 600 x 400 covering picture A's 510 x 285, worked out here from the rule:
// factor 510 / 600 (the larger ratio), so 510 x 340, rows 27 to 311 kept; each shown
// pixel the area-weighted mean of the source pixels it covers, rounded to nearest.
Picture CoverOf(const Picture& B)
{
    constexpr int W = 600, H = 400, ScaledW = 510, ScaledH = 340, CropY = 27;
    Picture out;
    out.width = PictureW;
    out.height = PictureH;
    // Overlap of shown pixel i (of Scaled) with source pixel s (of Stored), in units of
    // 1 / (Scaled x Stored) of a source pixel's side.
    auto overlap = [](int i, int s, int Scaled, int Stored) {
        const long lo = std::max(long(i) * Stored, long(s) * Scaled);
        const long hi = std::min(long(i + 1) * Stored, long(s + 1) * Scaled);
        return hi > lo ? hi - lo : 0L;
    };
    for (int y = 0; y < PictureH; ++y)
        for (int x = 0; x < PictureW; ++x) {
            long sum[3] = {0, 0, 0}, weight = 0;
            const int row = y + CropY;
            for (int sy = row * H / ScaledH; sy < H && sy <= (row + 1) * H / ScaledH; ++sy)
                for (int sx = x * W / ScaledW; sx < W && sx <= (x + 1) * W / ScaledW; ++sx) {
                    const long w = overlap(row, sy, ScaledH, H) * overlap(x, sx, ScaledW, W);
                    const Rgb c = B.At(sx, sy);
                    sum[0] += w * c.r, sum[1] += w * c.g, sum[2] += w * c.b;
                    weight += w;
                }
            // Every shown pixel covers some source pixel, so weight is never 0.
            for (long v : sum)
                out.rgb.push_back(std::uint8_t((v + weight / 2) / weight)); // cppcheck-suppress zerodiv
        }
    return out;
}

} // namespace

// A pair of two sizes opens: B is scaled to cover A, centred and cropped, one line on
// stderr says so, and the first tick is exact against the cover worked out here.
TEST_F(WindowTest, PairOfTwoSizesShowsBScaledToCoverA)
{
    const std::string file = Fixtures + "/other-size.png";
    const Picture b = CoverOf(DecodePngFile(file));
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {PICTURE_A, file});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, A(), b); })) << difference;
    EXPECT_EQ(program.Stderr(),
              "reveal: " + file + ": 600 x 400 scaled by 0.85 to 510 x 340, cropped to 510 x 285 at 0, 27\n");
    CloseWithF12(program, w);
}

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

// The same with a 1600 x 1200 WebP pair: reduced by libwebp's own scaling while it
// decodes, every pixel what dwebp gives scaled to 600 x 450.
TEST_F(WindowTest, WebPPairLargerThanTheScreenIsReducedByLibwebp)
{
    const std::string a = Fixtures + "/webp-jxl/large-a.webp", b = Fixtures + "/webp-jxl/large-b.webp";
    const Picture scaledA = DecodeWithTool(a, 600, 450), scaledB = DecodeWithTool(b, 600, 450);
    SmallScreen screen;
    ASSERT_NE(screen.x, nullptr);
    auto program = screen.Run({a, b});
    const Window w = program->FindWindow(Patience, screen.x);
    ASSERT_NE(w, 0u) << program->Stderr();
    auto shows = [&](std::string* Difference) {
        const Screenshot shot = Capture(w, screen.x);
        if (shot.width != 600 || shot.height != 450) {
            *Difference = "window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
            return false;
        }
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (!(shot.At(x, y) == Blend(scaledA.At(x, y), scaledB.At(x, y), 1))) {
                    *Difference = "pixel " + std::to_string(x) + "," + std::to_string(y);
                    return false;
                }
        return true;
    };
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return shows(&difference); })) << difference;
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

// Picture B of 600 x 400 enlarged to cover a 600 x 450 frame, worked out here from the
// rule: factor 450 / 400, so 675 x 450, columns 37 to 636 kept; each shown pixel's
// centre between the two nearest source pixels on each side, weighted by nearness, the
// outermost repeated; rounded to nearest.
Picture EnlargedCoverOf(const Picture& B)
{
    constexpr int W = 600, H = 400, ScaledW = 675, ScaledH = 450, FrameW = 600, FrameH = 450, CropX = 37;
    // Source pixel and weights (out of 2 x Scaled) for shown pixel i: its centre lies at
    // ((2i + 1) x Stored - Scaled) / (2 x Scaled).
    auto taps = [](int i, int Stored, int Scaled) {
        const long at = long(2 * i + 1) * Stored - Scaled, whole = 2L * Scaled;
        if (at <= 0)
            return std::array<long, 3>{0, whole, 0};
        if (at / whole >= Stored - 1)
            return std::array<long, 3>{Stored - 1, whole, 0};
        return std::array<long, 3>{at / whole, whole - at % whole, at % whole};
    };
    Picture out;
    out.width = FrameW;
    out.height = FrameH;
    for (int y = 0; y < FrameH; ++y)
        for (int x = 0; x < FrameW; ++x) {
            const auto across = taps(x + CropX, W, ScaledW), down = taps(y, H, ScaledH);
            long sum[3] = {0, 0, 0}, weight = 0;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c) {
                    const long w = down[size_t(1 + r)] * across[size_t(1 + c)];
                    if (w == 0)
                        continue;
                    const Rgb p = B.At(int(across[0]) + c, int(down[0]) + r);
                    sum[0] += w * p.r, sum[1] += w * p.g, sum[2] += w * p.b;
                    weight += w;
                }
            // Every shown pixel covers some source pixel, so weight is never 0.
            for (long v : sum)
                out.rgb.push_back(std::uint8_t((v + weight / 2) / weight)); // cppcheck-suppress zerodiv
        }
    return out;
}

} // namespace

// On an 800 x 600 screen a 1600 x 1200 A is shown at 3/8, 600 x 450, and a 600 x 400 B
// is enlarged straight to cover that frame in one resampling; the line on stderr tells
// the rule at the pair's own size.
TEST_F(WindowTest, PairOfTwoSizesReducedToFitIsScaledOnceToTheShownFrame)
{
    SmallScreen screen;
    ASSERT_NE(screen.x, nullptr);
    const std::string file = Fixtures + "/other-size.png";
    const Picture a = DecodeJpegFile(Fixtures + "/large-a.jpg", 3), b = EnlargedCoverOf(DecodePngFile(file));
    auto program = screen.Run({Fixtures + "/large-a.jpg", file});
    const Window w = program->FindWindow(Patience, screen.x);
    ASSERT_NE(w, 0u) << program->Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] {
        const Screenshot shot = Capture(w, screen.x);
        if (shot.width != a.width || shot.height != a.height) {
            difference = "window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
            return false;
        }
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (!(shot.At(x, y) == Blend(a.At(x, y), b.At(x, y), 1))) {
                    difference = "pixel " + std::to_string(x) + "," + std::to_string(y);
                    return false;
                }
        return true;
    })) << difference;
    EXPECT_EQ(program->Stderr(),
              "reveal: " + file + ": 600 x 400 scaled by 3 to 1800 x 1200, cropped to 1600 x 1200 at 100, 0\n");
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
    ExpectRefused(f.a, f.b, f.message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileFault,
    ::testing::Values(
        Fault{"Missing", Fixtures + "/missing.jpg", PICTURE_B,
              Fixtures + "/missing.jpg: cannot be opened: No such file or directory"},
        Fault{"Folder", PICTURE_A, Fixtures, Fixtures + ": is a folder, not a picture file"},
        Fault{"Empty", PICTURE_A, Fixtures + "/empty.jpg", Fixtures + "/empty.jpg: is empty"},
        Fault{"Device", "/dev/zero", PICTURE_B, "/dev/zero: not a JPEG, PNG, WebP, HEIC, AVIF, TIFF or JPEG XL file"},
        Fault{"NotAPicture", README_FILE, PICTURE_B,
              std::string(README_FILE) + ": not a JPEG, PNG, WebP, HEIC, AVIF, TIFF or JPEG XL file"},
        Fault{"DamagedJpeg", Fixtures + "/corrupt.jpg", PICTURE_B,
              Fixtures + "/corrupt.jpg: cannot be decoded (Quantization table 0x03 was not defined)"},
        Fault{"CutPng", Fixtures + "/cut.png", PICTURE_B,
              Fixtures + "/cut.png: cannot be decoded (PNG error: the file ends before the picture does)"},
        Fault{"Cmyk", Fixtures + "/cmyk.jpg", Fixtures + "/cmyk.jpg",
              Fixtures + "/cmyk.jpg: a CMYK picture, which cannot be turned into RGB; save it as RGB"},
        Fault{"OverTheLimit", PICTURE_A, Fixtures + "/huge.jpg",
              Fixtures + "/huge.jpg: Picture of 20000 x 20000 pixels is over the size limit (16384 pixels a side, "
                         "50 megapixels)"},
        Fault{"OverTheFileSizeLimit", PICTURE_A, Fixtures + "/over-size.jpg",
              Fixtures + "/over-size.jpg: is larger than 512 MiB, more than any picture this program can show needs"}),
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

// Start-up and memory with two large files (REVEAL_BENCH_A, REVEAL_BENCH_B, both of one
// format, opaque), as scripts/bench generates them: from the process's start to the
// first tick on screen, and the peak resident memory once it runs. JPEG and PNG files
// are decoded here and the pixel watched must be exact; files of other formats are
// known by the PNG files of the same pixels (REVEAL_BENCH_REF_A, _B) within the
// difference their encoders leave.
TEST_F(WindowTest, DISABLED_MeasureStartUpWithLargeFiles)
{
    const char* pathA = std::getenv("REVEAL_BENCH_A");
    const char* pathB = std::getenv("REVEAL_BENCH_B");
    ASSERT_TRUE(pathA && pathB) << "set REVEAL_BENCH_A and REVEAL_BENCH_B";
    const std::string nameA = pathA;
    const auto endsWith = [&](const char* end) { return nameA.size() > 4 && nameA.substr(nameA.size() - 4) == end; };
    const bool jpeg = endsWith(".jpg"), other = !jpeg && !endsWith(".png");
    const char* refA = other ? std::getenv("REVEAL_BENCH_REF_A") : pathA;
    const char* refB = other ? std::getenv("REVEAL_BENCH_REF_B") : pathB;
    ASSERT_TRUE(refA && refB) << "set REVEAL_BENCH_REF_A and REVEAL_BENCH_REF_B for " << nameA;
    const bool png = !jpeg;
    const int tolerance = other ? 12 : 0;
    // 4000 x 3000 on 1920 x 1080 less the frame allowance: a quarter, 1000 x 750.
    constexpr int Shown = 1000, Factor = 4, cx = 500, cy = 375;
    Picture a = png ? DecodePngFile(refA) : DecodeJpegFile(pathA, 8 / Factor);
    Picture b = png ? DecodePngFile(refB) : DecodeJpegFile(pathB, 8 / Factor);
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
    double startupMs = -1, cpuMs = -1;
    for (int i = 0; i < 20000 && startupMs < 0; ++i) {
        if (w == 0)
            w = program.FindWindow(0);
        if (w == 0 && !program.Stderr().empty())
            break; // refused: its message says why
        if (w != 0) {
            XImage* image = XGetImage(d, w, cx, cy, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                const unsigned long p = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                const Rgb seen{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                const auto near = [&](const Rgb& want) {
                    return std::abs(seen.r - want.r) <= tolerance && std::abs(seen.g - want.g) <= tolerance &&
                           std::abs(seen.b - want.b) <= tolerance;
                };
                if (near(first) || near(after)) {
                    startupMs =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                    cpuMs = ProcCpuMs(std::to_string(program.Pid()));
                }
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
    std::printf("%s pair shown at %d x %d\n", nameA.substr(nameA.size() - 3).c_str(), at.width, at.height);
    std::printf("start-up to first tick drawn: %.1f ms\n", startupMs);
    // Less shaken by other work on the machine than the time on the clock.
    std::printf("CPU time to first tick, all threads: %.0f ms\n", cpuMs);
    std::printf("peak resident memory: %ld KiB\n", ProcStatusKiB(std::to_string(program.Pid()), "VmHWM"));
    CloseWithF12(program, w);
}
