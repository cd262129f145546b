// WebP files: lossy and lossless against libwebp's own decode, alpha over the grey, the
// first frame of an animation, the reduced decode, the colour profile, and the faults.
#include "TestSupport.h"

#include "pictures/PictureLimits.h"
#include "pictures/WebP.h"

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {

// The decode itself, with the sink in view.
struct TOpenWebP : TWebPImage {
    using TWebPImage::Decode;
};

// Copies a buffer that libwebp allocated into a vector and gives it back with WebPFree, so the
// pointer passed in is dead after the call. An encode that failed leaves a null pointer and size
// 0, which gives an empty vector.
std::vector<std::uint8_t> Owned(std::uint8_t* Bytes, size_t Size)
{
    std::vector<std::uint8_t> v(Bytes, Bytes + Size);
    WebPFree(Bytes);
    return v;
}

std::vector<std::uint8_t> EncodeLossless(int Width, int Height, const std::vector<std::uint8_t>& Rgba)
{
    std::uint8_t* out = nullptr;
    // The stride is Width * 4, so rows must be packed without padding. This simple encoder may
    // change the colour under fully transparent pixels; the comparisons here don't notice, as such
    // a pixel comes out as plain grey whatever its colour.
    const size_t size = WebPEncodeLosslessRGBA(Rgba.data(), Width, Height, Width * 4, &out);
    EXPECT_GT(size, 0u);
    return Owned(out, size);
}

std::vector<std::uint8_t> EncodeLossy(int Width, int Height, const std::vector<std::uint8_t>& Rgb)
{
    std::uint8_t* out = nullptr;
    const size_t size = WebPEncodeRGB(Rgb.data(), Width, Height, Width * 3, 90, &out);
    EXPECT_GT(size, 0u);
    return Owned(out, size);
}

// A file put together from chunks: frames placed on a canvas, and an ICC profile.
struct TMuxed {
    // Read only when there is more than one frame; a single picture may leave both at 0.
    int CanvasWidth = 0, CanvasHeight = 0;
    std::vector<std::pair<std::vector<std::uint8_t>, TPoint>> Frames;
    std::vector<std::uint8_t> Profile;
};
// One frame becomes a plain still image and its position is ignored; two or more become an
// animation with a canvas of the given size. The profile chunk is written only if Profile isn't
// empty.
std::vector<std::uint8_t> Mux(const TMuxed& M)
{
    WebPMux* mux = WebPMuxNew();
    for (const auto& [bytes, at] : M.Frames) {
        WebPMuxFrameInfo frame{};
        frame.bitstream = {bytes.data(), bytes.size()};
        // The format stores frame offsets halved, so libwebp rounds odd ones down to even;
        // positions given here should be even.
        frame.x_offset = at.X, frame.y_offset = at.Y, frame.duration = 100;
        frame.id = M.Frames.size() > 1 ? WEBP_CHUNK_ANMF : WEBP_CHUNK_IMAGE;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        // The final 1 makes the muxer copy the bytes, so it doesn't depend on the caller's
        // vectors.
        EXPECT_EQ(M.Frames.size() > 1 ? WebPMuxPushFrame(mux, &frame, 1) : WebPMuxSetImage(mux, &frame.bitstream, 1),
                  WEBP_MUX_OK);
    }
    if (M.Frames.size() > 1) {
        // The background is opaque white, unlike the mid grey the animation test expects outside
        // the frame: painting it would give 255 there instead of 128.
        const WebPMuxAnimParams params{0xFFFFFFFFu, 0};
        EXPECT_EQ(WebPMuxSetAnimationParams(mux, &params), WEBP_MUX_OK);
        EXPECT_EQ(WebPMuxSetCanvasSize(mux, M.CanvasWidth, M.CanvasHeight), WEBP_MUX_OK);
    }
    if (!M.Profile.empty()) {
        const WebPData icc{M.Profile.data(), M.Profile.size()};
        EXPECT_EQ(WebPMuxSetChunk(mux, "ICCP", &icc, 1), WEBP_MUX_OK);
    }
    WebPData out{};
    EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
    WebPMuxDelete(mux);
    // The assembled file is memory of its own, so it outlives the muxer, but it must be copied
    // before WebPDataClear frees it.
    std::vector<std::uint8_t> v(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    return v;
}

// Loads and decodes through the public path. An exception passes to the caller, which is what
// Failure relies on.
std::unique_ptr<TBitmap> Decoded(const std::vector<std::uint8_t>& Bytes, TPictureScale Scale = {})
{
    TWebPImage webp;
    webp.LoadFromBytes(Shared(Bytes));
    auto b = std::make_unique<TBitmap>();
    webp.DecodeInto(*b, Scale);
    return b;
}

// libwebp's own decode of Bytes at Width x Height, blue, green, red.
std::vector<std::uint8_t> LibraryBgr(const std::vector<std::uint8_t>& Bytes, int Width, int Height)
{
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    EXPECT_EQ(WebPGetFeatures(Bytes.data(), Bytes.size(), &config.input), VP8_STATUS_OK);
    config.output.colorspace = MODE_BGR;
    // Scaling is switched on only if a side differs from the file's own, so a full-size reference
    // comes from the plain decode.
    config.options.use_scaling = Width != config.input.width || Height != config.input.height;
    config.options.scaled_width = Width;
    config.options.scaled_height = Height;
    EXPECT_EQ(WebPDecode(Bytes.data(), Bytes.size(), &config), VP8_STATUS_OK);
    // The buffer is allocated by libwebp with rows of exactly Width * 3 bytes, so it can be copied
    // in one piece, before it is freed.
    std::vector<std::uint8_t> v(config.output.u.RGBA.rgba, config.output.u.RGBA.rgba + size_t(Width) * Height * 3);
    WebPFreeDecBuffer(&config.output);
    return v;
}

// Each colour of Rgba laid over the mid grey, blue first.
std::vector<std::uint8_t> OverGrey(const std::vector<std::uint8_t>& Rgba)
{
    std::vector<std::uint8_t> v;
    // Adding 127 before dividing by 255 rounds to nearest: colour 200 at alpha 100 gives (20000 +
    // 19840 + 127) / 255 = 156. Alpha 255 returns the colour itself and alpha 0 gives 128.
    for (size_t i = 0; i < Rgba.size(); i += 4)
        for (int k : {2, 1, 0})
            v.push_back(Byte((Rgba[i + size_t(k)] * Rgba[i + 3] + 128 * (255 - Rgba[i + 3]) + 127) / 255));
    return v;
}

// Gives the message of the exception, or "accepted" if the decode went through, a text that
// matches none of the expected messages.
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

TEST(WebP, LossyAndLosslessDecodeAsLibwebpDoes)
{
    const std::vector<std::uint8_t> rgb = Pattern(23, 11, 3), rgba = Pattern(23, 11, 4);
    std::vector<std::uint8_t> opaque = rgba;
    // With alpha at 255 OverGrey only reorders the colours, so the lossless check compares with
    // the source pixels themselves.
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    const std::vector<std::uint8_t> lossy = EncodeLossy(23, 11, rgb);
    const auto a = Decoded(lossy);
    EXPECT_EQ(a->PixelFormat(), pf24bit) << "no alpha, no byte 3";
    // Lossy coding changes the pixels, so the reference has to be libwebp's decode of the same
    // file, not the pattern.
    EXPECT_EQ(Bgr(*a), LibraryBgr(lossy, 23, 11));
    const auto b = Decoded(EncodeLossless(23, 11, opaque));
    EXPECT_EQ(Bgr(*b), OverGrey(opaque)) << "lossless keeps every pixel";
}

TEST(WebP, AlphaLiesOverTheGrey)
{
    const std::vector<std::uint8_t> rgba = Pattern(23, 11, 4);
    const auto b = Decoded(EncodeLossless(23, 11, rgba));
    ASSERT_EQ(b->PixelFormat(), pf32bit);
    EXPECT_EQ(Bgr(*b), OverGrey(rgba));
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            ASSERT_EQ(b->ScanLine(y)[x * 4 + 3], 0) << "byte 3 is left for the tick";
}

// Frame 1 of an animation is shown: a 4 x 2 green frame at (2, 2) on an 8 x 6 canvas,
// the rest of the canvas transparent; frame 2 (red, whole canvas) is not.
TEST(WebP, AnimationShowsItsFirstFrameInPlace)
{
    std::vector<std::uint8_t> green, red;
    // 4 x 2 pixels make 8, and the red frame's 8 x 6 make 48.
    for (int i = 0; i < 8; ++i)
        green.insert(green.end(), {0, 255, 0, 255});
    for (int i = 0; i < 48; ++i)
        red.insert(red.end(), {255, 0, 0, 255});
    const std::vector<std::uint8_t> file =
        Mux({8, 6, {{EncodeLossless(4, 2, green), {2, 2}}, {EncodeLossless(8, 6, red), {0, 0}}}, {}});
    const auto b = Decoded(file);
    ASSERT_EQ(b->Width(), 8);
    ASSERT_EQ(b->Height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The frame covers columns 2 to 5 and rows 2 to 3.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 4;
            const std::vector<std::uint8_t> want =
                inside ? std::vector<std::uint8_t>{0, 255, 0} : std::vector<std::uint8_t>{128, 128, 128};
            // Bytes run blue, green, red, so a pixel of the second frame would read 0, 0, 255.
            const Byte* p = b->ScanLine(y) + x * 4;
            EXPECT_EQ((std::vector<std::uint8_t>{p[0], p[1], p[2]}), want) << x << "," << y;
        }
}

// A reduction is made by libwebp while decoding, to the rounded-up sides, exactly as its
// own scaled decode gives; the decode reports nothing left for the box filter.
TEST(WebP, ReducedDecodeIsLibwebpsOwnScaling)
{
    // None of the three scales divides these sides evenly, so rounding up shows: 3/8 of 61 x 37 is
    // 22.875 x 13.875 and must give 23 x 14.
    const std::vector<std::uint8_t> lossy = EncodeLossy(61, 37, Pattern(61, 37, 3));
    for (const TPictureScale scale : {TPictureScale{3, 8}, TPictureScale{1, 16}, TPictureScale{7, 8}}) {
        SCOPED_TRACE(std::to_string(scale.Numerator) + "/" + std::to_string(scale.Denominator));
        TOpenWebP webp;
        webp.LoadFromBytes(Shared(lossy));
        TBitmap b;
        TBitmapSink sink;
        sink.Bitmap = &b;
        EXPECT_TRUE(webp.Decode(sink, scale).Full());
        ASSERT_EQ(b.Width(), scale.Side(61));
        ASSERT_EQ(b.Height(), scale.Side(37));
        EXPECT_EQ(Bgr(b), LibraryBgr(lossy, b.Width(), b.Height()));
    }
}

TEST(WebP, ColourProfileIsHandedOn)
{
    // These bytes are no valid ICC profile, so the test holds only if the decode passes them on
    // unparsed.
    const std::vector<std::uint8_t> icc = {'n', 'o', 't', ' ', 'r', 'e', 'a', 'd', ' ', 'h', 'e', 'r', 'e'};
    const std::vector<std::uint8_t> plain = EncodeLossy(16, 8, Pattern(16, 8, 3));
    for (const bool tagged : {false, true}) {
        TOpenWebP webp;
        webp.LoadFromBytes(Shared(tagged ? Mux({0, 0, {{plain, {0, 0}}}, icc}) : plain));
        TBitmap b;
        TBitmapSink sink;
        sink.Bitmap = &b;
        webp.Decode(sink, {});
        // A file without the chunk must leave the sink's profile empty.
        EXPECT_EQ(sink.Profile, tagged ? icc : std::vector<std::uint8_t>{});
    }
}

TEST(WebP, EachFaultIsRefusedWithLibwebpsStatus)
{
    const std::vector<std::uint8_t> lossless = EncodeLossless(23, 11, Pattern(23, 11, 4));
    std::vector<std::uint8_t> cut(lossless.begin(), lossless.begin() + long(lossless.size() / 2));
    std::vector<std::uint8_t> damaged = lossless;
    // The RIFF and chunk headers take 20 bytes and the lossless header the next 5. Starting at 30
    // leaves the dimensions readable, so the fault lies in the compressed data.
    for (size_t i = 30; i < damaged.size(); i += 3)
        damaged[i] = Byte(~damaged[i]);
    std::vector<std::uint8_t> badHeader = lossless;
    badHeader[20] = 0x00; // the lossless signature byte
    // A lossless header of 16000 x 16000: under the side limit, over the pixel limit.
    const std::vector<std::uint8_t> huge = ForgedWebPHeader(16000);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    const Case cases[] = {
        {"empty", {}, "WebP error: invalid parameter"},
        {"cut", cut, "WebP error: not enough data"},
        {"damaged", damaged, "WebP error: bitstream error"},
        {"bad header", badHeader, "WebP error: bitstream error"},
        {"huge", huge, "Picture of 16000 x 16000 pixels is over the size limit"},
    };
    // rfind from position 0 can match only at the start, so this is a prefix test: a message may
    // go on after the expected text.
    for (const Case& c : cases)
        EXPECT_EQ(Failure(c.bytes).rfind(c.message, 0), 0u) << c.name << ": " << Failure(c.bytes);
}
