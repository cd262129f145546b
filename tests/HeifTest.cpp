// HEIC and AVIF files: the primary image against the Debian tools' own decodes, 10
// and 12 bits, a grid, the file's rotation and mirroring, transparency, the colour
// profile handed over, and each fault a file can have.
#include "TestSupport.h"

#include "pictures/Heif.h"
#include "pictures/HeifProfile.h"
#include "pictures/Orientation.h"
#include "pictures/PNG.h"
#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

const std::string Dir = FORMAT_FIXTURES "/";

// Decode made reachable, to see what a decode hands the shared step.
struct TOpenHeif : THeifImage {
    using THeifImage::Decode;
};

// What Decode hands over for a file: the sink after a full-size decode.
TBitmapSink DecodeToSink(const std::vector<std::uint8_t>& Bytes, TBitmap& Bitmap)
{
    TOpenHeif heif;
    heif.LoadFromBytes(Shared(Bytes));
    TBitmapSink sink;
    sink.Bitmap = &Bitmap;
    heif.Decode(sink, {});
    return sink;
}

struct Match {
    const char* file;
    const char* reference;
    int bound;
};
std::ostream& operator<<(std::ostream& os, const Match& m)
{
    return os << m.file;
}
struct HeifFiles : ::testing::TestWithParam<Match> { };

} // namespace

// Lossless AVIF files equal the PNG they were made from; lossy ones equal what
// heif-convert (the same libheif) writes, within one level where heif-convert keeps
// 10 or 12 bits in a 16-bit PNG that libpng then rounds.
TEST_P(HeifFiles, DecodeAsTheReferenceDoes)
{
    const Match& m = GetParam();
    const auto picture = DecodePictureFile(Dir + m.file);
    const auto reference = DecodePictureFile(Dir + m.reference);
    EXPECT_GT(picture->Width(), 0);
    const int difference = LargestDifference(*picture, *reference);
    EXPECT_GE(difference, 0) << "sizes differ";
    EXPECT_LE(difference, m.bound);
}

INSTANTIATE_TEST_SUITE_P(Heif, HeifFiles,
                         ::testing::Values(Match{"lossless.avif", "s.png", 0}, Match{"alpha.avif", "salpha.png", 0},
                                           Match{"grid.avif", "grid.png", 0}, Match{"lossy.heic", "lossy.heic.png", 0},
                                           Match{"alpha.heic", "alpha.heic.png", 0},
                                           Match{"ten.heic", "ten.heic.png", 1}, Match{"ten.avif", "ten.avif.png", 1},
                                           Match{"twelve.avif", "twelve.avif.png", 1}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The file's own rotation and mirroring are applied by libheif, so the picture comes
// upright and no Exif orientation is added on top.
TEST(Heif, RotationAndMirroringOfTheFileAreApplied)
{
    struct Turn {
        const char* file;
        int orientation; // the Exif orientation that turns s.png the same way
    };
    // irot 1: a quarter turn anticlockwise; imir 0: top and bottom swapped; imir 1:
    // left and right swapped (as avifenc writes them and libheif reads them).
    for (const Turn& t : {Turn{"irot.avif", 8}, Turn{"imir0.avif", 4}, Turn{"imir1.avif", 2}}) {
        SCOPED_TRACE(t.file);
        const auto want = DecodePictureFile(Dir + "s.png");
        OrientBitmap(*want, t.orientation);
        TPicture picture;
        LoadPictureFile(Dir + t.file, picture);
        EXPECT_EQ(static_cast<TFileGraphic*>(picture.Graphic())->Orientation(), 1);
        EXPECT_EQ(LargestDifference(*DecodePictureFile(Dir + t.file), *want), 0);
    }
}

// A lossless AVIF file of s.png's pixels tagged with a wide-gamut profile shows them
// turned from that profile into sRGB.
TEST(Heif, TaggedPixelsAreTurnedIntoSrgb)
{
    EXPECT_EQ(
        LargestDifference(*DecodePictureFile(Dir + "icc.avif"), *DecodeInProfile(Dir + "s.png", Dir + "wide.icc")), 0);
}

TEST(Heif, ProfileHandedOverIsTheEmbeddedOneOrBuiltFromNclx)
{
    TBitmap bitmap;
    EXPECT_EQ(DecodeToSink(ReadFileBytes(Dir + "icc.avif"), bitmap).Profile, ReadFileBytes(Dir + "wide.icc"));
    // BT.2020 primaries with the PQ curve: a profile built by Little CMS.
    const std::vector<std::uint8_t> built = DecodeToSink(ReadFileBytes(Dir + "pq.avif"), bitmap).Profile;
    ASSERT_FALSE(built.empty());
    cmsHPROFILE profile = cmsOpenProfileFromMem(built.data(), cmsUInt32Number(built.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    ASSERT_NE(red, nullptr);
    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, red);
    // BT.2020's red, 0.708 0.292, seen through the profile's adaptation to D50.
    EXPECT_GT(xyY.x, 0.70);
    cmsCloseProfile(profile);
    // sRGB code points, lossless RGB (1/13/0) and a file that says nothing: none.
    for (const char* file : {"srgb.avif", "lossless.avif", "lossy.heic"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(DecodeToSink(ReadFileBytes(Dir + file), bitmap).Profile.empty());
    }
}

TEST(Heif, NclxCodePointsMakeAProfileOrSayWhatIsUnknown)
{
    heif_color_profile_nclx nclx{};
    nclx.color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx.color_primary_red_x = 0.64f, nclx.color_primary_red_y = 0.33f;
    nclx.color_primary_green_x = 0.30f, nclx.color_primary_green_y = 0.60f;
    nclx.color_primary_blue_x = 0.15f, nclx.color_primary_blue_y = 0.06f;
    nclx.color_primary_white_x = 0.3127f, nclx.color_primary_white_y = 0.3290f;
    struct Case {
        int transfer;
        bool profile;
        const char* failure;
    };
    for (const Case& c :
         {Case{13, false, ""}, Case{2, false, ""}, Case{1, true, ""}, Case{4, true, ""}, Case{8, true, ""},
          Case{16, true, ""}, Case{18, true, ""}, Case{99, false, "transfer characteristics 99 are not known"}}) {
        SCOPED_TRACE(c.transfer);
        // Stored as a file would hold it: 99 is no value the enumeration lists.
        const std::underlying_type_t<heif_transfer_characteristics> code = c.transfer;
        std::memcpy(&nclx.transfer_characteristics, &code, sizeof code);
        std::string failure;
        EXPECT_EQ(!NclxProfile(nclx, &failure).empty(), c.profile);
        EXPECT_EQ(failure, c.failure);
    }
}

namespace {

// The file with the code points of its colour description (nclx) replaced.
std::vector<std::uint8_t> WithNclx(std::vector<std::uint8_t> Bytes, int Primaries, int Transfer)
{
    const char box[] = "colrnclx";
    const auto at = std::search(Bytes.begin(), Bytes.end(), box, box + 8);
    EXPECT_NE(at, Bytes.end()) << "no colour description";
    if (at == Bytes.end())
        return Bytes;
    const size_t i = size_t(at - Bytes.begin()) + 8;
    Bytes[i] = Byte(Primaries >> 8), Bytes[i + 1] = Byte(Primaries);
    Bytes[i + 2] = Byte(Transfer >> 8), Bytes[i + 3] = Byte(Transfer);
    return Bytes;
}

} // namespace

// A colour description that cannot be used is treated as an unusable ICC profile: the
// picture shows as sRGB, with the profile warning.
TEST(Heif, UnknownColourDescriptionShowsAsSrgbWithAWarning)
{
    const std::vector<std::uint8_t> file = ReadFileBytes(Dir + "pq.avif");
    THeifImage srgb;
    srgb.LoadFromBytes(Shared(WithNclx(file, 1, 13)));
    TBitmap want;
    std::string warning;
    srgb.DecodeInto(want, {}, &warning);
    EXPECT_EQ(warning, "");
    struct Case {
        int primaries, transfer;
        const char* problem;
    };
    for (const Case& c : {Case{9, 99, "Invalid input: Unknown NCLX transfer characteristics"},
                          Case{99, 13, "Invalid input: Unknown NCLX color primaries"}}) {
        SCOPED_TRACE(c.problem);
        THeifImage heif;
        heif.LoadFromBytes(Shared(WithNclx(file, c.primaries, c.transfer)));
        TBitmap shown;
        heif.DecodeInto(shown, {}, &warning);
        EXPECT_EQ(warning, std::string("warning: its colour profile cannot be used (colour description: ") + c.problem +
                               "); shown as sRGB");
        EXPECT_EQ(LargestDifference(shown, want), 0);
    }
}

TEST(Heif, ChosenByTheBrandsOfTheFileTypeBox)
{
    RegisterPictureClasses();
    EXPECT_NE(PictureFormatNames().find("HEIC, AVIF"), std::string::npos) << PictureFormatNames();
    for (const char* file : {"lossy.heic", "alpha.heic", "ten.heic", "lossless.avif", "grid.avif", "ten.avif"}) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> bytes = ReadFileBytes(Dir + file);
        const TPictureFormat* format = FindPictureFormat(bytes.data(), bytes.size());
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(std::string(format->Name), std::string(file).find(".heic") != std::string::npos ? "HEIC" : "AVIF");
    }
    // A file type box of another family (an MP4 video) is neither.
    const std::vector<std::uint8_t> mp4 = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                                           0, 0, 2, 0,  'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
    EXPECT_FALSE(IsHeicSignature(mp4.data(), mp4.size()));
    EXPECT_FALSE(IsAvifSignature(mp4.data(), mp4.size()));
}

namespace {

// The message a file ends in, read and decoded at full size; empty when it decodes.
std::string Refusal(const std::vector<std::uint8_t>& Bytes)
{
    try {
        THeifImage heif;
        heif.LoadFromBytes(Shared(Bytes));
        TBitmap bitmap;
        bitmap.Assign(&heif);
        return "";
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
}

} // namespace

TEST(Heif, EachFaultEndsInItsMessage)
{
    for (const char* file : {"lossy.heic", "lossless.avif"}) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> good = ReadFileBytes(Dir + file);
        const bool heic = std::string(file).find(".heic") != std::string::npos;
        struct Fault {
            const char* name;
            std::vector<std::uint8_t> bytes;
            std::string message;
        };
        const Fault faults[] = {
            {"empty", {}, "HEIF error: "},
            {"cut in the picture data", Patched(good, good.size() * 2 / 3, {}), "HEIF error: "},
            {"cut in the header", Patched(good, 100, {}), "HEIF error: "},
            {"no decoder set-up", Patched(good, Find(good, heic ? "hvcC" : "av1C"), {'x', 'x', 'x', 'x'}),
             "HEIF error: "},
            {"sides over the limit", WithHeifSize(good, 20000, 20000), "HEIF error: "},
            {"pixels over the limit", WithHeifSize(good, 9000, 9000),
             "Picture of 9000 x 9000 pixels is over the size limit (16384 pixels a side, 50 megapixels)"},
        };
        for (const Fault& f : faults) {
            SCOPED_TRACE(f.name);
            const std::string refusal = Refusal(f.bytes);
            EXPECT_EQ(refusal.rfind(f.message, 0), 0u) << refusal;
        }
    }
}

// Reduced by the box filter, opaque and transparent alike, exactly as the PNG is.
TEST(Heif, ReducedAsThePngItWasMadeFrom)
{
    for (const char* file : {"lossless.avif", "alpha.avif"}) {
        SCOPED_TRACE(file);
        const std::string png = std::string(file) == "lossless.avif" ? "s.png" : "salpha.png";
        const auto heif = DecodeFileAt<THeifImage>(Dir + file, {1, 3});
        EXPECT_EQ(heif->Width(), 16);
        EXPECT_EQ(LargestDifference(*heif, *DecodeFileAt<TPngImage>(Dir + png, {1, 3})), 0);
    }
}
