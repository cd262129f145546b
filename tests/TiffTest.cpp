// TIFF files: a table of kinds (compression, depth, photometric interpretation,
// strips and tiles, transparency) against the PNG each was made from, the eight
// orientations, the ICC tag handed over, and each fault a file can have.
#include "TestSupport.h"

#include "pictures/PNG.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"
#include "pictures/Tiff.h"

namespace {

const std::string Dir = FORMAT_FIXTURES "/";

struct Kind {
    const char* file;
    const char* reference;
    int bound;
};
std::ostream& operator<<(std::ostream& os, const Kind& k)
{
    return os << k.file;
}
struct TiffKinds : ::testing::TestWithParam<Kind> { };

struct TOpenTiff : TTiffImage {
    using TTiffImage::Decode;
};

} // namespace

// Lossless kinds equal the PNG they were made from, decoded by libpng, but for two:
// libtiff's reader takes the high byte of 16-bit grey where libpng rounds, and
// premultiplied colour divided back out, both within one level. JPEG-compressed ones
// are held to what ImageMagick decodes from the same file, within a bound.
TEST_P(TiffKinds, DecodeAsThePngTheyWereMadeFrom)
{
    const Kind& k = GetParam();
    const auto picture = DecodePictureFile(Dir + k.file);
    const int difference = LargestDifference(*picture, *DecodePictureFile(Dir + k.reference));
    EXPECT_GE(difference, 0) << "sizes differ";
    EXPECT_LE(difference, k.bound);
}

INSTANTIATE_TEST_SUITE_P(Tiff, TiffKinds,
                         ::testing::Values(Kind{"rgb-none.tif", "s.png", 0}, Kind{"rgb-lzw.tif", "s.png", 0},
                                           Kind{"rgb-zip.tif", "s.png", 0}, Kind{"rgb-packbits.tif", "s.png", 0},
                                           Kind{"tiled.tif", "s.png", 0}, Kind{"strips5.tif", "s.png", 0},
                                           Kind{"rgb-jpeg.tif", "rgb-jpeg.tif.png", 9},
                                           Kind{"ycbcr-jpeg.tif", "ycbcr-jpeg.tif.png", 9},
                                           Kind{"rgb16.tif", "s16.png", 0}, Kind{"grey.tif", "sgrey.png", 0},
                                           Kind{"grey16.tif", "sgrey16.png", 1}, Kind{"palette.tif", "spal.png", 0},
                                           Kind{"rgba-unassociated.tif", "salpha.png", 0},
                                           Kind{"rgba-associated.tif", "salpha.png", 1}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Each file is stored turned one of the eight ways with its Orientation tag saying
// so: each shows the same upright picture, turned once (libtiff's reader hands the
// rows over as stored).
TEST(Tiff, EveryOrientationGivesTheSameUprightPicture)
{
    const auto upright = DecodePictureFile(Dir + "s.png");
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const std::string path = Dir + "orient-" + std::to_string(o) + ".tif";
        TPicture picture;
        LoadPictureFile(path, picture);
        EXPECT_EQ(static_cast<TFileGraphic*>(picture.Graphic())->Orientation(), o);
        EXPECT_EQ(LargestDifference(*DecodePictureFile(path), *upright), 0);
    }
}

// s.png's pixels tagged with a wide-gamut profile show turned from it into sRGB.
TEST(Tiff, TaggedPixelsAreTurnedIntoSrgb)
{
    EXPECT_EQ(LargestDifference(*DecodePictureFile(Dir + "icc.tif"), *DecodeInProfile(Dir + "s.png", Dir + "wide.icc")),
              0);
}

TEST(Tiff, IccTagIsHandedOverAndNoneWithout)
{
    for (const char* file : {"icc.tif", "rgb-lzw.tif"}) {
        SCOPED_TRACE(file);
        TOpenTiff tiff;
        tiff.LoadFromBytes(Shared(ReadFileBytes(Dir + file)));
        TBitmap bitmap;
        TBitmapSink sink;
        sink.Bitmap = &bitmap;
        tiff.Decode(sink, {});
        EXPECT_EQ(sink.Profile,
                  std::string(file) == "icc.tif" ? ReadFileBytes(Dir + "wide.icc") : std::vector<std::uint8_t>());
    }
}

namespace {

// Where the value of the first page's entry for Tag lies in a little-endian TIFF file.
std::size_t EntryValue(const std::vector<std::uint8_t>& File, int Tag)
{
    const std::size_t at = TiffEntryValue(File, Tag);
    if (at == File.size())
        ADD_FAILURE() << "no tag " << Tag;
    return at;
}

std::vector<std::uint8_t> WithTag(const std::vector<std::uint8_t>& File, int Tag, std::uint16_t Value)
{
    return Patched(File, EntryValue(File, Tag), {Byte(Value), Byte(Value >> 8)});
}

std::string Refusal(const std::string& Path)
{
    try {
        DecodePictureFile(Path);
        return "";
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
}

std::string Refusal(const std::vector<std::uint8_t>& Bytes)
{
    const std::string path = testing::TempDir() + "fault.tif";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(Bytes.data(), 1, Bytes.size(), f);
    std::fclose(f);
    return Refusal(path);
}

} // namespace

// Each fault in words: a cut anywhere (in the header, before or in the directory, in
// the picture's data, or strips that claim more bytes than the file has) as any
// format's cut file; a damaged directory or picture data with libtiff's first error; a
// compression libtiff cannot decode and a strip or tile larger than any picture within
// the limits needs, from the tags, before any pixel is read.
TEST(Tiff, EachFaultEndsInItsMessage)
{
    const std::vector<std::uint8_t> good = ReadFileBytes(Dir + "rgb-lzw.tif");
    ASSERT_EQ(good.at(0), 'I');
    const auto width = [&](std::uint16_t w, std::uint16_t h) { return WithTag(WithTag(good, 256, w), 257, h); };
    const std::vector<std::uint8_t> first = DirectoryFirstTiff({});
    ASSERT_EQ(Refusal(first), "");
    TTiffLayout deflated;
    deflated.Deflate = true, deflated.RowsPerStrip = 48, deflated.ClaimedBytes = 100000000;
    TTiffLayout manySamples;
    manySamples.Width = 8000, manySamples.Height = 6000, manySamples.Samples = 16, manySamples.Bits = 16;
    manySamples.RowsPerStrip = 6000, manySamples.Forged = true, manySamples.Deflate = true;
    TTiffLayout hugeTile;
    hugeTile.TileSide = 65536, hugeTile.Forged = true;
    const std::string cut = "the file ends early (cut short or damaged)";
    const std::string directory = "TIFF error: its first directory (the list of its tags) is missing or damaged";
    struct Fault {
        const char* name;
        std::string refusal;
        std::string message; // the refusal, or its beginning when it ends in "("
    };
    const Fault faults[] = {
        {"empty",
         [] {
             try {
                 TTiffImage().LoadFromBytes(Shared({}));
                 return std::string();
             } catch (const EInvalidGraphic& e) {
                 return std::string(e.what());
             }
         }(),
         cut},
        {"cut in the header", Refusal(Patched(good, 6, {})), cut},
        {"cut before its directory", Refusal(Patched(good, good.size() / 3, {})), cut},
        {"cut in its directory", Refusal(Patched(good, TiffEntryValue(good, 258), {})), cut},
        {"cut in the picture's data", Refusal(Patched(first, first.size() / 2, {})), cut},
        {"cut in the last row", Refusal(Patched(first, first.size() - 1, {})), cut},
        {"strips claiming more than the file", Refusal(DirectoryFirstTiff(deflated)), cut},
        {"no directory", Refusal(Patched(good, 4, {0, 0, 0, 0})), directory},
        {"damaged directory", Refusal(Patched(good, TiffEntryValue(good, 256) - 8, {0xFF, 0xFF})), directory + " ("},
        {"damaged picture data", Refusal(Patched(good, 8, std::vector<std::uint8_t>(good.size() / 3, 0xFF))),
         "TIFF error: its picture data is damaged ("},
        {"unknown compression", Refusal(WithTag(good, 259, 12345)),
         "TIFF error: compression scheme 12345 (unknown) is not read; save it with another compression"},
        {"a strip of 1536 MB", Refusal(DirectoryFirstTiff(manySamples)),
         "a TIFF strip of 1536 MB, more than any picture this program can show needs"},
        {"a tile of 12884 MB", Refusal(DirectoryFirstTiff(hugeTile)),
         "a TIFF tile of 12884 MB, more than any picture this program can show needs"},
        {"sides over the limit", Refusal(width(20000, 32)),
         "Picture of 20000 x 32 pixels is over the size limit (16384 pixels a side, 50 megapixels)"},
        {"pixels over the limit", Refusal(width(9000, 9000)),
         "Picture of 9000 x 9000 pixels is over the size limit (16384 pixels a side, 50 megapixels)"},
        {"CMYK", Refusal(Dir + "cmyk.tif"), "a CMYK picture, which cannot be turned into RGB; save it as RGB"},
        {"L*a*b*", Refusal(Dir + "lab.tif"),
         "TIFF error: photometric interpretation 8 (L*a*b*) is not read; save it as RGB"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        if (f.message.back() == '(')
            EXPECT_EQ(f.refusal.rfind(f.message, 0), 0u) << f.refusal;
        else
            EXPECT_EQ(f.refusal, f.message);
    }
}

// Reduced by the box filter, opaque and transparent alike, exactly as the PNG is.
TEST(Tiff, ReducedAsThePngItWasMadeFrom)
{
    for (const char* file : {"rgb-lzw.tif", "rgba-unassociated.tif"}) {
        SCOPED_TRACE(file);
        const std::string png = std::string(file) == "rgb-lzw.tif" ? "s.png" : "salpha.png";
        const auto tiff = DecodeFileAt<TTiffImage>(Dir + file, {1, 3});
        EXPECT_EQ(tiff->Width(), 16);
        EXPECT_EQ(LargestDifference(*tiff, *DecodeFileAt<TPngImage>(Dir + png, {1, 3})), 0);
    }
}
