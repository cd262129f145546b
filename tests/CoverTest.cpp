// Picture B of another size than A: the plan (one factor, the larger of the two side
// ratios, centred crop) and the resampling (exact box filter to reduce, bilinear to
// enlarge), on tiny bitmaps whose every output byte is worked out by hand; and the
// reduction each format decodes B at before it is scaled.
#include "TestSupport.h"

#include "pictures/JPEG.h"
#include "pictures/PNG.h"
#include "pictures/Scaling.h"
#include "pictures/WebP.h"

#include <webp/encode.h>

namespace {

// A pf32bit bitmap of Width x Height whose pixel i (row by row) is Values[i] in all
// three colours.
void Grey(TBitmap& B, int Width, int Height, const std::vector<int>& Values)
{
    Fill32(B, Width, Height, 0, 0, 0, 0);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int k = 0; k < 3; ++k)
                B.ScanLine(y)[x * 4 + k] = Byte(Values[size_t(y * Width + x)]);
}

std::vector<int> Greys(const TBitmap& B)
{
    std::vector<int> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const Byte* p = B.ScanLine(y) + x * 4;
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            out.push_back(p[0]);
        }
    return out;
}

} // namespace

TEST(Cover, PlanTakesTheLargerRatioAndCentresTheCrop)
{
    struct Case {
        int w, h, frameW, frameH;
        double factor;
        int scaledW, scaledH, cropX, cropY;
    };
    const Case cases[] = {
        {1600, 1200, 800, 450, 0.5, 800, 600, 0, 75},    // wider frame: the width decides
        {600, 400, 510, 285, 0.85, 510, 340, 0, 27},     // 340 - 285 = 55: the odd pixel goes below
        {300, 200, 510, 285, 1.7, 510, 340, 0, 27},      // enlarged
        {400, 100, 50, 50, 0.5, 200, 50, 75, 0},         // taller frame: the height decides
        {1020, 570, 510, 285, 0.5, 510, 285, 0, 0},      // one shape: just the frame's size
        {333, 200, 100, 60, 100.0 / 333, 100, 60, 0, 0}, // 200 x 100 / 333 = 60.06: rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const TCoverPlan plan = PlanCover(c.w, c.h, c.frameW, c.frameH);
        EXPECT_DOUBLE_EQ(plan.Factor, c.factor);
        EXPECT_EQ(plan.ScaledWidth, c.scaledW);
        EXPECT_EQ(plan.ScaledHeight, c.scaledH);
        EXPECT_EQ(plan.CropX, c.cropX);
        EXPECT_EQ(plan.CropY, c.cropY);
        EXPECT_EQ(plan.SourceWidth, c.w);
        EXPECT_EQ(plan.SourceHeight, c.h);
    }
    EXPECT_THROW(PlanCover(0, 10, 10, 10), EInvalidGraphic);
}

TEST(Cover, ResamplingIsExactForEachCase)
{
    struct Case {
        const char* name;
        int w, h;
        std::vector<int> in;
        int frameW, frameH;
        std::vector<int> out;
    };
    const Case cases[] = {
        // Halved: the mean of each 2 x 2 block, rounded to nearest (2.5 -> 3).
        {"halved", 4, 2, {0, 1, 10, 20, 4, 5, 30, 40}, 2, 1, {3, 25}},
        // 3 x 3 to 2 x 2: pixel (0, 0) covers 1.5 x 1.5 source pixels, weights 4 2 2 1.
        {"two thirds", 3, 3, {90, 0, 0, 0, 0, 0, 0, 0, 9}, 2, 2, {40, 0, 0, 4}},
        // Twice as large: centres at -1/4, 1/4, 3/4, 5/4 of the source pixels.
        {"doubled", 2, 1, {0, 200}, 4, 2, {0, 50, 150, 200, 0, 50, 150, 200}},
        // Of a wider shape than the frame at factor 1: only the middle is kept.
        {"cropped", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 2, {2, 3, 6, 7}},
        // Of a taller shape: halved to 2 x 3, the middle row of three kept.
        {"reduced and cropped",
         4,
         6,
         {0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 4, 4, 8, 8, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
         2,
         1,
         {8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b;
        Grey(b, c.w, c.h, c.in);
        ScaleToCover(b, PlanCover(c.w, c.h, c.frameW, c.frameH));
        ASSERT_EQ(b.Width(), c.frameW);
        ASSERT_EQ(b.Height(), c.frameH);
        EXPECT_EQ(Greys(b), c.out);
    }
    TBitmap wrong;
    Grey(wrong, 3, 3, std::vector<int>(9, 0));
    EXPECT_THROW(ScaleToCover(wrong, PlanCover(4, 4, 2, 2)), EInvalidGraphicOperation);
}

TEST(Cover, EachFormatDecodesAsSmallAsItReducesStraightButNoSmallerThanShown)
{
    std::uint8_t* webp = nullptr;
    const std::vector<std::uint8_t> rgba(40 * 20 * 4, 200);
    const size_t webpSize = WebPEncodeLosslessRGBA(rgba.data(), 40, 20, 40 * 4, &webp);
    ASSERT_GT(webpSize, 0u);
    TWebPImage webP;
    webP.LoadFromBytes(Shared({webp, webp + webpSize}));
    WebPFree(webp);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(Shared(ReadFileBytes(RESOURCES_DIR "/PictureA.jpg"))); // 510 x 285
    TPngImage png;
    png.LoadFromBytes(Shared(EncodePng({40, 20, 0, 8, false, std::vector<std::uint8_t>(40 * 20, 9), {}, {}})));
    struct Case {
        const char* name;
        const TFileGraphic& picture;
        int w, h;
        TPictureScale want;
    };
    const Case cases[] = {
        {"JPEG reduced", jpeg, 100, 56, {2, 8}}, // 128 x 72: 1/8 would be 64 wide
        {"JPEG at its size", jpeg, 510, 285, {1, 1}}, {"JPEG enlarged", jpeg, 600, 400, {1, 1}},
        {"WebP reduced", webP, 10, 6, {6, 20}}, // the height decides: 12 x 6
        {"WebP enlarged", webP, 80, 40, {1, 1}},      {"PNG: resampled once", png, 10, 5, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.picture.CoverDecodeScale(c.w, c.h), c.want) << c.name;
}
