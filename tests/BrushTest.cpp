/*
 * Checks the reveal brush, a bitmap of nested rings whose colour climbs from black at the rim to a
 * flat core. The fixture paints one at 150 x 100, and two tests read its pixels for the core's
 * extent, the slope and the symmetry. The others check single rings by number, and a brush
 * prepared at scale 2.
 */
#include "TestSupport.h"

#include "reveal/Brush.h"
#include "reveal/Reveal.h"

namespace {

struct PaintedBrush : ::testing::Test {
    TBitmap brush;
    void SetUp() override
    {
        PrepareBrush(brush);
        PaintBrushRings(brush);
    }
    // Byte 0 of a pf32bit pixel is blue, so the core's RGB(255, 127, 85) reads as 85.
    int D(int x, int y) { return brush.ScanLine(y)[x * 4]; }
};

} // namespace

TEST_F(PaintedBrush, CornersAreZeroAndTheCoreIsFlat)
{
    ASSERT_EQ(brush.Width(), 150);
    ASSERT_EQ(brush.Height(), 100);
    ASSERT_EQ(brush.PixelFormat(), pf32bit);
    for (auto [x, y] : {std::pair{0, 0}, {149, 0}, {0, 99}, {149, 99}})
        EXPECT_EQ(D(x, y), 0) << x << "," << y;
    EXPECT_EQ(D(75, 50), 85);
    // Comparing two truths checks both ways: 85 inside the core, something else outside. Rect(54,
    // 36, 96, 64) excludes its right edge, so the last core column is 95.
    for (int x = 0; x < 150; ++x)
        EXPECT_EQ(D(x, 50) == 85, x >= 54 && x <= 95) << "row 50, column " << x;
    for (int y = 0; y < 100; ++y)
        EXPECT_EQ(D(75, y) == 85, y >= 36 && y <= 63) << "column 75, row " << y;
}

TEST_F(PaintedBrush, RisesFromTheRimAndIsSymmetric)
{
    for (int x = 1; x <= 75; ++x)
        EXPECT_GE(D(x, 50), D(x - 1, 50)) << "row 50 falls at column " << x;
    for (int y = 1; y <= 50; ++y)
        EXPECT_GE(D(75, y), D(75, y - 1)) << "column 75 falls at row " << y;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) {
            ASSERT_LE(D(x, y), 85);
            ASSERT_EQ(D(x, y), D(149 - x, y)) << x << "," << y;
            ASSERT_EQ(D(x, y), D(x, 99 - y)) << x << "," << y;
        }
}

TEST(BrushRings, RectanglesAndColours)
{
    struct Case {
        int ring;
        TRect rect;
        // Red is the ring number, green its half and blue its third, cut to whole numbers (9 gives
        // 9, 4, 3); from ring 255 on the colour stays put.
        TColor colour;
    } cases[] = {
        {0, Rect(0, 0, 150, 100), RGB(0, 0, 0)},        {9, Rect(1, 1, 149, 99), RGB(9, 4, 3)},
        {254, Rect(54, 36, 96, 64), RGB(254, 127, 84)}, {255, Rect(54, 36, 96, 64), RGB(255, 127, 85)},
        {256, Rect(54, 36, 96, 64), RGB(255, 127, 85)}, {350, Rect(75, 50, 75, 50), RGB(255, 127, 85)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrushRingRect(c.ring), c.rect) << "ring " << c.ring;
        EXPECT_EQ(BrushRingColor(c.ring), c.colour) << "ring " << c.ring;
    }
    EXPECT_TRUE(BrushRingRect(350).IsEmpty()) << "ring 350 paints nothing";
}

// On an output scaled twice the brush is 300 x 200 device pixels, its rings from the
// same rule at that size: rim to core as at 150 x 100, but not in 2 x 2 blocks.
TEST(BrushRings, ADeviceBrushIsDrawnAtItsSizeNotEnlarged)
{
    // Doubling the small brush's Rect(1, 1, 149, 99) would give Rect(2, 2, 298, 198), so a left
    // edge of 3 tells the two apart.
    EXPECT_EQ(BrushRingRect(9, 300, 200), Rect(3, 2, 297, 198));
    EXPECT_EQ(BrushRingRect(255, 300, 200), Rect(109, 72, 191, 128));
    TBitmap brush;
    PrepareBrush(brush, 2);
    PaintBrushRings(brush);
    ASSERT_EQ(brush.Width(), 300);
    ASSERT_EQ(brush.Height(), 200);
    auto d = [&](int x, int y) { return int(brush.ScanLine(y)[x * 4]); };
    EXPECT_EQ(d(0, 0), 0);
    EXPECT_EQ(d(150, 100), 85);
    bool blocks = true;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(d(x, y), d(299 - x, y)) << x << "," << y;
            ASSERT_EQ(d(x, y), d(x, 199 - y)) << x << "," << y;
            // Holds each pixel against the top left one of its 2 x 2 block, (5, 3) against (4, 2);
            // one difference makes it false for good.
            blocks = blocks && d(x, y) == d(x / 2 * 2, y / 2 * 2);
        }
    EXPECT_FALSE(blocks) << "the brush is the small one enlarged";
}
