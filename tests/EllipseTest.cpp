/*
 * Checks the canvas's ellipse pixel by pixel on a 12 by 10 bitmap. Draw clears the bitmap to 7s
 * and paints one ellipse with a pen and a brush of different colours; At then turns a pixel back
 * into one of three states, which the tests compare with what the rectangle calls for.
 */
#include "TestSupport.h"

namespace {

constexpr int W = 12, H = 10;
constexpr TColor Pen = RGB(200, 0, 0);
constexpr TColor Fill = RGB(0, 0, 100);

enum Paint { Untouched, Outline, Inside };

// Each state shows in its own channel: the pen sets byte 2 (red) to 200, the brush sets byte 0
// (blue) to 100, and the background leaves 7 in byte 1 (green). Both paints have green 0, so a
// pixel that matches neither and has lost its 7 is reported.
Paint At(TBitmap& b, int x, int y)
{
    const Byte* p = b.ScanLine(y) + x * 4;
    if (p[2] == 200)
        return Outline;
    if (p[0] == 100)
        return Inside;
    EXPECT_EQ(p[1], 7) << "pixel " << x << "," << y << " holds something else";
    return Untouched;
}

void Draw(TBitmap& b, const TRect& r)
{
    Fill32(b, W, H, 7, 7, 7, 7);
    b.Canvas().Pen.Color = Pen;
    b.Canvas().Brush.Color = Fill;
    b.Canvas().Ellipse(r);
}

} // namespace

// Symmetric about both axes of its rectangle, never outside it, and drawn wholly when
// the rectangle lies inside the bitmap.
TEST(Ellipse, StaysInsideItsRectangleAndIsSymmetric)
{
    const TRect rects[] = {
        Rect(0, 0, W, H), Rect(1, 1, 11, 9), Rect(2, 3, 9, 4),   Rect(3, 1, 4, 9),   Rect(0, 0, 1, 1),
        Rect(4, 2, 6, 8), Rect(1, 0, 10, 3), Rect(-3, -2, 8, 6), Rect(5, 4, 20, 30),
    };
    for (const TRect& r : rects) {
        TBitmap b;
        Draw(b, r);
        int painted = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Paint p = At(b, x, y);
                const bool inRect = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                if (!inRect) {
                    ASSERT_EQ(p, Untouched) << "outside " << x << "," << y;
                    continue;
                }
                painted += p != Untouched;
                // Right and Bottom are exclusive, hence the 1: in Rect(2, 3, 9, 4), x = 2 mirrors
                // to 2 + 9 - 1 - 2 = 8. For a rectangle that overhangs the bitmap the mirror can
                // fall outside it, and is then skipped.
                const int mx = r.Left + r.Right - 1 - x, my = r.Top + r.Bottom - 1 - y;
                if (mx >= 0 && mx < W) {
                    ASSERT_EQ(p, At(b, mx, y)) << "left-right mirror of " << x << "," << y;
                }
                if (my >= 0 && my < H) {
                    ASSERT_EQ(p, At(b, x, my)) << "top-bottom mirror of " << x << "," << y;
                }
            }
        EXPECT_GT(painted, 0) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
}

TEST(Ellipse, EmptyRectanglesDrawNothing)
{
    for (const TRect& r : {Rect(2, 2, 2, 6), Rect(2, 2, 6, 2), Rect(6, 6, 3, 3), Rect(0, 0, 0, 0)}) {
        TBitmap b;
        Draw(b, r);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(At(b, x, y), Untouched);
    }
}

TEST(Ellipse, OnePixelHighIsOneRowOfPen)
{
    TBitmap b;
    Draw(b, Rect(2, 3, 9, 4));
    for (int x = 0; x < W; ++x)
        EXPECT_EQ(At(b, x, 3), x >= 2 && x < 9 ? Outline : Untouched) << x;
}

TEST(Ellipse, PenOutlinesAndBrushFills)
{
    TBitmap b;
    Draw(b, Rect(0, 0, W, H));
    // Widest row and tallest column reach the rectangle's edges; corners stay clear.
    EXPECT_EQ(At(b, 0, 4), Outline);
    // With even sides the centre lies between rows 4 and 5 and between columns 5 and 6, so either
    // middle row or column must reach the edge.
    EXPECT_EQ(At(b, W - 1, 5), Outline);
    EXPECT_EQ(At(b, 5, 0), Outline);
    EXPECT_EQ(At(b, 6, H - 1), Outline);
    EXPECT_EQ(At(b, 0, 0), Untouched);
    EXPECT_EQ(At(b, W - 1, H - 1), Untouched);
    EXPECT_EQ(At(b, 5, 4), Inside);
    EXPECT_EQ(At(b, 1, 4), Inside);
}
