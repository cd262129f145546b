#include "TestSupport.h"

#include "pictures/FormatList.h"
#include "pictures/JPEG.h"
#include "pictures/PictureStep.h"

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace {

std::vector<std::uint8_t> PictureA()
{
    return ReadFileBytes(RESOURCES_DIR "/PictureA.jpg");
}

void Decode(const std::vector<std::uint8_t>& bytes, TBitmap& into, bool Tolerant = false)
{
    TJPEGImage jpeg;
    jpeg.SetTolerant(Tolerant);
    jpeg.LoadFromBytes(Shared(bytes));
    into.Assign(&jpeg);
}

// Offset just past the segment of the first marker FF Code.
size_t AfterSegment(const std::vector<std::uint8_t>& bytes, std::uint8_t code)
{
    for (size_t i = 2; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == code)
            return i + 2 + (size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
    ADD_FAILURE() << "no marker " << int(code);
    return bytes.size();
}

} // namespace

TEST(Jpeg, EmbeddedPictureDecodesAtItsOwnSizeAndWidensExactly)
{
    TBitmap decoded;
    Decode(PictureA(), decoded);
    EXPECT_EQ(decoded.Width(), 510);
    EXPECT_EQ(decoded.Height(), 285);
    ASSERT_EQ(decoded.PixelFormat(), pf24bit);
    TBitmap wide;
    wide.Assign(&decoded);
    wide.SetPixelFormat(pf32bit);
    for (int y : {0, 142, 284})
        for (int x : {0, 255, 509})
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(wide.ScanLine(y)[x * 4 + k], decoded.ScanLine(y)[x * 3 + k]);
}

TEST(Jpeg, RedDecodesAsBlueGreenRed)
{
    const std::uint8_t red[3] = {255, 0, 0};
    TBitmap b;
    Decode(EncodeJpeg(16, 16, 3, red), b);
    ASSERT_EQ(b.Width(), 16);
    for (int y : {0, 15}) {
        const Byte* p = b.ScanLine(y);
        EXPECT_LT(p[0], 8) << "blue";
        EXPECT_LT(p[1], 8) << "green";
        EXPECT_GT(p[2], 247) << "red";
    }
}

// The program's own pictures are tolerant: one cut after its scan header decodes at
// full size. A file from anywhere cut anywhere is refused in words.
TEST(Jpeg, FileCutShortDecodesWhenTolerantAndIsRefusedOtherwise)
{
    std::vector<std::uint8_t> bytes = PictureA();
    bytes.resize(AfterSegment(bytes, 0xDA));
    TBitmap b;
    ASSERT_NO_THROW(Decode(bytes, b, true));
    EXPECT_EQ(b.Width(), 510);
    EXPECT_EQ(b.Height(), 285);
    const std::vector<std::uint8_t> whole = PictureA();
    for (size_t size : {size_t(2), size_t(300), AfterSegment(whole, 0xDA), whole.size() / 2, whole.size() - 2}) {
        bytes.assign(whole.begin(), whole.begin() + long(size));
        try {
            Decode(bytes, b);
            ADD_FAILURE() << "cut at " << size << " accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), JpegEndsEarlyFault) << "cut at " << size;
        }
    }
}

// Damage libjpeg goes past (here a marker in the middle of the scan) is shown with one
// warning line in libjpeg's words, from a file; silently from the program's own.
TEST(Jpeg, DamagedDataIsShownWithAWarningInLibjpegsWords)
{
    std::vector<std::uint8_t> bytes = PictureA();
    const size_t middle = (AfterSegment(bytes, 0xDA) + bytes.size()) / 2;
    bytes[middle] = 0xFF;
    bytes[middle + 1] = 0xD9;
    for (bool tolerant : {false, true}) {
        TJPEGImage jpeg;
        jpeg.SetTolerant(tolerant);
        jpeg.LoadFromBytes(Shared(bytes));
        TBitmap b;
        std::string warning;
        jpeg.DecodeInto(b, {}, &warning);
        EXPECT_EQ(b.Width(), 510);
        EXPECT_EQ(warning, tolerant ? ""
                                    : "warning: its data is damaged (Corrupt JPEG data: premature end of data "
                                      "segment); shown as far as it decodes");
    }
}

TEST(Jpeg, UnreadableDataRaisesTheLibrarysOwnWords)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* words;
    } cases[] = {
        {"empty", {}, "Empty input file"},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "Not a JPEG file: starts with 0x47 0x49"},
        {"no frame", {0xFF, 0xD8, 0xFF, 0xD9}, "JPEG datastream contains no image"},
    };
    for (const Case& c : cases) {
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromBytes(Shared(c.bytes));
            ADD_FAILURE() << c.name;
        } catch (const EJPEG& e) {
            EXPECT_STREQ(e.what(), c.words) << c.name;
        }
        // The program's own pictures say libjpeg's message code.
        jpeg.SetTolerant(true);
        try {
            jpeg.LoadFromBytes(Shared(c.bytes));
            ADD_FAILURE() << c.name;
        } catch (const EJPEG& e) {
            EXPECT_EQ(std::string(e.what()).rfind("JPEG error #", 0), 0u) << c.name << ": " << e.what();
        }
    }
}

TEST(Jpeg, HeaderClaimingAHugeSizeIsRefusedBeforeDecoding)
{
    const std::uint8_t grey[1] = {128};
    std::vector<std::uint8_t> bytes = EncodeJpeg(8, 8, 1, grey);
    bytes = WithJpegSize(bytes, 60000, 60000);
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromBytes(Shared(bytes));
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(std::string(e.what()).find("60000 x 60000"), std::string::npos) << e.what();
    }
}

namespace {

// A valid progressive file of 3 x 63 x Refinements + 1 scans: the DC of all three
// components at once, then each AC coefficient of each component on its own, first
// at a reduced precision and then refined bit by bit.
std::vector<std::uint8_t> ProgressiveWithScans(int Refinements)
{
    static std::vector<jpeg_scan_info> script;
    script.assign(1, jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k)
            for (int r = Refinements - 1; r >= 0; --r)
                script.push_back({1, {c, 0, 0, 0}, k, k, r == Refinements - 1 ? 0 : r + 1, r});
    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = Byte(i * 37);
    return EncodeJpegPixels(16, 16, 3, rgb, 95, [](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    });
}

} // namespace

// Scans past any encoder's count are refused before they cost minutes; a long but
// ordinary script still decodes.
TEST(Jpeg, ProgressiveFileOfTooManyScansIsRefused)
{
    TBitmap b;
    Decode(ProgressiveWithScans(2), b); // 379 scans
    EXPECT_EQ(b.Width(), 16);
    try {
        Decode(ProgressiveWithScans(3), b); // 568 scans
        FAIL() << "decoded";
    } catch (const EJPEG& e) {
        EXPECT_STREQ(e.what(), "Progressive JPEG of more than 500 scans");
    }
}

namespace {

// libjpeg's own decode of a one-component file, as djpeg gives it: one grey byte a pixel.
std::vector<std::uint8_t> LibjpegGrey(const std::vector<std::uint8_t>& File)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, File.data(), File.size());
    jpeg_read_header(&cinfo, TRUE);
    EXPECT_EQ(cinfo.out_color_space, JCS_GRAYSCALE);
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> grey(size_t(cinfo.output_width) * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = grey.data() + size_t(cinfo.output_scanline) * cinfo.output_width;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return grey;
}

} // namespace

// A grey file shows libjpeg's grey exactly, every level (a palette with dithering put
// a sixth of the pixels a level off); the program's own pictures keep the class
// library's grey palette.
TEST(Jpeg, OneComponentFileDecodesToItsGreyExactly)
{
    const int w = 97, h = 61;
    std::vector<std::uint8_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y * w + x)] = Byte((x * 255 / (w - 1) + y * 3) & 0xFF);
    const std::vector<std::uint8_t> file = EncodeJpegPixels(w, h, 1, pixels, 90);
    const std::vector<std::uint8_t> expected = LibjpegGrey(file);
    TBitmap b;
    Decode(file, b);
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                wrong += b.ScanLine(y)[x * 3 + c] != expected[size_t(y * w + x)];
    EXPECT_EQ(wrong, 0);

    Decode(file, b, true);
    ASSERT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_GT(b.PaletteSize, 0);
    EXPECT_LE(b.PaletteSize, 236);
}

TEST(PictureStep, ImageToThirtyTwoBitsAndRefusesOtherPictures)
{
    TImage image(nullptr);
    std::vector<std::uint8_t> block = {10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'};
    const std::vector<std::uint8_t> file = PictureA();
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<std::uint8_t>(file.size() >> (8 * i)));
    block.insert(block.end(), file.begin(), file.end());
    RegisterPictureClasses();
    image.Picture.ReadData(Shared(block));
    TBitmap target;
    LoadPicture(image, target);
    EXPECT_EQ(target.PixelFormat(), pf32bit);
    EXPECT_EQ(target.Width(), 510);

    image.Picture.SetGraphic(std::make_unique<TBitmap>());
    try {
        LoadPicture(image, target);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPicture to a TJPEGImage");
    }
}
