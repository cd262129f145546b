// The view shared by both pictures: the zoom keeps the picture point under the pointer,
// the steps meet 1:1 and 2:1 exactly, the clamping keeps the window covered, and the
// rendered pixels are the full picture's (at 1:1), its blocks (above), an area average
// within the stated bound (below), and the same for picture B of another size.
#include "TestSupport.h"

#include "pictures/Scaling.h"
#include "view/Resample.h"
#include "view/View.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace {

// A picture whose every pixel differs from its neighbours: x and y in the bytes.
std::unique_ptr<TBitmap> Numbered(int Width, int Height)
{
    auto b = std::make_unique<TBitmap>();
    Fill32(*b, Width, Height, 0, 0, 0, 255);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            Byte* p = b->ScanLine(y) + x * 4;
            p[0] = Byte(x), p[1] = Byte(y), p[2] = Byte((x >> 8) | (y >> 8) << 4);
        }
    return b;
}

// Noise over a ramp: detail at every scale, so that a misplaced footprint shows.
std::unique_ptr<TBitmap> Photo(int Width, int Height, int Seed)
{
    auto b = std::make_unique<TBitmap>();
    Fill32(*b, Width, Height, 0, 0, 0, 0);
    std::mt19937 rng{unsigned(Seed)};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int k = 0; k < 4; ++k)
                b->ScanLine(y)[x * 4 + k] = Byte((x + 2 * y) * 200 / (Width + 2 * Height) + int(rng() % 56));
    return b;
}

std::uint32_t At(const TBitmap& B, int X, int Y)
{
    std::uint32_t v;
    std::memcpy(&v, B.ScanLine(Y) + X * 4, 4);
    return v;
}

// The picture covers the window: the origin is clamped on both sides.
void ExpectCovered(const TView& V)
{
    const double s = V.Scale();
    EXPECT_GE(V.Origin().X, 0);
    EXPECT_GE(V.Origin().Y, 0);
    EXPECT_LE(V.Origin().X, std::max(0.0, V.PictureWidth() - V.WindowWidth() / s) + 1e-9);
    EXPECT_LE(V.Origin().Y, std::max(0.0, V.PictureHeight() - V.WindowHeight() / s) + 1e-9);
}

} // namespace

TEST(View, ZoomKeepsThePicturePointUnderThePointerOrClamps)
{
    // 4000 x 3000 shown at a quarter, 1000 x 750.
    const TPoint pointers[] = {{500, 375}, {0, 0}, {999, 749}, {0, 375}, {500, 749}, {999, 0}, {123, 456}};
    const int steps[] = {-7, -4, -1, 0, 1, 4, 9, 20};
    for (int step : steps)
        for (TPoint p : pointers)
            for (TPoint start : {TPoint{0, 0}, TPoint{1200, 900}}) {
                SCOPED_TRACE(Format("step %d at %d, %d from %d, %d", step, p.X, p.Y, start.X, start.Y));
                TView v(1000, 750, 4000, 3000, 0.25);
                v.ZoomToStep(-2, {500, 375});
                v.PanPicture(-start.X, -start.Y);
                const TPicturePoint before = v.PictureAt(p);
                v.ZoomToStep(step, p);
                EXPECT_FALSE(v.AtFit());
                EXPECT_EQ(v.Scale(), std::pow(2.0, step / 4.0));
                ExpectCovered(v);
                // Within half a window pixel, unless the origin sits on a clamp bound.
                const TPicturePoint shown = v.WindowAt(before);
                const double maxX = 4000 - 1000 / v.Scale(), maxY = 3000 - 750 / v.Scale();
                if (v.Origin().X > 0 && v.Origin().X < maxX - 1e-9) {
                    EXPECT_NEAR(shown.X, p.X + 0.5, 0.5);
                }
                if (v.Origin().Y > 0 && v.Origin().Y < maxY - 1e-9) {
                    EXPECT_NEAR(shown.Y, p.Y + 0.5, 0.5);
                }
                // From the middle, the centre is never clamped.
                if (start.X == 0 && p.X == 500 && p.Y == 375) {
                    EXPECT_NEAR(shown.X, p.X + 0.5, 0.5);
                    EXPECT_NEAR(shown.Y, p.Y + 0.5, 0.5);
                }
            }
}

TEST(View, StepsMeetOneToOneAndTwoToOneExactlyAndReturnToFit)
{
    TView v(1000, 750, 4000, 3000, 0.25);
    std::vector<double> scales;
    for (int i = 0; i < 40; ++i) {
        v.ZoomStep(1, {333, 222});
        scales.push_back(v.Scale());
    }
    EXPECT_EQ(scales.front(), std::pow(2.0, -7 / 4.0)); // the first step above a quarter
    EXPECT_EQ(scales.back(), 32.0);                     // and no further
    for (double exact : {1.0, 2.0, 4.0, 8.0})
        EXPECT_NE(std::find(scales.begin(), scales.end(), exact), scales.end()) << exact;
    v.ZoomOneToOne({333, 222});
    EXPECT_EQ(v.Scale(), 1.0);
    EXPECT_EQ(v.Origin().X, std::floor(v.Origin().X)); // whole picture pixels at 1:1
    EXPECT_EQ(v.Origin().Y, std::floor(v.Origin().Y));
    v.ZoomStep(-7, {10, 10});
    EXPECT_FALSE(v.AtFit());
    v.ZoomStep(-1, {10, 10});
    EXPECT_TRUE(v.AtFit());
    EXPECT_EQ(v.Scale(), 0.25);
    EXPECT_EQ(v.Origin().X, 0);
    v.ZoomStep(-3, {10, 10}); // out from fit: stays
    EXPECT_TRUE(v.AtFit());

    // A picture that fits the screen whole: fit is 1:1, and the first step in is 2^(1/4).
    TView small(640, 480, 640, 480, 1);
    small.ZoomOneToOne({5, 5});
    EXPECT_TRUE(small.AtFit());
    small.ZoomStep(1, {5, 5});
    EXPECT_EQ(small.Scale(), std::pow(2.0, 0.25));
    small.ZoomStep(3, {5, 5});
    EXPECT_EQ(small.Scale(), 2.0);
}

TEST(View, PansFollowTheDragAndStayClamped)
{
    TView v(1000, 750, 4000, 3000, 0.25);
    v.ZoomOneToOne({500, 375});
    const TPicturePoint o = v.Origin();
    v.PanWindow(30, -20); // the picture follows: the origin moves the other way
    EXPECT_EQ(v.Origin().X, o.X - 30);
    EXPECT_EQ(v.Origin().Y, o.Y + 20);
    v.ZoomStep(4, {0, 0}); // 2:1: a drag of 30 window pixels is 15 picture pixels
    const TPicturePoint o2 = v.Origin();
    v.PanWindow(-30, 0);
    EXPECT_EQ(v.Origin().X, o2.X + 15);
    v.PanPicture(1, 0);
    EXPECT_EQ(v.Origin().X, o2.X + 14);
    v.PanWindow(100000, 100000);
    EXPECT_EQ(v.Origin().X, 0);
    EXPECT_EQ(v.Origin().Y, 0);
    v.PanPicture(-100000, -100000);
    EXPECT_EQ(v.Origin().X, 4000 - 500);
    EXPECT_EQ(v.Origin().Y, 3000 - 375);
}

TEST(ViewLevels, EachLevelIsTheTwoByTwoMeanAndTheyTakeAThirdMore)
{
    TPictureLevels levels(Photo(201, 150, 1));
    ASSERT_EQ(levels.Count(), 9); // 201 x 150 down to 1 x 1
    EXPECT_EQ(levels.Level(1).Width(), 101);
    EXPECT_EQ(levels.Level(1).Height(), 75);
    const TBitmap& full = levels.Level(0);
    const TBitmap& half = levels.Level(1);
    // Every pixel and byte, the odd last column's included.
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 101; ++x)
            for (int k = 0; k < 4; ++k) {
                int sum = 0, n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (2 * x + dx < 201 && 2 * y + dy < 150)
                            sum += full.ScanLine(2 * y + dy)[(2 * x + dx) * 4 + k], ++n;
                ASSERT_EQ(half.ScanLine(y)[x * 4 + k], (sum + n / 2) / n) << x << "," << y << " byte " << k;
            }
    const size_t whole = size_t(full.Stride()) * 150;
    EXPECT_LE(levels.MemoryBytes() - whole, whole / 3 + 4 * (201 + 150 + 9) * 2);
    TPictureLevels moved = std::move(levels);
    EXPECT_EQ(moved.Width(), 201);
}

TEST(ViewRender, OneToOneIsTheFullPicturesCropAndTwoToOneItsBlocks)
{
    TPictureLevels levels(Numbered(400, 300));
    TBitmap fitted;
    Fill32(fitted, 100, 75, 1, 2, 3, 4);
    TViewSource source{&fitted, &levels, {}};
    TView v(100, 75, 400, 300, 0.25);
    TBitmap out;
    EXPECT_EQ(RenderView(v, source, out), TViewPixels::Fitted);
    EXPECT_EQ(LargestDifference(out, fitted), 0);

    v.ZoomOneToOne({37, 61});
    ASSERT_EQ(RenderView(v, source, out), TViewPixels::Exact);
    const int left = int(v.Origin().X), top = int(v.Origin().Y);
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(At(out, x, y), At(levels.Level(0), left + x, top + y)) << x << "," << y;

    for (int step : {4, 8, 12}) {
        v.ZoomToStep(step, {37, 61});
        v.PanWindow(step == 8 ? 3 : 0, 1); // off the block grid of the picture's pixels
        ASSERT_EQ(RenderView(v, source, out), TViewPixels::Nearest);
        const int n = 1 << (step / 4);
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 100; ++x) {
                const TPicturePoint p = v.PictureAt({x, y});
                ASSERT_EQ(At(out, x, y), At(levels.Level(0), int(p.X), int(p.Y))) << x << "," << y;
            }
        // Every block that the window does not cut is n x n.
        const int phaseX = int(std::lround(v.Origin().X * n)) % n, phaseY = int(std::lround(v.Origin().Y * n)) % n;
        for (int y = (n - phaseY) % n; y + n <= 75; y += n)
            for (int x = (n - phaseX) % n; x + n <= 100; x += n)
                for (int d = 0; d < n * n; ++d)
                    ASSERT_EQ(At(out, x + d % n, y + d / n), At(out, x, y)) << x << "," << y;
    }
}

TEST(ViewRender, BeforeTheFullResolutionTheFittedPixelsAreEnlarged)
{
    auto fitted = Numbered(100, 75);
    TView v(100, 75, 400, 300, 0.25);
    v.ZoomToStep(4, {20, 30});
    TBitmap out;
    ASSERT_EQ(RenderView(v, {fitted.get(), nullptr, {}}, out), TViewPixels::FittedEnlarged);
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x) {
            const TPicturePoint p = v.PictureAt({x, y});
            ASSERT_EQ(At(out, x, y), At(*fitted, int(p.X / 4), int(p.Y / 4))) << x << "," << y;
        }
}

TEST(ViewRender, KeepsTheMaskByteWhenAsked)
{
    TPictureLevels levels(Numbered(400, 300));
    TView v(100, 75, 400, 300, 0.25);
    TBitmap out;
    Fill32(out, 100, 75, 9, 9, 9, 77);
    TBitmap plain;
    for (int step : {-3, 0, 5}) {
        v.ZoomToStep(step, {50, 30});
        RenderView(v, {nullptr, &levels, {}}, out, true);
        RenderView(v, {nullptr, &levels, {}}, plain);
        EXPECT_EQ(LargestDifference(out, plain), 0) << step; // the colours alike
        for (int y = 0; y < 75; y += 7)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(out.ScanLine(y)[x * 4 + 3], 77) << step << ": " << x << "," << y;
    }
}

namespace {

// The exact area-weighted mean of channel K of Full over the footprint of window pixel
// (X, Y), and the bound the rendering keeps to: L / 2 for the levels' rounding, 0.6 for
// the weights' and the result's, and for every level pixel the footprint cuts, its share
// of the footprint times the spread of the full pixels in it.
struct TExact {
    double Mean = 0, Bound = 0;
};
// Level is the level rendered from: by default the finest at most as fine as the window.
TExact ExactMean(const TBitmap& Full, const TView& V, int X, int Y, int K, int Level = -1)
{
    const double s = V.Scale();
    int level = 0;
    while (std::ldexp(s, level + 1) <= 1)
        ++level;
    if (Level >= 0)
        level = Level;
    const int n = 1 << level;
    const double x0 = V.Origin().X + X / s, x1 = std::min(V.Origin().X + (X + 1) / s, double(Full.Width()));
    const double y0 = V.Origin().Y + Y / s, y1 = std::min(V.Origin().Y + (Y + 1) / s, double(Full.Height()));
    const double area = (x1 - x0) * (y1 - y0);
    auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    TExact e;
    e.Bound = level / 2.0 + 0.6;
    for (int j = int(y0) / n * n; j < y1; j += n)
        for (int i = int(x0) / n * n; i < x1; i += n) {
            const double share = overlap(x0, x1, i, i + n) * overlap(y0, y1, j, j + n) / area;
            int lo = 255, hi = 0;
            for (int y = j; y < j + n; ++y)
                for (int x = i; x < i + n; ++x) {
                    const int v = Full.ScanLine(y)[x * 4 + K];
                    lo = std::min(lo, v), hi = std::max(hi, v);
                    e.Mean += overlap(x0, x1, x, x + 1) * overlap(y0, y1, y, y + 1) / area * v;
                }
            if (share < double(n * n) / area - 1e-12)
                e.Bound += share * (hi - lo);
        }
    return e;
}

} // namespace

TEST(ViewRender, BetweenFitAndOneToOneIsTheAreaAverageWithinTheBound)
{
    // Sides that are multiples of the coarsest level used, so that no level pixel
    // stands for fewer full pixels than its square.
    TPictureLevels levels(Photo(256, 192, 2));
    TView v(64, 48, 256, 192, 0.25);
    TBitmap out;
    int cases = 0;
    for (int step = -7; step <= -1; ++step)
        for (TPoint p : {TPoint{32, 24}, TPoint{3, 45}, TPoint{63, 0}}) {
            v.ZoomToStep(step, p);
            v.PanWindow(step % 2, step % 3); // fractional origins
            ASSERT_EQ(RenderView(v, {nullptr, &levels, {}}, out), TViewPixels::Averaged);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const TExact e = ExactMean(levels.Level(0), v, x, y, k);
                        const double off = std::abs(out.ScanLine(y)[x * 4 + k] - e.Mean);
                        ASSERT_LE(off, e.Bound) << "step " << step << " at " << x << "," << y;
                    }
            ++cases;
        }
    EXPECT_EQ(cases, 21);
}

TEST(ViewRender, OneToTwoAndOneToFourOffTheirLevelsGridAreAsSharpAsTheFinerLevel)
{
    // At 1:2^n a window pixel is a pixel of level n only where the origin lies on that
    // level's grid; off it, the bound is that of level n - 1 (no more than the exact mean
    // at 1:2), not a mix of four level n pixels.
    TPictureLevels levels(Photo(512, 384, 8));
    TView v(64, 48, 512, 384, 0.125);
    TBitmap out;
    struct TCase {
        int Step;
        TPoint Pan;     // in picture pixels, after zooming from fit about the corner
        bool FromAbove; // or zoomed in about (17, 9), out about (40, 30): fractional
        int Level;      // the level whose bound holds
    };
    // From fit about the corner, 1:2 puts the origin at (3, 3), 1:4 at (2, 2).
    const TCase cases[] = {
        {-4, {-1, -1}, false, 1}, {-4, {0, 0}, false, 0}, {-4, {-2, 0}, false, 0}, {-4, {0, 0}, true, 0},
        {-8, {-2, -2}, false, 2}, {-8, {0, 0}, false, 1}, {-8, {-1, 0}, false, 1}, {-8, {0, 0}, true, 1},
    };
    for (const TCase& c : cases) {
        v.Fit();
        if (c.FromAbove) {
            v.ZoomToStep(c.Step + 1, {17, 9});
            v.ZoomToStep(c.Step, {40, 30});
        } else {
            v.ZoomToStep(c.Step, {0, 0});
            v.PanPicture(c.Pan.X, c.Pan.Y);
        }
        SCOPED_TRACE(Format("1:%d at %g, %g", 1 << (-c.Step / 4), v.Origin().X, v.Origin().Y));
        ASSERT_EQ(RenderView(v, {nullptr, &levels, {}}, out), TViewPixels::Averaged);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int k = 0; k < 4; ++k) {
                    const TExact e = ExactMean(levels.Level(0), v, x, y, k, c.Level);
                    ASSERT_LE(std::abs(out.ScanLine(y)[x * 4 + k] - e.Mean), e.Bound) << x << "," << y;
                }
    }
}

TEST(ViewRender, PicturesOfTwoSizesStayRegisteredAtEveryZoom)
{
    // B is A at twice the size with 16 columns of other pixels either side: covering
    // A's frame it is halved and cropped by 8.
    auto a = Photo(120, 90, 3);
    auto b = Photo(272, 180, 4);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x)
            std::memcpy(b->ScanLine(y) + (16 + x) * 4, a->ScanLine(y / 2) + x / 2 * 4, 4);
    const TCoverMap cover = TCoverMap::FromPlan(PlanCover(272, 180, 120, 90));
    EXPECT_EQ(cover.ScaleX, 2);
    EXPECT_EQ(cover.CropX, 8);
    TPictureLevels levelsA(std::move(a)), levelsB(std::move(b));
    TView v(60, 45, 120, 90, 0.5);
    TBitmap outA, outB;
    for (int step : {-3, -2, 0, 4, 8, 20})
        for (TPoint p : {TPoint{30, 22}, TPoint{0, 44}, TPoint{59, 7}}) {
            SCOPED_TRACE(Format("step %d at %d, %d", step, p.X, p.Y));
            v.ZoomToStep(step, p);
            RenderView(v, {nullptr, &levelsA, {}}, outA);
            RenderView(v, {nullptr, &levelsB, cover}, outB);
            // The averages may round a weight differently; a pixel's drift would be far more.
            EXPECT_LE(LargestDifference(outA, outB), step < 0 ? 1 : 0);
        }
}

TEST(ViewRender, TheWideLoopsGiveTheSameBytes)
{
    if (!WideLoops())
        GTEST_SKIP() << "this processor runs only the narrow loops";
    // Odd sides, so that every loop's tail runs too; B a hair taller than A's frame, so
    // that at 1:2 off the grid its footprints reach four rows.
    TPictureLevels levels(Photo(301, 203, 5)), taller(Photo(301, 206, 6));
    const TCoverMap cover{1, 1.01, 0, 0};
    TView v(77, 51, 301, 203, 0.25);
    TBitmap wide, narrow, kept;
    for (int step = -7; step <= -1; ++step) {
        v.ZoomToStep(step, {40, 20});
        for (const TViewSource& source : {TViewSource{nullptr, &levels, {}}, TViewSource{nullptr, &taller, cover}}) {
            RenderView(v, source, wide);
            UseWideLoops(false);
            RenderView(v, source, narrow);
            UseWideLoops(true);
            EXPECT_EQ(LargestDifference(wide, narrow), 0) << "step " << step;
            // Keeping the mask byte, through the wide loops and the narrow tail alike.
            Fill32(kept, 77, 51, 9, 9, 9, 77);
            RenderView(v, source, kept, true);
            EXPECT_EQ(LargestDifference(wide, kept), 0) << "step " << step;
            for (int x : {0, 40, 75, 76})
                EXPECT_EQ(kept.ScanLine(50)[x * 4 + 3], 77) << "step " << step << " at " << x;
        }
    }
}

TEST(ViewRender, SwitchingTheLoopsWhileTwoBandsRenderChangesNoByte)
{
    // The switch is read by the render's second thread while this one writes it: safe
    // (ThreadSanitizer would say otherwise), and either loop gives the same bytes.
    TPictureLevels levels(Photo(1600, 1200, 7));
    TView v(800, 640, 1600, 1200, 0.5);
    v.ZoomToStep(-3, {400, 300});
    TBitmap before, during;
    RenderView(v, {nullptr, &levels, {}}, before);
    const bool wide = WideLoops();
    std::atomic<bool> done{false};
    std::thread flip([&] {
        for (bool on = false; !done.load(); on = !on)
            UseWideLoops(on);
    });
    int differing = 0;
    for (int round = 0; round < 20; ++round) {
        RenderView(v, {nullptr, &levels, {}}, during);
        differing += LargestDifference(before, during) != 0;
    }
    done = true;
    flip.join();
    UseWideLoops(wide);
    EXPECT_EQ(differing, 0);
}

TEST(ViewRender, ALargeWindowAveragedInTwoBandsIsTheSame)
{
    // 1024 x 512: averaged on two threads, a band each; every row checked against the
    // exact mean, the rows at the seam among them.
    TPictureLevels levels(Photo(2048, 1024, 6));
    TView v(1024, 512, 2048, 1024, 0.5);
    v.ZoomToStep(-1, {500, 255});
    TBitmap out;
    ASSERT_EQ(RenderView(v, {nullptr, &levels, {}}, out), TViewPixels::Averaged);
    for (int y : {0, 1, 255, 256, 257, 511})
        for (int x = 0; x < 1024; ++x)
            for (int k = 0; k < 4; ++k) {
                const TExact e = ExactMean(levels.Level(0), v, x, y, k);
                ASSERT_LE(std::abs(out.ScanLine(y)[x * 4 + k] - e.Mean), e.Bound) << x << "," << y;
            }
}

namespace {

// A picture smaller than its window along a side: where the view is zoomed to, the
// window pixels the picture should cover, and how they are rendered.
struct TSmallCase {
    const char* Name;
    int PictureWidth, PictureHeight, WindowWidth, WindowHeight;
    double Fit;
    int Step; // the step zoomed to about the window's centre; 99 for fit
    TRect Area;
    TViewPixels Pixels;
};

const TSmallCase SmallCases[] = {
    {"OnePixelAtFit", 1, 1, 150, 100, 1, 99, {74, 49, 75, 50}, TViewPixels::Fitted},
    {"OnePixelAtTwoToOne", 1, 1, 150, 100, 1, 4, {74, 49, 76, 51}, TViewPixels::Nearest},
    {"OnePixelAtTwoToTheQuarter", 1, 1, 150, 100, 1, 1, {74, 49, 76, 51}, TViewPixels::Nearest},
    {"LongAtFit", 8000, 40, 1000, 100, 0.125, 99, {0, 47, 1000, 52}, TViewPixels::Fitted},
    {"LongAtOneToOne", 8000, 40, 1000, 100, 0.125, 0, {0, 30, 1000, 70}, TViewPixels::Exact},
    {"LongAtOneToFour", 8000, 40, 1000, 100, 0.125, -8, {0, 45, 1000, 55}, TViewPixels::Averaged},
    {"LongBetweenSteps", 8000, 40, 1000, 100, 0.125, -6, {0, 42, 1000, 57}, TViewPixels::Averaged},
    {"TallAtFit", 3, 60, 150, 100, 1, 99, {73, 20, 76, 80}, TViewPixels::Fitted},
    {"OnePixelNarrower", 149, 100, 150, 100, 1, 99, {0, 0, 149, 100}, TViewPixels::Fitted},
};

struct SmallPicture : ::testing::TestWithParam<TSmallCase> { };

} // namespace

// A picture smaller than the window is centred on whole window pixels and shown exactly
// there; everything else is the one background, in picture A and B alike (B's mask byte
// kept), so that the brush reveals nothing there. The centring holds through zooms and
// pans, and the window point over the picture's first pixel maps to it.
TEST_P(SmallPicture, IsCentredOnTheBackground)
{
    const TSmallCase& c = GetParam();
    TPictureLevels levels(Numbered(c.PictureWidth, c.PictureHeight));
    TBitmap fitted;
    fitted.Assign(Numbered(c.PictureWidth, c.PictureHeight).get());
    if (c.Fit != 1)
        BoxReduce(fitted, TPictureScale{1, int(std::lround(1 / c.Fit))});
    TView v(c.WindowWidth, c.WindowHeight, c.PictureWidth, c.PictureHeight, c.Fit);
    const TPoint centre{c.WindowWidth / 2, c.WindowHeight / 2};
    if (c.Step != 99)
        v.ZoomToStep(c.Step, centre);
    // Drags and zooms about a point in the margin keep it centred.
    const TView settled = v;
    v.PanWindow(7, -9);
    v.PanWindow(-7, 9);
    EXPECT_EQ(v.PictureArea(), settled.PictureArea());
    EXPECT_EQ(v.Origin().Y, settled.Origin().Y);
    ASSERT_EQ(v.PictureArea(), c.Area) << v.PictureArea().Left << "," << v.PictureArea().Top << " "
                                       << v.PictureArea().Right << "," << v.PictureArea().Bottom;
    const TPicturePoint first = v.PictureAt({c.Area.Left, c.Area.Top});
    EXPECT_NEAR(first.Y, 0.5 / v.Scale(), 1e-9);

    const TViewSource source{&fitted, &levels, {}};
    TBitmap base, reveal;
    ASSERT_EQ(RenderView(v, source, base), c.Pixels);
    Fill32(reveal, c.WindowWidth, c.WindowHeight, 9, 9, 9, 77);
    RenderView(v, {&fitted, nullptr, {}}, reveal, true);
    TBitmap inner;
    RenderView(v.OfPictureArea(), source, inner);
    const Byte grey[4] = {Byte(GetBValue(ViewBackground)), Byte(GetGValue(ViewBackground)),
                          Byte(GetRValue(ViewBackground)), 0};
    for (int y = 0; y < c.WindowHeight; ++y)
        for (int x = 0; x < c.WindowWidth; ++x) {
            const Byte* p = base.ScanLine(y) + x * 4;
            const Byte* r = reveal.ScanLine(y) + x * 4;
            ASSERT_EQ(r[3], 77) << x << "," << y;
            const bool inside = x >= c.Area.Left && x < c.Area.Right && y >= c.Area.Top && y < c.Area.Bottom;
            if (!inside) {
                ASSERT_EQ(std::memcmp(p, grey, 4), 0) << x << "," << y;
                ASSERT_EQ(std::memcmp(r, grey, 3), 0) << x << "," << y;
                continue;
            }
            ASSERT_EQ(At(base, x, y), At(inner, x - c.Area.Left, y - c.Area.Top)) << x << "," << y;
            if (c.Pixels == TViewPixels::Fitted) {
                ASSERT_EQ(At(base, x, y), At(fitted, x - c.Area.Left, y - c.Area.Top)) << x << "," << y;
            }
            if (c.Pixels == TViewPixels::Exact || c.Pixels == TViewPixels::Nearest) {
                const TPicturePoint at = v.PictureAt({x, y});
                const int i = std::min(int(at.X), c.PictureWidth - 1), j = std::min(int(at.Y), c.PictureHeight - 1);
                ASSERT_EQ(At(base, x, y), At(levels.Level(0), i, j)) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(View, SmallPicture, ::testing::ValuesIn(SmallCases),
                         [](const ::testing::TestParamInfo<TSmallCase>& Info) { return Info.param.Name; });

// Picture B of another size, smaller than the window with A: it shows in A's centred
// area only, registered to A, the background around it the same as A's.
TEST(ViewRender, PictureBOfAnotherSizeSharesTheCentredArea)
{
    TPictureLevels a(Numbered(20, 10)), b(Numbered(40, 20));
    const TViewSource sourceA{nullptr, &a, {}}, sourceB{nullptr, &b, {2, 2, 0, 0}};
    TView v(150, 100, 20, 10, 1);
    for (int step : {99, 4, 8}) {
        if (step != 99)
            v.ZoomToStep(step, {3, 3});
        TBitmap outA, outB;
        RenderView(v, sourceA, outA);
        RenderView(v, sourceB, outB);
        const TRect area = v.PictureArea();
        ASSERT_EQ(area.Width(), int(20 * v.Scale())) << step;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 150; ++x) {
                const bool inside = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
                if (!inside) {
                    ASSERT_EQ(At(outB, x, y), At(outA, x, y)) << step << ": " << x << "," << y;
                    continue;
                }
                const TPicturePoint p = v.PictureAt({x, y});
                ASSERT_EQ(At(outB, x, y), At(b.Level(0), int(p.X * 2), int(p.Y * 2))) << step << ": " << x << "," << y;
            }
    }
}
