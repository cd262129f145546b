// JPEG XL files: lossless kept exactly, lossy as libjxl decodes it, alpha over the grey,
// the first frame of an animation, the orientation, the colour handed on, the faults.
#include "TestSupport.h"

#include "pictures/Jxl.h"

#include "JxlFiles.h"

#include <jxl/decode.h>

namespace {

struct TOpenJxl : TJxlImage {
    using TJxlImage::Decode;
};

// libjxl's own decode to RGB, turned upright by libjxl, laid over the grey when there
// is alpha; blue, green, red.
std::vector<std::uint8_t> LibraryBgr(const std::vector<std::uint8_t>& Bytes, int Channels)
{
    JxlDecoder* dec = JxlDecoderCreate(nullptr);
    JxlDecoderSubscribeEvents(dec, JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(dec, Bytes.data(), Bytes.size());
    const JxlPixelFormat format{unsigned(Channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<std::uint8_t> px;
    for (JxlDecoderStatus s = JxlDecoderProcessInput(dec); s != JXL_DEC_FULL_IMAGE; s = JxlDecoderProcessInput(dec)) {
        if (s != JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            ADD_FAILURE() << "libjxl status " << s;
            break;
        }
        size_t size = 0;
        JxlDecoderImageOutBufferSize(dec, &format, &size);
        px.resize(size);
        JxlDecoderSetImageOutBuffer(dec, &format, px.data(), size);
    }
    JxlDecoderDestroy(dec);
    std::vector<std::uint8_t> v;
    for (size_t i = 0; i < px.size(); i += size_t(Channels)) {
        const int a = Channels == 4 ? px[i + 3] : 255;
        for (int k : {2, 1, 0})
            v.push_back(Byte((px[i + size_t(k)] * a + 128 * (255 - a) + 127) / 255));
    }
    return v;
}

std::unique_ptr<TBitmap> Decoded(const std::vector<std::uint8_t>& Bytes, TPictureScale Scale = {})
{
    TJxlImage jxl;
    jxl.LoadFromBytes(Shared(Bytes));
    auto b = std::make_unique<TBitmap>();
    jxl.DecodeInto(*b, Scale);
    return b;
}

std::vector<std::uint8_t> Profile(const std::vector<std::uint8_t>& Bytes)
{
    TOpenJxl jxl;
    jxl.LoadFromBytes(Shared(Bytes));
    TBitmap b;
    TBitmapSink sink;
    sink.Bitmap = &b;
    jxl.Decode(sink, {});
    return sink.Profile;
}

std::string Failure(const std::vector<std::uint8_t>& Bytes)
{
    try {
        Decoded(Bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "accepted";
}

} // namespace

TEST(Jxl, LosslessKeepsEveryPixelAndLossyDecodesAsLibjxlDoes)
{
    const std::vector<std::uint8_t> rgb = Pattern(23, 11, 3);
    const std::vector<std::uint8_t> lossless = EncodeJxl({23, 11, 3, true, 1, JXL_PRIMARIES_SRGB, {rgb}});
    const auto a = Decoded(lossless);
    EXPECT_EQ(a->PixelFormat(), pf32bit);
    EXPECT_EQ(Bgr(*a), LibraryBgr(lossless, 3));
    std::vector<std::uint8_t> bgr;
    for (size_t i = 0; i < rgb.size(); i += 3)
        bgr.insert(bgr.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
    EXPECT_EQ(Bgr(*a), bgr);
    const std::vector<std::uint8_t> lossy = EncodeJxl({23, 11, 3, false, 1, JXL_PRIMARIES_SRGB, {rgb}});
    EXPECT_EQ(Bgr(*Decoded(lossy)), LibraryBgr(lossy, 3));
    EXPECT_TRUE(Profile(lossy).empty()) << "sRGB needs no profile";
}

// Larger than one 256 x 256 group each way: libjxl's threads hand over runs of rows
// out of order, and the rows still reach the bitmap whole.
TEST(Jxl, PictureOfManyGroupsDecodesWhole)
{
    const std::vector<std::uint8_t> file =
        EncodeJxl({700, 530, 3, false, 1, JXL_PRIMARIES_SRGB, {Pattern(700, 530, 3)}});
    EXPECT_EQ(Bgr(*Decoded(file)), LibraryBgr(file, 3));
}

TEST(Jxl, GreyAndAlphaOverTheGrey)
{
    const std::vector<std::uint8_t> grey = Pattern(9, 5, 1);
    const auto g = Decoded(EncodeJxl({9, 5, 1, true, 1, JXL_PRIMARIES_SRGB, {grey}}));
    ASSERT_EQ(g->Width(), 9);
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(Bgr(*g)[size_t(i) * 3 + 1], grey[size_t(i)]) << i;
    const std::vector<std::uint8_t> rgba = Pattern(9, 5, 4);
    const std::vector<std::uint8_t> file = EncodeJxl({9, 5, 4, true, 1, JXL_PRIMARIES_SRGB, {rgba}});
    const auto a = Decoded(file);
    ASSERT_EQ(a->PixelFormat(), pf32bit);
    EXPECT_EQ(Bgr(*a), LibraryBgr(file, 4));
    EXPECT_EQ(a->ScanLine(4)[8 * 4 + 3], 0) << "byte 3 is left for the tick";
}

TEST(Jxl, AnimationShowsItsFirstFrame)
{
    const std::vector<std::uint8_t> first = Pattern(8, 6, 3), second = Pattern(8, 6, 3, 99);
    const std::vector<std::uint8_t> file = EncodeJxl({8, 6, 3, true, 1, JXL_PRIMARIES_SRGB, {first, second}});
    EXPECT_EQ(Bgr(*Decoded(file)), LibraryBgr(file, 3));
    EXPECT_EQ(Bgr(*Decoded(file))[0], first[2]);
}

namespace {

// Whether LoadFromBytes, which reads the header and counts the layers, takes the file;
// else the words it was refused with.
std::string Header(const std::vector<std::uint8_t>& Bytes)
{
    try {
        TJxlImage().LoadFromBytes(Shared(Bytes));
        return "taken";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::vector<std::vector<std::uint8_t>> Frames(int Count, int Width, int Height)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < Count; ++i)
        frames.push_back(Pattern(Width, Height, 3, i));
    return frames;
}

} // namespace

// Layers of no duration make one still: shown as libjxl puts them together (each
// whole layer replaces the one before), whole or placed in a corner.
TEST(Jxl, LayersShowAsLibjxlPutsThemTogether)
{
    TJxlFile whole{8, 6, 3, true, 1, JXL_PRIMARIES_SRGB, Frames(3, 8, 6), 0};
    const std::vector<std::uint8_t> file = EncodeJxl(whole);
    EXPECT_EQ(Bgr(*Decoded(file)), LibraryBgr(file, 3));
    EXPECT_EQ(Bgr(*Decoded(file))[0], whole.Frames[2][2]) << "the last layer is on top";
    const std::vector<std::uint8_t> corner = EncodeJxl({8, 6, 3, true, 1, JXL_PRIMARIES_SRGB, Frames(3, 4, 4), 0, 4});
    EXPECT_EQ(Bgr(*Decoded(corner)), LibraryBgr(corner, 3));
}

// The first shown frame's layers are counted from their headers, before any is
// decoded: at most 16, and the layers times the picture's pixels at most 50 megapixels,
// since libjxl puts each on a canvas of the whole picture. An animation's later frames
// are never counted.
TEST(Jxl, LayersOfTheFirstFrameAreBounded)
{
    const auto still = [](int Layers, int Width, int Height) {
        return EncodeJxl({Width, Height, 3, true, 1, JXL_PRIMARIES_SRGB, Frames(Layers, 8, 8), 0, 8});
    };
    EXPECT_EQ(Header(still(16, 8, 8)), "taken");
    EXPECT_EQ(Header(still(17, 8, 8)),
              "a picture put together from more than 16 layers, more than any picture this program can show needs");
    EXPECT_EQ(Header(still(2, 5000, 5000)), "taken");
    EXPECT_EQ(Header(still(2, 5000, 5001)), "a picture put together from 2 layers over 5000 x 5001 pixels, more work "
                                            "than any picture this program can show needs");
    EXPECT_EQ(Header(EncodeJxl({8, 8, 3, true, 1, JXL_PRIMARIES_SRGB, Frames(40, 8, 8)})), "taken");
}

// Each of the eight orientations: the size turned and the pixels as libjxl turns them.
TEST(Jxl, OrientationIsAppliedByTheSharedStep)
{
    const std::vector<std::uint8_t> rgb = Pattern(5, 3, 3);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const std::vector<std::uint8_t> file = EncodeJxl({5, 3, 3, true, o, JXL_PRIMARIES_SRGB, {rgb}});
        TJxlImage jxl;
        jxl.LoadFromBytes(Shared(file));
        EXPECT_EQ(jxl.Orientation(), o);
        EXPECT_EQ(jxl.Width(), o >= 5 ? 3 : 5);
        EXPECT_EQ(Bgr(*Decoded(file)), LibraryBgr(file, 3));
    }
}

// A reduction is left to the box filter: the sides as the scale rounds them.
TEST(Jxl, ReductionIsLeftToTheBoxFilter)
{
    const std::vector<std::uint8_t> file = EncodeJxl({61, 37, 3, false, 1, JXL_PRIMARIES_SRGB, {Pattern(61, 37, 3)}});
    TOpenJxl jxl;
    jxl.LoadFromBytes(Shared(file));
    TBitmap b;
    TBitmapSink sink;
    sink.Bitmap = &b;
    EXPECT_EQ(jxl.Decode(sink, {3, 8}), (TPictureScale{3, 8}));
    const auto r = Decoded(file, {3, 8});
    EXPECT_EQ(r->Width(), 23);
    EXPECT_EQ(r->Height(), 14);
}

// Wide-gamut pixels kept as stored (lossless) come with the ICC profile of the decoded
// data; a lossy file is given in sRGB by libjxl and needs none.
TEST(Jxl, ColourOtherThanSrgbIsHandedOnAsAProfile)
{
    const std::vector<std::uint8_t> rgb = Pattern(8, 6, 3);
    const std::vector<std::uint8_t> icc = Profile(EncodeJxl({8, 6, 3, true, 1, JXL_PRIMARIES_P3, {rgb}}));
    ASSERT_GT(icc.size(), 128u);
    EXPECT_EQ(std::string(icc.begin() + 36, icc.begin() + 40), "acsp") << "an ICC profile";
    EXPECT_TRUE(Profile(EncodeJxl({8, 6, 3, false, 1, JXL_PRIMARIES_P3, {rgb}})).empty());
}

TEST(Jxl, EachFaultIsRefused)
{
    const std::vector<std::uint8_t> file = EncodeJxl({23, 11, 3, true, 1, JXL_PRIMARIES_SRGB, {Pattern(23, 11, 3)}});
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + long(file.size() / 2));
    std::vector<std::uint8_t> damaged = file;
    for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; ++i)
        damaged[i] = Byte(damaged[i] * 7 + 1);
    TJxlFile cmyk{23, 11, 3, true, 1, JXL_PRIMARIES_SRGB, {Pattern(23, 11, 3)}};
    cmyk.Black = true;
    cmyk.BlackLevel = 200;
    // A codestream's size header alone: 20000 x 20000.
    const std::vector<std::uint8_t> huge = ForgedJxlHeader(20000);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    const Case cases[] = {
        {"empty", {}, "JPEG XL error: not a JPEG XL file"},
        {"cut", cut, "JPEG XL error: the file ends before the picture does"},
        {"damaged", damaged, "JPEG XL error: the codestream cannot be decoded"},
        {"huge", huge, "Picture of 20000 x 20000 pixels is over the size limit"},
        {"black channel", EncodeJxl(cmyk), "a CMYK picture, which cannot be turned into RGB; save it as RGB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Failure(c.bytes).rfind(c.message, 0), 0u) << c.name << ": " << Failure(c.bytes);
}
