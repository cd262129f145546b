// Pairs of two sizes and pairs larger than the screen: B scaled to cover A, and both
// reduced to fit a small screen and kept clear of a panel, every pixel against a
// reference worked out here or decoded by the format's own library.
#include "WindowFixture.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Fixtures = FIXTURES;

} // namespace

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
    return WindowTest::ShowsFirstTick(Capture(W, X), Difference, a, b);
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
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] {
        return ShowsFirstTick(Capture(w, screen.x), &difference, scaledA, scaledB);
    })) << difference;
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
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(Capture(w, screen.x), &difference, a, b); }))
        << difference;
    EXPECT_EQ(program->Stderr(),
              "reveal: " + file + ": 600 x 400 scaled by 3 to 1800 x 1200, cropped to 1600 x 1200 at 100, 0\n");
}

namespace {

// A tiny or long thin pair: its size, the side of the blocks of one colour it is
// painted in (so that the fitted reduction keeps every block's colour exactly), and
// the window it must open: at least the brush's 150 x 100.
struct ExtremeShape {
    const char* name;
    int width, height, block;
    int windowW, windowH;
};
std::ostream& operator<<(std::ostream& os, const ExtremeShape& c)
{
    return os << c.name;
}
struct ExtremeShapes : WindowTest, ::testing::WithParamInterface<ExtremeShape> { };

// Block (X, Y)'s colour in picture A (Seed 0) or B (Seed 1).
Rgb BlockColour(int X, int Y, int Seed)
{
    return Seed == 0 ? Rgb{(X * 37 + 11) & 255, (Y * 91 + 200) & 255, 40}
                     : Rgb{220, (X * 53) & 255, (Y * 29 + 7) & 255};
}

std::string WriteBlocks(const ExtremeShape& c, int Seed)
{
    TPngLayout png;
    png.Width = c.width;
    png.Height = c.height;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const Rgb p = BlockColour(x / c.block, y / c.block, Seed);
            png.Rows.insert(png.Rows.end(), {std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b)});
        }
    const std::string path =
        testing::TempDir() + c.name + (Seed == 0 ? "-a-" : "-b-") + std::to_string(getpid()) + ".png";
    EXPECT_TRUE(WriteBytes(path, EncodePng(png)));
    return path;
}

// What the window shows before the first tick: the blocks reduced to one pixel each,
// centred on whole pixels, the rest the grey around a picture (96, 96, 96).
Picture Centred(const ExtremeShape& c, int Seed)
{
    const int shownW = c.width / c.block, shownH = c.height / c.block;
    const int left = (c.windowW - shownW) / 2, top = (c.windowH - shownH) / 2;
    Picture out;
    out.width = c.windowW;
    out.height = c.windowH;
    for (int y = 0; y < c.windowH; ++y)
        for (int x = 0; x < c.windowW; ++x) {
            const bool inside = x >= left && x < left + shownW && y >= top && y < top + shownH;
            const Rgb p = inside ? BlockColour(x - left, y - top, Seed) : Rgb{96, 96, 96};
            out.rgb.insert(out.rgb.end(), {std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b)});
        }
    return out;
}

} // namespace

// A pair too small for the brush, or so long and thin that its fitted window would
// be a sliver, opens a window of the brush's size at least, the picture's pixels exact
// and centred and the rest one neutral grey, in A and B alike.
TEST_P(ExtremeShapes, OpenAWindowOfTheBrushsSizeWithThePictureCentred)
{
    const ExtremeShape& c = GetParam();
    const std::string a = WriteBlocks(c, 0), b = WriteBlocks(c, 1);
    const Picture wantA = Centred(c, 0), wantB = Centred(c, 1);
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {a, b});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, wantA, wantB); })) << difference;
    CloseWithF12(program, w);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExtremeShapes,
                         ::testing::Values(ExtremeShape{"OnePixel", 1, 1, 1, 150, 100},
                                           ExtremeShape{"LongAndThin", 8000, 40, 8, 1000, 100},
                                           ExtremeShape{"TallAndNarrow", 2, 600, 1, 150, 600}),
                         [](const auto& info) { return std::string(info.param.name); });
