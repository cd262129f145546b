// Colour profiles: a picture that carries one is shown in sRGB, one that carries none
// (or says it is sRGB) is left byte for byte as it was, and a damaged profile is shown
// as sRGB with a warning. Also the row-by-row reduction: the same bytes as decoding
// whole, laying over the grey and reducing after.
#include "TestSupport.h"

#include "pictures/BitmapSink.h"
#include "pictures/ColourProfile.h"
#include "pictures/FileGraphic.h"
#include "pictures/JPEG.h"
#include "pictures/PNG.h"
#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"
#include "platform/core/ExtCtrls.h"

#include <cmath>
#include <cstring>
#include <lcms2.h>
#include <png.h>

namespace {

const char* const AdobeProfilePath = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

struct TRgbPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb; // red, green, blue, top row first
};

TRgbPicture PictureA()
{
    const std::vector<std::uint8_t> file = ReadFileBytes(RESOURCES_DIR "/PictureA.jpg");
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(Shared(file));
    TBitmap bitmap;
    bitmap.Assign(&jpeg);
    TRgbPicture p{bitmap.Width(), bitmap.Height(), {}};
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x) {
            const Byte* q = bitmap.ScanLine(y) + x * 3;
            p.Rgb.insert(p.Rgb.end(), {q[2], q[1], q[0]});
        }
    return p;
}

// The picture's sRGB pixels turned into the colours of Profile (Little CMS, relative
// colorimetric): what a camera or editor saving in that space writes.
TRgbPicture IntoProfile(const TRgbPicture& Source, const std::vector<std::uint8_t>& Profile)
{
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to = cmsOpenProfileFromMem(Profile.data(), cmsUInt32Number(Profile.size()));
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(t, nullptr);
    TRgbPicture out = Source;
    cmsDoTransform(t, Source.Rgb.data(), out.Rgb.data(), cmsUInt32Number(Source.Width * Source.Height));
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return out;
}

// An RGB PNG, tagged with Profile (iCCP), with an sRGB chunk, or neither.
enum class TTag { None, Srgb, Profile };
std::vector<std::uint8_t> WritePng(const TRgbPicture& P, TTag Tag, const std::vector<std::uint8_t>& Profile = {})
{
    TPngTags tags;
    tags.Srgb = Tag == TTag::Srgb;
    if (Tag == TTag::Profile)
        tags.Icc = Profile;
    return EncodePng(TPngLayout{P.Width, P.Height, PNG_COLOR_TYPE_RGB, 8, false, P.Rgb, {}, {}}, tags);
}

// A 4:4:4 JPEG at quality 95, with Profile in APP2 markers when given.
std::vector<std::uint8_t> WriteJpeg(const TRgbPicture& P, const std::vector<std::uint8_t>& Profile = {})
{
    auto fullChroma = [](jpeg_compress_struct& cinfo) {
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    };
    return EncodeJpegPixels(P.Width, P.Height, 3, P.Rgb, 95, fullChroma, {}, Profile);
}

// The file decoded as the program decodes it: into pf32bit, with its warning.
std::unique_ptr<TBitmap> Shown(const std::vector<std::uint8_t>& File, TPictureScale Scale = {},
                               std::string* Warning = nullptr)
{
    RegisterPictureClasses();
    const TPictureFormat* format = FindPictureFormat(File.data(), File.size());
    EXPECT_NE(format, nullptr);
    std::unique_ptr<TGraphic> graphic = format->Factory();
    graphic->LoadFromBytes(Shared(File));
    TImage image(nullptr);
    image.Picture.SetGraphic(std::move(graphic));
    auto bitmap = std::make_unique<TBitmap>();
    LoadPicture(image, *bitmap, Scale, Warning);
    return bitmap;
}

struct TError {
    double Mean = 0;
    int Max = 0;
};

// How far Shown's colours are from P's, over every channel of every pixel.
TError Distance(const TBitmap& Shown, const TRgbPicture& P)
{
    TError e;
    long long sum = 0;
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(Shown.ScanLine(y)[x * 4 + 2 - c]) -
                                       int(P.Rgb[(size_t(y) * size_t(P.Width) + size_t(x)) * 3 + size_t(c)]));
                sum += d;
                e.Max = std::max(e.Max, d);
            }
    e.Mean = double(sum) / (double(P.Width) * P.Height * 3);
    return e;
}

bool SameBytes(const TBitmap& A, const TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    const int bytes = A.Width() * BytesPerPixel(A.PixelFormat());
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(bytes)) != 0)
            return false;
    return true;
}

} // namespace

// Picture A turned into Adobe RGB (1998) and saved with that profile is shown within a
// small distance of the sRGB original: as PNG (lossless, so only the two 8-bit
// roundings stand between) and as JPEG (quality 95, 4:4:4). Read untagged, the same
// pixels are far off: the profile is what brings them back.
TEST(ColourProfile, AdobeRgbPicturesAreShownInSrgb)
{
    const std::vector<std::uint8_t> adobe = ReadFileBytes(AdobeProfilePath);
    ASSERT_GT(adobe.size(), 128u) << "colord-data's Adobe RGB profile is needed";
    const TRgbPicture original = PictureA(), inAdobe = IntoProfile(original, adobe);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        double mean;
        int max;
    };
    const Case cases[] = {
        {"PNG", WritePng(inAdobe, TTag::Profile, adobe), 0.6, 3},
        {"JPEG", WriteJpeg(inAdobe, adobe), 1.5, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string warning = "unset";
        const TError e = Distance(*Shown(c.file, {}, &warning), original);
        std::printf("%s in Adobe RGB against the sRGB original: mean %.3f, max %d\n", c.name, e.Mean, e.Max);
        EXPECT_EQ(warning, "");
        EXPECT_LE(e.Mean, c.mean);
        EXPECT_LE(e.Max, c.max);
    }
    const TError untagged = Distance(*Shown(WritePng(inAdobe, TTag::None)), original);
    EXPECT_GT(untagged.Mean, 5.0) << "the fixture is too close to sRGB to show anything";
}

// A transparent picture with a profile: its colours turned into sRGB, then laid over the
// grey by its own alpha, which the conversion leaves as it was. At full size and in
// rows reduced as they come.
TEST(ColourProfile, TransparentPicturesKeepTheirAlphaThroughTheConversion)
{
    const std::vector<std::uint8_t> adobe = ReadFileBytes(AdobeProfilePath);
    ASSERT_GT(adobe.size(), 128u) << "colord-data's Adobe RGB profile is needed";
    const int width = 29, height = 17;
    TPngLayout layout{width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}};
    layout.Rows = Pattern(width, height, 4, 3);
    // Every kind of alpha: none, full, and between.
    for (size_t i = 3; i < layout.Rows.size(); i += 4)
        layout.Rows[i] = i % 3 == 0 ? 0 : i % 5 == 0 ? 255 : layout.Rows[i];
    TPngTags tags;
    tags.Icc = adobe;
    const std::vector<std::uint8_t> png = EncodePng(layout, tags);
    // What Little CMS makes of the colours alone, laid over the grey afterwards.
    cmsHPROFILE from = cmsOpenProfileFromMem(adobe.data(), cmsUInt32Number(adobe.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGBA_8, to, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    ASSERT_NE(t, nullptr);
    std::vector<std::uint8_t> srgb(layout.Rows.size());
    cmsDoTransform(t, layout.Rows.data(), srgb.data(), cmsUInt32Number(width * height));
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    TBitmap expected;
    expected.SetPixelFormat(pf32bit);
    expected.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &srgb[(size_t(y) * width + size_t(x)) * 4];
            Byte* q = expected.ScanLine(y) + x * 4;
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
        }
    LayOverBackground(expected);
    EXPECT_TRUE(SameBytes(*Shown(png), expected));
    BoxReduce(expected, {1, 3});
    EXPECT_TRUE(SameBytes(*Shown(png, {1, 3}), expected));
}

// No profile, or PNG's sRGB chunk: no conversion at all, the bytes the file holds, at
// full size and reduced.
TEST(ColourProfile, UntaggedAndSrgbPicturesStayByteForByte)
{
    const TRgbPicture original = PictureA();
    const std::vector<std::uint8_t> plain = WritePng(original, TTag::None), srgb = WritePng(original, TTag::Srgb);
    EXPECT_EQ(Distance(*Shown(plain), original).Max, 0);
    for (const TPictureScale scale : {TPictureScale{}, TPictureScale{3, 8}})
        EXPECT_TRUE(SameBytes(*Shown(plain, scale), *Shown(srgb, scale))) << scale.Denominator;
}

// A profile Little CMS cannot read, in a JPEG (libjpeg passes any bytes on): the picture
// is shown as sRGB, the same bytes as without the profile, with the warning.
TEST(ColourProfile, ADamagedProfileIsShownAsSrgbWithAWarning)
{
    const TRgbPicture original = PictureA();
    std::vector<std::uint8_t> damaged = ReadFileBytes(AdobeProfilePath);
    ASSERT_GT(damaged.size(), 128u);
    damaged.resize(damaged.size() / 2);
    std::fill(damaged.begin() + 36, damaged.begin() + 40, 0); // no "acsp" signature
    std::string warning;
    const auto shown = Shown(WriteJpeg(original, damaged), {}, &warning);
    EXPECT_EQ(warning, ProfileWarning("Little CMS cannot read it"));
    std::string none = "unset";
    EXPECT_TRUE(SameBytes(*shown, *Shown(WriteJpeg(original), {}, &none)));
    EXPECT_EQ(none, "");
    std::string problem;
    EXPECT_EQ(TColourConversion::Create(damaged, pf24bit, false, &problem), nullptr);
    EXPECT_EQ(problem, "Little CMS cannot read it");
}

// Rows reduced as they come give the bytes of the whole picture laid over the grey and
// then reduced: PNG with alpha at many reductions, JPEG below an eighth.
TEST(RowByRowReduction, GivesTheBytesOfReducingTheWholePicture)
{
    std::mt19937 rng(7);
    TPngLayout layout{37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}};
    for (int i = 0; i < 37 * 23 * 4; ++i)
        layout.Rows.push_back(Byte(rng()));
    const std::vector<std::uint8_t> png = EncodePng(layout);
    const auto full = Shown(png);
    for (const TPictureScale scale : {TPictureScale{7, 8}, TPictureScale{3, 8}, TPictureScale{1, 5},
                                      TPictureScale{1, 16}, TPictureScale{2, 3}, TPictureScale{1, 37}}) {
        SCOPED_TRACE(std::to_string(scale.Numerator) + "/" + std::to_string(scale.Denominator));
        TBitmap whole;
        whole.Assign(full.get());
        BoxReduce(whole, scale);
        EXPECT_TRUE(SameBytes(*Shown(png, scale), whole));
    }
    layout.Interlaced = true;
    EXPECT_TRUE(SameBytes(*Shown(EncodePng(layout), {1, 5}), *Shown(png, {1, 5}))) << "interlaced";
    const std::vector<std::uint8_t> jpeg = ReadFileBytes(RESOURCES_DIR "/PictureB.jpg");
    const auto eighth = Shown(jpeg, {1, 8});
    BoxReduce(*eighth, {1, 3});
    EXPECT_TRUE(SameBytes(*Shown(jpeg, {1, 24}), *eighth));
}
