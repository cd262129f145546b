// Pictures opened from files: PNG of every colour type, the Exif orientation, the
// reduction of a pair too large for the screen, and the faults a file can have.
#include "TestSupport.h"

#include "pictures/BitmapSink.h"
#include "pictures/JPEG.h"
#include "pictures/Orientation.h"
#include "pictures/PNG.h"
#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>

namespace {

// Blue, green, red of pixel (x, y) of a pf32bit or pf24bit bitmap.
std::array<int, 3> Bgr(const TBitmap& b, int x, int y)
{
    const Byte* p = b.ScanLine(y) + x * BytesPerPixel(b.PixelFormat());
    return {p[0], p[1], p[2]};
}

void DecodePng(const std::vector<std::uint8_t>& bytes, TBitmap& b)
{
    TPngImage png;
    png.LoadFromBytes(Shared(bytes));
    b.Assign(&png);
}

struct PngCase {
    const char* name;
    TPngLayout layout;
    // Expected red, green, blue of the three pixels of the 3 x 1 picture.
    std::array<std::array<int, 3>, 3> rgb;
};

// Mid grey is (128, 128, 128): alpha 0 shows it, 255 the colour, 128 half of each.
std::vector<PngCase> PngCases()
{
    TPngLayout rgb8{3, 1, PNG_COLOR_TYPE_RGB, 8, false, {255, 0, 0, 0, 255, 0, 10, 20, 30}, {}, {}};
    TPngLayout rgb16{3, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, {}};
    for (int v : {255, 0, 0, 0, 255, 0, 10, 20, 30})
        rgb16.Rows.insert(rgb16.Rows.end(), {Byte(v), Byte(v)}); // v x 257
    TPngLayout rgba{3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 128}, {}, {}};
    TPngLayout grey8{3, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0, 100, 255}, {}, {}};
    TPngLayout grey16{3, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0, 0, 100, 100, 255, 255}, {}, {}};
    TPngLayout grey2{3, 1, PNG_COLOR_TYPE_GRAY, 2, false, {0x1B}, {}, {}}; // 0, 1, 2 of 3
    TPngLayout palette{3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {2, 0, 1}, {255, 0, 0, 0, 0, 255, 0, 255, 0}, {0, 255}};
    return {
        {"Rgb8", rgb8, {{{255, 0, 0}, {0, 255, 0}, {10, 20, 30}}}},
        {"Rgb16", rgb16, {{{255, 0, 0}, {0, 255, 0}, {10, 20, 30}}}},
        {"RgbaOverGrey", rgba, {{{255, 0, 0}, {128, 128, 128}, {64, 64, 64}}}},
        {"Grey8", grey8, {{{0, 0, 0}, {100, 100, 100}, {255, 255, 255}}}},
        {"Grey16", grey16, {{{0, 0, 0}, {100, 100, 100}, {255, 255, 255}}}},
        {"Grey2", grey2, {{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}}}},
        {"PaletteWithTransparency", palette, {{{0, 255, 0}, {128, 128, 128}, {0, 0, 255}}}},
    };
}

std::ostream& operator<<(std::ostream& os, const PngCase& c)
{
    return os << c.name;
}

struct PngColourTypes : ::testing::TestWithParam<PngCase> { };

} // namespace

TEST_P(PngColourTypes, DecodeToTheirColoursOverTheGrey)
{
    const PngCase& c = GetParam();
    TBitmap b;
    DecodePng(EncodePng(c.layout), b);
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.PixelFormat(), pf32bit);
    for (int x = 0; x < 3; ++x) {
        const auto& want = c.rgb[size_t(x)];
        EXPECT_EQ(Bgr(b, x, 0), (std::array<int, 3>{want[2], want[1], want[0]})) << "pixel " << x;
        EXPECT_EQ(b.ScanLine(0)[x * 4 + 3], 0) << "byte 3 is left for the tick";
    }
}

INSTANTIATE_TEST_SUITE_P(Png, PngColourTypes, ::testing::ValuesIn(PngCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Png, InterlacedDecodesLikeTheSamePictureStraight)
{
    TPngLayout layout{13, 11, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}};
    for (int i = 0; i < 13 * 11 * 3; ++i)
        layout.Rows.push_back(Byte(i * 7));
    TBitmap straight, interlaced;
    DecodePng(EncodePng(layout), straight);
    layout.Interlaced = true;
    DecodePng(EncodePng(layout), interlaced);
    // Only the interlaced one is held whole while it decodes, as its header says.
    for (const bool interlace : {false, true}) {
        layout.Interlaced = interlace;
        TPngImage png;
        png.LoadFromBytes(Shared(EncodePng(layout)));
        EXPECT_EQ(png.HeldWholeWhileDecoding(), interlace);
    }
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            ASSERT_EQ(Bgr(interlaced, x, y), Bgr(straight, x, y)) << x << "," << y;
            ASSERT_EQ(Bgr(straight, x, y)[2], Byte((y * 13 + x) * 21)) << x << "," << y;
        }
}

TEST(Png, SizeLimitsApplyBeforeAnyPixelMemory)
{
    // Only the header is written: decoding would fail, so a refusal must come first.
    auto header = [](int w, int h) { return ForgedPngHeader(w, h, PNG_COLOR_TYPE_GRAY); };
    TPngImage png;
    // A side over 16384, which libpng's own limit would call "Invalid IHDR data", gets
    // the size limit's words as well.
    for (const auto& [w, h] : {std::pair{20000, 10}, std::pair{10000, 10000}}) {
        try {
            png.LoadFromBytes(Shared(header(w, h)));
            ADD_FAILURE() << w << " x " << h << " accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.what(), Format("Picture of %d x %d pixels is over the size limit (16384 pixels a side, 50 "
                                       "megapixels)",
                                       w, h));
        }
    }
}

// --- orientation ------------------------------------------------------------------

namespace {

// 24 x 16 upright: six flat 8 x 8 blocks of distinct colours, so no turn or mirror
// looks like another and JPEG keeps each block within a step or two.
std::array<int, 3> Upright(int x, int y)
{
    static const int colours[2][3][3] = {{{220, 30, 30}, {30, 220, 30}, {30, 30, 220}},
                                         {{220, 220, 30}, {30, 220, 220}, {220, 30, 220}}};
    const int* c = colours[y / 8][x / 8];
    return {c[0], c[1], c[2]};
}

// The stored picture for an orientation, from the tag's meaning: where the stored
// row 0 and column 0 appear in the upright picture.
std::vector<std::uint8_t> Stored(int orientation, int* w, int* h)
{
    const int W = 24, H = 16;
    const bool quarter = orientation >= 5;
    *w = quarter ? H : W;
    *h = quarter ? W : H;
    // Row 0 at: 1,2 top; 3,4 bottom; 5,8 left; 6,7 right. Column 0 at: 1,4 left;
    // 2,3 right; 5,6 top; 7,8 bottom.
    const bool rowFar = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const bool columnFar = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    std::vector<std::uint8_t> rgb;
    for (int r = 0; r < *h; ++r)
        for (int c = 0; c < *w; ++c) {
            int x = 0, y = 0;
            if (!quarter) {
                y = rowFar ? H - 1 - r : r;
                x = columnFar ? W - 1 - c : c;
            } else {
                x = rowFar ? W - 1 - r : r;
                y = columnFar ? H - 1 - c : c;
            }
            for (int v : Upright(x, y))
                rgb.push_back(std::uint8_t(v));
        }
    return rgb;
}

// A quality-100 4:4:4 JPEG with an Exif block holding only the orientation tag.
std::vector<std::uint8_t> JpegWithOrientation(const std::vector<std::uint8_t>& rgb, int w, int h, int orientation)
{
    // "Exif\0\0", a big-endian TIFF header, one IFD with one SHORT entry, no next IFD.
    const std::vector<std::uint8_t> exif = {
        'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
        8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, std::uint8_t(orientation),
        0,   0,   0,   0,    0,    0};
    auto fullChroma = [](jpeg_compress_struct& cinfo) {
        for (int i = 0; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    };
    return EncodeJpegPixels(w, h, 3, rgb, 100, fullChroma, exif);
}

} // namespace

TEST(Orientation, EachOfTheEightTagsShowsTheSameUprightPicture)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        int w = 0, h = 0;
        const std::vector<std::uint8_t> stored = Stored(orientation, &w, &h);
        const std::vector<std::uint8_t> file = JpegWithOrientation(stored, w, h, orientation);
        ASSERT_EQ(ReadExifOrientation(file.data(), file.size()), orientation);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(Shared(file));
        EXPECT_EQ(jpeg.Width(), 24);
        EXPECT_EQ(jpeg.Height(), 16);
        TBitmap b;
        b.Assign(&jpeg);
        ASSERT_EQ(b.Width(), 24);
        ASSERT_EQ(b.Height(), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const auto got = Bgr(b, x, y);
                const auto want = Upright(x, y);
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(got[size_t(2 - k)], want[size_t(k)], 4) << "pixel " << x << "," << y;
            }
    }
}

TEST(Orientation, FilesWithoutATagOrWithAWrongOneStayAsStored)
{
    const std::vector<std::uint8_t> plain = ReadFileBytes(RESOURCES_DIR "/PictureA.jpg");
    EXPECT_EQ(ReadExifOrientation(plain.data(), plain.size()), 1);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> stored = Stored(1, &w, &h);
    for (int bad : {0, 9, 255}) {
        const std::vector<std::uint8_t> file = JpegWithOrientation(stored, w, h, bad);
        EXPECT_EQ(ReadExifOrientation(file.data(), file.size()), 1) << bad;
    }
    const std::uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04, 'E', 'x'};
    EXPECT_EQ(ReadExifOrientation(junk, sizeof junk), 1);
}

// --- reduction ----------------------------------------------------------------------

TEST(Scaling, ThePairTakesTheLargestEighthThatFits)
{
    struct Case {
        int w, h, roomW, roomH;
        TPictureScale want;
    };
    const Case cases[] = {
        {510, 285, 1904, 1016, {1, 1}},     // fits: pixel for pixel
        {1904, 1016, 1904, 1016, {1, 1}},   // exactly
        {4000, 3000, 1904, 1016, {2, 8}},   // 1000 x 750; 3/8 would be 1125 high
        {1600, 1200, 784, 536, {3, 8}},     // 600 x 450
        {1905, 10, 1904, 1016, {7, 8}},     // one pixel too wide
        {16384, 3000, 1904, 1016, {1, 16}}, // below an eighth: 1024 x 188
    };
    for (const Case& c : cases) {
        const TPictureScale got = FitScale(c.w, c.h, c.roomW, c.roomH);
        EXPECT_EQ(got, c.want) << c.w << " x " << c.h << " got " << got.Numerator << "/" << got.Denominator;
    }
    EXPECT_THROW(FitScale(10, 10, 0, 100), EInvalidGraphic);
}

TEST(Scaling, BoxFilterWeighsEachSourcePixelByTheAreaItCovers)
{
    // 3 pixels to 2/3: output 0 covers pixel 0 and half of pixel 1, output 1 the rest.
    TBitmap b;
    Fill32(b, 3, 1, 0, 0, 0, 0);
    const Byte values[3] = {0, 90, 255};
    for (int x = 0; x < 3; ++x)
        b.ScanLine(0)[x * 4] = values[x];
    BoxReduce(b, {2, 3});
    ASSERT_EQ(b.Width(), 2);
    EXPECT_EQ(b.ScanLine(0)[0], 30);  // (2 x 0 + 90) / 3
    EXPECT_EQ(b.ScanLine(0)[4], 200); // (90 + 2 x 255) / 3
    // 5 x 3 halved: ceil gives 3 x 2; the last column and row average what they cover.
    TBitmap c;
    Fill32(c, 5, 3, 0, 0, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            c.ScanLine(y)[x * 4 + 2] = Byte(10 * x + 100 * y);
    BoxReduce(c, {1, 2});
    ASSERT_EQ(c.Width(), 3);
    ASSERT_EQ(c.Height(), 2);
    EXPECT_EQ(c.ScanLine(0)[2], 55);          // (0 + 10 + 100 + 110) / 4
    EXPECT_EQ(c.ScanLine(0)[2 * 4 + 2], 90);  // (40 + 140) / 2
    EXPECT_EQ(c.ScanLine(1)[2 * 4 + 2], 240); // 240 alone
}

TEST(Scaling, JpegReachesEveryReductionAtItsExactSize)
{
    // libjpeg decodes eighths straight; any other reduction is decoded at the eighth just
    // above it and finished by the box filter, so it looks like the full picture reduced.
    const std::vector<std::uint8_t> a = ReadFileBytes(RESOURCES_DIR "/PictureA.jpg");
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(Shared(a));
    TBitmap full;
    jpeg.DecodeInto(full, {});
    full.SetPixelFormat(pf32bit);
    struct Case {
        TPictureScale scale;
        int w, h;
    };
    const Case cases[] = {
        {{3, 8}, 192, 107}, {{1, 8}, 64, 36},  {{3, 4}, 383, 214}, // straight
        {{1, 24}, 22, 12},  {{1, 12}, 43, 24},                     // 1/8, then 1/3 or 2/3
        {{2, 3}, 340, 190}, // no eighth comes to 340 exactly: decoded whole, then reduced
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.scale.Numerator) + "/" + std::to_string(c.scale.Denominator);
        TBitmap b;
        jpeg.DecodeInto(b, c.scale);
        ASSERT_EQ(b.Width(), c.w) << name;
        ASSERT_EQ(b.Height(), c.h) << name;
        b.SetPixelFormat(pf32bit);
        TBitmap reduced;
        reduced.Assign(&full);
        BoxReduce(reduced, c.scale);
        long long difference = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w * 4; ++x)
                if (x % 4 != 3)
                    difference += std::abs(int(b.ScanLine(y)[x]) - int(reduced.ScanLine(y)[x]));
        // Within 3 levels on average: libjpeg's reduced decode is not a box filter.
        EXPECT_LT(difference, 3LL * c.w * c.h * 3) << name << ": not the picture reduced";
    }
}

TEST(BitmapSink, ARefusedRowGoesToASpareAndFinishRaisesItsReason)
{
    struct Case {
        const char* name;
        TPictureScale scale;
        int row; // asked for after row 0
        const char* message;
    };
    const Case cases[] = {
        {"whole", {}, 4, "Row 4 was asked for, outside the 4 rows"},
        {"row by row", {1, 2}, 2, "Row 2 was asked for while row 1 was due"},
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
        TBitmapSink sink;
        sink.Bitmap = &bitmap;
        sink.StoredWidth = 6;
        sink.StoredHeight = 4;
        sink.Scale = c.scale;
        ASSERT_TRUE(sink.Start(6, 4, pf24bit)) << c.name;
        ASSERT_NE(sink.RowAddress(0), nullptr) << c.name;
        std::uint8_t* spare = sink.RowAddress(c.row);
        ASSERT_NE(spare, nullptr) << c.name;
        std::memset(spare, 0xAB, 6 * 3); // a decoder writes it whole
        EXPECT_EQ(sink.RowAddress(1), spare) << c.name << ": rows after a refusal go to the spare too";
        try {
            sink.Finish(c.scale);
            ADD_FAILURE() << c.name << ": Finish raised nothing";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // A library that stopped without the sink saying why still gives a message.
    const TBitmapSink quiet;
    try {
        quiet.Fail("HEIF");
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "HEIF decoding stopped");
    }
}

// --- files --------------------------------------------------------------------------

TEST(PictureFile, ChoosesTheClassByTheFirstBytesAndRefusesWhatItCannotShow)
{
    const std::string dir = testing::TempDir();
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        FILE* f = std::fopen((dir + name).c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return dir + name;
    };
    RegisterPictureClasses();
    TPicture picture;
    // A PNG named .jpg is still a PNG.
    LoadPictureFile(write("png-named.jpg", EncodePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, false, {7}, {}, {}})), picture);
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TPngImage");
    LoadPictureFile(RESOURCES_DIR "/PictureB.jpg", picture);
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TJPEGImage");
    struct Fault {
        std::string path, message;
    };
    const Fault faults[] = {
        {dir + "no-such-file.png", "cannot be opened: No such file or directory"},
        {dir, "is a folder, not a picture file"},
        {write("empty.png", {}), "is empty"},
        {write("text.png", {'h', 'e', 'l', 'l', 'o'}), "not a JPEG, PNG, WebP, HEIC, AVIF, TIFF or JPEG XL file"},
        {write("ff-d8.jpg", {0xFF, 0xD8}), "the file ends early (cut short or damaged)"},
        {write("cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}),
         "PNG error: the file ends before the picture does"},
    };
    for (const Fault& f : faults) {
        try {
            LoadPictureFile(f.path, picture);
            ADD_FAILURE() << f.path << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().rfind(f.message, 0), 0u) << f.path << ": " << e.Message();
        }
    }
}

// --- JPEG kinds ---------------------------------------------------------------------

namespace {

struct JpegKind {
    const char* name;
    int components;       // 1 grey, 3 colour
    int hSample, vSample; // luma sampling factors: 1 1 is 4:4:4, 2 1 is 4:2:2, 2 2 is 4:2:0
    bool progressive, restarts, adobeRgb;
};
std::ostream& operator<<(std::ostream& os, const JpegKind& k)
{
    return os << k.name;
}

// A smooth 61 x 37 picture (odd sides, so scaled sides round up) in the given kind.
std::vector<std::uint8_t> EncodeKind(const JpegKind& kind)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            for (int c = 0; c < kind.components; ++c)
                pixels.push_back(Byte(30 + x + 2 * y + 20 * c));
    return EncodeJpegPixels(61, 37, kind.components, pixels, 95, [&](jpeg_compress_struct& cinfo) {
        if (kind.adobeRgb)
            jpeg_set_colorspace(&cinfo, JCS_RGB); // stored as RGB, announced by an Adobe marker
        if (kind.components == 3 && !kind.adobeRgb) {
            cinfo.comp_info[0].h_samp_factor = kind.hSample;
            cinfo.comp_info[0].v_samp_factor = kind.vSample;
        }
        if (kind.progressive)
            jpeg_simple_progression(&cinfo);
        if (kind.restarts)
            cinfo.restart_interval = 2;
    });
}

struct JpegKinds : ::testing::TestWithParam<JpegKind> { };

} // namespace

// Each kind decodes at full size close to what was encoded, and at 3/8 to the rounded-up
// size with the same colours where the picture is smooth.
TEST_P(JpegKinds, DecodeAtFullSizeAndAtAnEighthScale)
{
    const JpegKind& kind = GetParam();
    const std::vector<std::uint8_t> file = EncodeKind(kind);
    TImage image(nullptr);
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFromBytes(Shared(file));
    image.Picture.SetGraphic(std::move(jpeg));
    TBitmap full, reduced;
    LoadPicture(image, full);
    LoadPicture(image, reduced, {3, 8});
    ASSERT_EQ(full.Width(), 61);
    ASSERT_EQ(full.Height(), 37);
    ASSERT_EQ(reduced.Width(), 23);  // ceil(61 x 3 / 8)
    ASSERT_EQ(reduced.Height(), 14); // ceil(37 x 3 / 8)
    const int tolerance = 6;
    for (int y = 4; y < 33; y += 7)
        for (int x = 4; x < 57; x += 9) {
            const auto got = Bgr(full, x, y);
            for (int c = 0; c < 3; ++c) {
                const int channel = kind.components == 1 ? 0 : c;
                EXPECT_NEAR(got[size_t(2 - c)], 30 + x + 2 * y + 20 * channel, tolerance) << x << "," << y;
            }
        }
    // Pixel (10, 5) of the reduced picture covers about (26.7, 13.3) of the full one.
    const auto small = Bgr(reduced, 10, 5), large = Bgr(full, 27, 14);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(small[c], large[c], 8);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegKinds,
                         ::testing::Values(JpegKind{"Baseline444", 3, 1, 1, false, false, false},
                                           JpegKind{"Baseline422", 3, 2, 1, false, false, false},
                                           JpegKind{"Baseline420", 3, 2, 2, false, false, false},
                                           JpegKind{"Baseline440", 3, 1, 2, false, false, false},
                                           JpegKind{"Baseline411", 3, 4, 1, false, false, false},
                                           JpegKind{"Progressive420", 3, 2, 2, true, false, false},
                                           JpegKind{"RestartMarkers", 3, 2, 2, false, true, false},
                                           JpegKind{"ProgressiveWithRestarts", 3, 2, 1, true, true, false},
                                           JpegKind{"Greyscale", 1, 1, 1, false, false, false},
                                           JpegKind{"GreyscaleProgressive", 1, 1, 1, true, false, false},
                                           JpegKind{"AdobeRgb", 3, 1, 1, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
