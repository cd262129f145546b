// The fast tick against the literal loop: byte-identical masks and view colours over
// long random pointer walks, for every version of the inner loops this processor runs.
#include "TestSupport.h"

#include "bench/LiteralTick.h"
#include "reveal/Brush.h"
#include "reveal/Reveal.h"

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

// Bit k of bytesToCompare selects byte k of each pixel: 0b1000 compares only the mask in byte 3,
// 0b0111 only the three colour bytes. FAIL returns from this function alone, so the caller has to
// look for the failure itself.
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
    // The seed depends only on the size, so every kernel gets the same pictures and the same walk
    // at that size, and a failure can be repeated.
    std::mt19937 rng(unsigned(w * 7919 + h));
    TBitmap base, brush, fastReveal, fastView, refReveal, refView;
    RandomPicture(base, w, h, rng);
    RandomPicture(fastReveal, w, h, rng);
    RandomPicture(fastView, w, h, rng);
    PrepareBrush(brush);
    PaintBrushRings(brush);
    InitialiseMask(fastReveal);
    // Both sides must start from the same mask and view, random bytes included, or they would
    // differ before the first tick. The mask is therefore initialised before this line.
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
        // The last tick is compared whatever the interval: 400 ticks at every 25th gives ticks 0,
        // 25 and so on to 375, then 399.
        if (t % compareEvery == 0 || t == ticks - 1) {
            ExpectSame(fastReveal, refReveal, 0b1000, "mask", t);
            ExpectSame(fastView, refView, 0b0111, "view", t);
            if (::testing::Test::HasFatalFailure())
                break;
        }
    }
    // The kernels are a global choice, so a failed walk leaves the loop by break and still comes
    // through here to restore it.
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
