/*
 * Checks how the brush is stamped into the mask and how a tick blends by that mask and fades it,
 * on a 300 x 200 picture. The mask is byte 3 of the reveal bitmap's pixels, and the brush's
 * strength is byte 0 of its own. The fixture fills the bitmaps from formulas of position and byte,
 * and the tests work out the expected pixels from the same formulas, not from the bitmaps.
 */
#include "TestSupport.h"

#include "reveal/Reveal.h"

namespace {

constexpr int W = 300, H = 200;

Byte BaseAt(int x, int y, int k)
{
    return static_cast<Byte>((x * 3 + y * 5 + k * 40) & 0xFF);
}
Byte RevealAt(int x, int y, int k)
{
    return static_cast<Byte>((x * 7 + y * 2 + k * 90 + 17) & 0xFF);
}
// Every brush pixel different enough that a misplaced row or column shows.
Byte BrushAt(int x, int y)
{
    // The range is 1 to 90, so a brush pixel that lands always changes the mask.
    return static_cast<Byte>((x * 7 + y * 3) % 90 + 1);
}

struct TickFixture : ::testing::Test {
    TBitmap base, reveal, view, brush;
    TActiveArea active;

    void SetUp() override
    {
        Fill32(base, W, H, 0, 0, 0, 0);
        Fill32(reveal, W, H, 0, 0, 0, 0);
        // 0xEE marks the view pixels that no blend has written yet.
        Fill32(view, W, H, 0xEE, 0xEE, 0xEE, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 3; ++k) {
                    base.ScanLine(y)[x * 4 + k] = BaseAt(x, y, k);
                    reveal.ScanLine(y)[x * 4 + k] = RevealAt(x, y, k);
                }
        Fill32(brush, BrushWidth, BrushHeight, 0, 0, 0, 0);
        for (int y = 0; y < BrushHeight; ++y)
            for (int x = 0; x < BrushWidth; ++x)
                brush.ScanLine(y)[x * 4] = BrushAt(x, y);
        active.SetAll(W, H);
    }

    Byte& Mask(int x, int y) { return reveal.ScanLine(y)[x * 4 + 3]; }
    const Byte* ViewPixel(int x, int y) { return view.ScanLine(y) + x * 4; }
    void SetAllMasks(Byte m)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Mask(x, y) = m;
    }
    void ExpectBlend(int x, int y, unsigned m)
    {
        // The weights add up to 255 but the shift divides by 256, so full weight falls just short:
        // a reveal byte of 200 at m = 255 gives 51000 >> 8 = 199.
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(ViewPixel(x, y)[k], (BaseAt(x, y, k) * (255 - m) + RevealAt(x, y, k) * m) >> 8)
                << "pixel " << x << "," << y << " byte " << k << " weight " << m;
    }
};

} // namespace

// The brush lands centred on the pointer wherever the pointer is, cut off at the
// picture's edges as if it went on beyond them.
TEST_F(TickFixture, StampPlacesTheBrushCentredOnThePointer)
{
    const TPoint pointers[] = {
        {150, 100},       {0, 0},        {-74, -49},    {-75, 100},  {150, -50}, {W - 1, H - 1},
        {W + 74, H + 49}, {W + 75, 100}, {150, H + 50}, {10, H - 3}, {W - 2, 5}, {-100000, 100000},
    };
    for (const TPoint& p : pointers) {
        // Stamps add to the mask, so it is reset for each pointer. The sum is at most 3 + 90 = 93,
        // which keeps saturation out of this test.
        SetAllMasks(3);
        StampBrush(p, brush, reveal, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int bx = x - (p.X - BrushOffsetX), by = y - (p.Y - BrushOffsetY);
                const bool under = bx >= 0 && bx < BrushWidth && by >= 0 && by < BrushHeight;
                ASSERT_EQ(Mask(x, y), under ? 3 + BrushAt(bx, by) : 3)
                    << "pointer " << p.X << "," << p.Y << " pixel " << x << "," << y;
            }
    }
}

TEST_F(TickFixture, MaskSaturatesBlendsAndFades)
{
    // The mask takes the brush value, stops at 255, serves as the blend weight and then loses 10,
    // stopping at 0: 250 + 85 blends at 255 and leaves 245, 11 + 0 blends at 11 and leaves 1.
    struct Case {
        Byte start;
        Byte brushValue;
        unsigned blendWeight; // 0: the view pixel must stay as it was
        Byte after;
    } cases[] = {
        {250, 85, 255, 245}, {0, 85, 85, 75}, {10, 0, 10, 0},     {11, 0, 11, 1},
        {1, 0, 1, 0},        {0, 0, 0, 0},    {255, 0, 255, 245}, {170, 85, 255, 245},
    };
    for (const Case& c : cases) {
        // The tick of the case before changed the view and the masks, so the bitmaps are filled
        // afresh.
        SetUp();
        SetAllMasks(0);
        // With one value all over the brush, it does not matter which brush pixel lands on 150,
        // 100.
        Fill32(brush, BrushWidth, BrushHeight, c.brushValue, 0, 0, 0);
        Mask(150, 100) = c.start;
        RevealTick({150, 100}, brush, base, reveal, view, active);
        // A blend of weight 0 would still write base * 255 >> 8, here 181, 221 and 5, so finding
        // 0xEE proves that the pixel was skipped.
        if (c.blendWeight == 0) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ViewPixel(150, 100)[k], 0xEE) << "a zero mask must leave the view alone";
        } else {
            ExpectBlend(150, 100, c.blendWeight);
        }
        EXPECT_EQ(Mask(150, 100), c.after) << "start " << int(c.start) << " + " << int(c.brushValue);
    }
}

TEST_F(TickFixture, FirstTickBlendsEveryPixelOnceWithWeightOne)
{
    InitialiseMask(reveal);
    // The pointer is far enough outside for the brush to miss the picture, so the weight of 1
    // comes from the initial mask alone.
    RevealTick({-1000, -1000}, brush, base, reveal, view, active);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ExpectBlend(x, y, 1);
            ASSERT_EQ(Mask(x, y), 0);
        }
    // With every mask at 0 nothing changes any more, even where picture A now differs.
    base.Canvas().Brush.Color = RGB(1, 2, 3);
    base.Canvas().FillRect(Rect(0, 0, W, H));
    // ExpectBlend computes from BaseAt, not from the repainted base, so the view is still held to
    // the first tick's colours.
    RevealTick({-1000, -1000}, brush, base, reveal, view, active);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ExpectBlend(x, y, 1);
}
