// The fast tick against the literal loop: byte-identical masks and view colours over
// long random pointer walks, for every version of the inner loops this processor runs.
#include "TestSupport.h"

#include "bench/LiteralTick.h"
#include "reveal/Brush.h"
#include "reveal/Reveal.h"

#include <random>

namespace {

void RandomPicture(TBitmap& b, int w, int h, std::mt19937& rng)
{
    Fill32(b, w, h, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y) {
        Byte* p = b.ScanLine(y);
        for (int x = 0; x < w * 4; ++x)
            p[x] = static_cast<Byte>(rng());
    }
}

// A walk that jumps, rests, sweeps and visits every edge, corner and far outside.
class PointerWalk {
public:
    PointerWalk(int w, int h, std::mt19937& rng)
        : W(w)
        , H(h)
        , Rng(rng)
    {
    }
    TPoint Next()
    {
        if (Steps-- <= 0) {
            Steps = int(Rng() % 40);
            Mode = int(Rng() % 4);
            switch (Mode) {
            case 0: P = {Uniform(-200, W + 200), Uniform(-200, H + 200)}; break;
            case 1: P = {Pick({-76, -75, -74, -1, 0, 1, W - 1, W, W + 74, W + 75}), Uniform(-60, H + 60)}; break;
            case 2: P = {Uniform(-90, W + 90), Pick({-51, -50, -49, 0, H - 1, H, H + 49, H + 50})}; break;
            default: Dir = {Uniform(-9, 9), Uniform(-6, 6)}; break;
            }
            if (Rng() % 50 == 0)
                P = {Pick({-100000, 100000}), Pick({-100000, 100000})};
        }
        if (Mode == 3)
            P = {P.X + Dir.X, P.Y + Dir.Y};
        return P;
    }

private:
    int Uniform(int lo, int hi) { return lo + int(Rng() % unsigned(hi - lo + 1)); }
    int Pick(std::initializer_list<int> v) { return *(v.begin() + Rng() % v.size()); }
    int W, H;
    std::mt19937& Rng;
    int Steps = 0, Mode = 0;
    TPoint P{0, 0}, Dir{0, 0};
};

void ExpectSame(const TBitmap& fast, const TBitmap& literal, int bytesToCompare, const char* what, int tick)
{
    for (int y = 0; y < fast.Height(); ++y) {
        const Byte* f = fast.ScanLine(y);
        const Byte* l = literal.ScanLine(y);
        for (int x = 0; x < fast.Width(); ++x)
            for (int k = 0; k < 4; ++k)
                if (((bytesToCompare >> k) & 1) && f[x * 4 + k] != l[x * 4 + k])
                    FAIL() << what << " differs at " << x << "," << y << " byte " << k << " on tick " << tick;
    }
}

void RunWalk(int w, int h, int ticks, int compareEvery, const TKernels& kernels)
{
    SCOPED_TRACE(std::string(kernels.Name) + " at " + std::to_string(w) + " x " + std::to_string(h));
    std::mt19937 rng(unsigned(w * 7919 + h));
    TBitmap base, brush, fastReveal, fastView, refReveal, refView;
    RandomPicture(base, w, h, rng);
    RandomPicture(fastReveal, w, h, rng);
    RandomPicture(fastView, w, h, rng);
    PrepareBrush(brush);
    PaintBrushRings(brush);
    InitialiseMask(fastReveal);
    refReveal.Assign(&fastReveal);
    refView.Assign(&fastView);
    TActiveArea active;
    active.SetAll(w, h);
    UseKernels(kernels);
    PointerWalk walk(w, h, rng);
    for (int t = 0; t < ticks; ++t) {
        const TPoint p = walk.Next();
        RevealTick(p, brush, base, fastReveal, fastView, active);
        LiteralTick(p, brush, base, refReveal, refView);
        if (t % compareEvery == 0 || t == ticks - 1) {
            ExpectSame(fastReveal, refReveal, 0b1000, "mask", t);
            ExpectSame(fastView, refView, 0b0111, "view", t);
            if (::testing::Test::HasFatalFailure())
                break;
        }
    }
    UseKernels(BestKernels());
}

} // namespace

TEST(Exactness, EveryKernelMatchesTheLiteralLoop)
{
    for (int k = 0; k < KernelCount(); ++k) {
        RunWalk(510, 285, 3000, 1, KernelsAt(k));
        RunWalk(509, 283, 3000, 1, KernelsAt(k));
        RunWalk(37, 5, 2000, 1, KernelsAt(k));
    }
}

TEST(Exactness, LargePicture)
{
    RunWalk(3840, 2160, 400, 25, BestKernels());
}
