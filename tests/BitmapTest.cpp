/*
 * Pins down the bitmap behaviour that code working on raw rows depends on: row bounds,
 * blue-green-red byte order, and what survives a change of format or size or a fill. The pixel
 * tests build small bitmaps and read them back through ScanLine, so a misplaced byte shows up as a
 * wrong value. The last test covers assignments that must be refused, down to the exception's
 * text.
 */
#include "TestSupport.h"

#include "pictures/JPEG.h"

TEST(Bitmap, ScanLineOutsideTheRowsRaises)
{
    TBitmap b;
    b.SetSize(3, 2);
    // With height 2 the valid rows are 0 and 1, so -1 and 2 are the nearest misses on either side.
    for (int row : {-1, 2, 1000}) {
        try {
            b.ScanLine(row);
            FAIL() << "row " << row;
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Scan line index out of range");
        }
    }
    EXPECT_NO_THROW(b.ScanLine(0));
    EXPECT_NO_THROW(b.ScanLine(1));
}

TEST(Bitmap, WideningKeepsBlueGreenRedOfEveryPixel)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(5, 3);
    // Rows start 50 apart and hold 15 bytes, so no value repeats (the largest is 2 * 50 + 14 =
    // 114) and a swapped row or byte cannot pass.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x)
            b.ScanLine(y)[x] = static_cast<Byte>(y * 50 + x);
    b.SetPixelFormat(pf32bit);
    ASSERT_EQ(b.Width(), 5);
    ASSERT_EQ(b.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(b.ScanLine(y)[x * 4 + k], y * 50 + x * 3 + k) << x << "," << y;
            EXPECT_EQ(b.ScanLine(y)[x * 4 + 3], 0) << x << "," << y;
        }
}

TEST(Bitmap, PaletteBitmapWidensThroughItsPalette)
{
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(2, 1);
    // The palette entry lists red first while a scan line stores blue first, hence the reversed
    // order expected below.
    b.Palette[7] = {200, 100, 50};
    b.ScanLine(0)[0] = 7;
    b.SetPixelFormat(pf32bit);
    const Byte* p = b.ScanLine(0);
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
}

TEST(Bitmap, WidthThenHeightKeepsOverlappingPixels)
{
    TBitmap b;
    Fill32(b, 2, 2, 9, 9, 9, 9);
    b.SetWidth(4);
    b.SetHeight(3);
    // Byte 4 is column 1, inside the old 2 x 2 area; byte 8 is column 2, the first one added.
    EXPECT_EQ(b.ScanLine(1)[4], 9);
    EXPECT_EQ(b.ScanLine(1)[8], 0);
    EXPECT_EQ(b.ScanLine(2)[0], 0);
}

TEST(Canvas, FillRectPaintsInsideOnlyAndClipsToTheBitmap)
{
    struct Case {
        TRect rect;
        TRect expected;
    } cases[] = {
        {Rect(1, 1, 3, 3), Rect(1, 1, 3, 3)},
        {Rect(-5, -5, 2, 1), Rect(0, 0, 2, 1)},
        {Rect(3, 2, 50, 50), Rect(3, 2, 5, 4)},
        {Rect(2, 2, 2, 4), Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        TBitmap b;
        Fill32(b, 5, 4, 1, 1, 1, 77);
        b.Canvas().Brush.Color = RGB(10, 20, 30);
        b.Canvas().FillRect(c.rect);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const Byte* p = b.ScanLine(y) + x * 4;
                // Right and bottom are exclusive, so the zero-width case expects no pixel to
                // change.
                const bool inside =
                    x >= c.expected.Left && x < c.expected.Right && y >= c.expected.Top && y < c.expected.Bottom;
                EXPECT_EQ(p[0], inside ? 30 : 1) << x << "," << y;
                EXPECT_EQ(p[1], inside ? 20 : 1);
                EXPECT_EQ(p[2], inside ? 10 : 1);
                EXPECT_EQ(p[3], 77) << "byte 3 is the caller's";
            }
    }
}

TEST(Assign, PairsThatDoNotFitNameBothClasses)
{
    TPicture empty;
    TBitmap bitmap;
    TJPEGImage jpeg;
    try {
        jpeg.Assign(&empty);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPicture to a TJPEGImage");
    }
    // Holding a bitmap does not help: the message still names the picture, not the graphic inside
    // it.
    TPicture holdingBitmap;
    holdingBitmap.SetGraphic(std::make_unique<TBitmap>());
    try {
        jpeg.Assign(&holdingBitmap);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPicture to a TJPEGImage");
    }
    try {
        bitmap.Assign(&empty);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPicture to a TBitmap");
    }
}
