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
