// A fitted decode keeps the whole picture for full resolution where the format decodes
// it whole to reduce it anyway: byte for byte what a second decode at full size gives,
// kept as it comes or made later from what the decode left, and the fitted picture
// unchanged by the keeping.
#include "JxlFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "pictures/FileGraphic.h"
#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"

#include <cstring>
#include <webp/encode.h>

namespace {

// Rows of W x H pixels of Channels bytes each, every byte differing from its
// neighbours, so that a pixel out of place shows.
std::vector<std::uint8_t> Pattern(int W, int H, int Channels)
{
    std::vector<std::uint8_t> rows(size_t(W) * size_t(H) * size_t(Channels));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = std::uint8_t(i * 37 + i / 7);
    return rows;
}

std::vector<std::uint8_t> RgbaPng(bool Interlaced)
{
    TPngLayout layout;
    layout.Width = 37, layout.Height = 23, layout.ColourType = 6, layout.Interlaced = Interlaced;
    layout.Rows = Pattern(layout.Width, layout.Height, 4);
    return EncodePng(layout);
}

struct TWholeCase {
    const char* Name;
    std::vector<std::uint8_t> File;
    bool Kept;
};

std::vector<TWholeCase> Cases()
{
    TTiffLayout turned;
    turned.Width = 45, turned.Height = 30, turned.Samples = 4, turned.RowsPerStrip = 4;
    return {
        {"PngStreamed", RgbaPng(false), true},
        {"PngInterlacedDecodedWhole", RgbaPng(true), true},
        // Orientation 6: the whole picture is turned as the fitted one is.
        {"TiffTurnedWithAlpha", WithTiffTag(DirectoryFirstTiff(turned), 274, 6), true},
        // libjxl decodes into the whole picture kept, or into the bitmap at full size;
        // with alpha laid over, turned, and in another colour space.
        {"JxlWithAlphaTurned", EncodeJxl({37, 23, 4, true, 6, JXL_PRIMARIES_SRGB, {Pattern(37, 23, 4)}}), true},
        {"JxlInDisplayP3", EncodeJxl({40, 24, 3, true, 1, JXL_PRIMARIES_P3, {Pattern(40, 24, 3)}}), true},
        // libheif's own picture is kept and laid in later, turned by libheif and in
        // another colour space too; with alpha, kept row by row.
        {"HeicLaidInLater", ReadFileBytes(std::string(FORMAT_FIXTURES) + "/lossy.heic"), true},
        {"AvifTurnedLaidInLater", ReadFileBytes(std::string(FORMAT_FIXTURES) + "/irot.avif"), true},
        {"AvifWithAProfileLaidInLater", ReadFileBytes(std::string(FORMAT_FIXTURES) + "/icc.avif"), true},
        {"HeicWithAlpha", ReadFileBytes(std::string(FORMAT_FIXTURES) + "/alpha.heic"), true},
        // libjpeg reduces by its DCT: there is no whole picture to keep.
        {"JpegReducedByItsDct", EncodeJpegPixels(40, 24, 3, Pattern(40, 24, 3), 90), false},
    };
}

std::unique_ptr<TFileGraphic> Open(const std::vector<std::uint8_t>& File)
{
    static const bool registered = (RegisterPictureClasses(), true);
    (void)registered;
    const TPictureFormat* format = FindPictureFormat(File.data(), File.size());
    if (format == nullptr)
        return nullptr;
    std::unique_ptr<TGraphic> graphic = format->Factory();
    std::unique_ptr<TFileGraphic> picture(dynamic_cast<TFileGraphic*>(graphic.release()));
    picture->LoadFromBytes(Shared(File));
    return picture;
}

// The cases above, JPEG's, which libjpeg hands over row by row at full size, and a
// WebP, which libwebp decodes straight into the bitmap.
std::vector<TWholeCase> WideCases(const std::vector<std::uint8_t>& Profile)
{
    std::vector<TWholeCase> cases = Cases();
    cases.push_back({"JpegColour", EncodeJpegPixels(40, 24, 3, Pattern(40, 24, 3), 90), true});
    cases.push_back({"JpegGrey", EncodeJpegPixels(33, 17, 1, Pattern(33, 17, 1), 90), true});
    // Its colours turned row by row on the way.
    cases.push_back({"JpegWithAProfile", EncodeJpegPixels(40, 24, 3, Pattern(40, 24, 3), 90, {}, {}, Profile), true});
    // Decoded by libwebp straight into the 4-byte bitmap.
    const std::vector<std::uint8_t> rgb = Pattern(41, 23, 3);
    std::uint8_t* webp = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), 41, 23, 41 * 3, 90, &webp);
    cases.push_back({"WebPLossy", std::vector<std::uint8_t>(webp, webp + size), true});
    WebPFree(webp);
    return cases;
}

} // namespace

TEST(WholeDecode, KeepsWhatADecodeAtFullSizeGivesWhereTheFormatDecodesWhole)
{
    const std::vector<TWholeCase> cases = Cases();
    ASSERT_FALSE(cases.empty());
    int leftToConvert = 0, laidInLater = 0;
    for (const TWholeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TFileGraphic> picture = Open(c.File);
        ASSERT_NE(picture, nullptr);
        const TPictureScale half{1, 2};
        TBitmap fitted, whole, fittedAlone, full, fittedLater, wholeLater;
        picture->DecodeInto(fitted, half, nullptr, nullptr, &whole);
        picture->DecodeInto(fittedAlone, half);
        // What the whole picture still needs left to be made, as the program's start-up
        // does: its colours converted, its pixels laid in from the decoder's picture.
        TWholeRest rest;
        picture->DecodeInto(fittedLater, half, nullptr, nullptr, &wholeLater, &rest);
        EXPECT_EQ(Bgr(fitted), Bgr(fittedAlone));
        EXPECT_EQ(Bgr(fittedLater), Bgr(fittedAlone));
        if (!c.Kept) {
            EXPECT_TRUE(whole.Empty());
            EXPECT_TRUE(wholeLater.Empty());
            EXPECT_FALSE(rest.HoldsPixels());
            EXPECT_EQ(rest.Colour, nullptr);
            continue;
        }
        leftToConvert += rest.Colour != nullptr;
        laidInLater += rest.HoldsPixels();
        EXPECT_EQ(wholeLater.Empty(), rest.HoldsPixels());
        rest.Make(wholeLater);
        picture->DecodeInto(full, TPictureScale{});
        full.SetPixelFormat(pf32bit);
        for (const TBitmap* kept : {&whole, &wholeLater}) {
            ASSERT_EQ(kept->PixelFormat(), pf32bit);
            ASSERT_EQ(kept->Width(), full.Width());
            ASSERT_EQ(kept->Height(), full.Height());
            for (int y = 0; y < full.Height(); ++y)
                ASSERT_EQ(std::memcmp(kept->ScanLine(y), full.ScanLine(y), size_t(full.Width()) * 4), 0)
                    << "row " << y << (kept == &whole ? "" : ", converted after");
        }
    }
    EXPECT_GT(leftToConvert, 0) << "no case left its colours to convert";
    EXPECT_GT(laidInLater, 0) << "no case left its pixels to lay in";
}

// Full resolution decodes into 4-byte pixels: each row widened as the decoder finishes
// it where the decoder hands rows over once, the whole picture widened after where it
// does not. Either way byte for byte a decode at full size widened afterwards.
TEST(WholeDecode, FullSizeInFourBytesIsTheFullDecodeWidened)
{
    const std::vector<std::uint8_t> adobe = ReadFileBytes("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    ASSERT_GT(adobe.size(), 128u) << "colord-data's Adobe RGB profile is needed";
    const std::vector<TWholeCase> cases = WideCases(adobe);
    for (const TWholeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TFileGraphic> picture = Open(c.File);
        ASSERT_NE(picture, nullptr);
        TBitmap wide, full;
        picture->DecodeFullWide(wide, nullptr);
        picture->DecodeInto(full, TPictureScale{});
        full.SetPixelFormat(pf32bit);
        ASSERT_EQ(wide.PixelFormat(), pf32bit);
        ASSERT_EQ(wide.Width(), full.Width());
        ASSERT_EQ(wide.Height(), full.Height());
        for (int y = 0; y < full.Height(); ++y)
            ASSERT_EQ(std::memcmp(wide.ScanLine(y), full.ScanLine(y), size_t(full.Width()) * 4), 0) << "row " << y;
    }
}
