#include "TestSupport.h"

#include "pictures/PictureStep.h"

// On an output scaled S times the built-in pair is shown at S times its size: each
// pixel an exact S x S block, byte 3 (the reveal's mask) kept with it.
TEST(EnlargeInBlocks, EachPixelBecomesABlockOfItself)
{
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf32bit);
        bitmap.SetSize(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(y))[x] = 0x01020304u * std::uint32_t(1 + x + 3 * y);
        EnlargeInBlocks(bitmap, scale);
        ASSERT_EQ(bitmap.Width(), 3 * scale);
        ASSERT_EQ(bitmap.Height(), 2 * scale);
        ASSERT_EQ(bitmap.PixelFormat(), pf32bit);
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                ASSERT_EQ(reinterpret_cast<const std::uint32_t*>(bitmap.ScanLine(y))[x],
                          0x01020304u * std::uint32_t(1 + x / scale + 3 * (y / scale)))
                    << x << "," << y;
    }
}
