#include "Jxl.h"

#include "PictureFormats.h"
#include "platform/core/PixelMemory.h"
#include "PictureLimits.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <algorithm>
#include <vector>

namespace {

[[noreturn]] void RaiseJxl(const char* What)
{
    throw EJxl(Format("JPEG XL error: %s", What));
}

void Check(JxlDecoderStatus Status, const char* What)
{
    if (Status != JXL_DEC_SUCCESS)
        RaiseJxl(What);
}

// A decoder (and, for decoding, a thread pool) freed on every path.
struct TJxlDecoder {
    JxlDecoder* Handle = nullptr;
    void* Runner = nullptr;
    // Coalescing, libjxl puts the layers of a frame together and reports only the
    // frames that are shown; without, it reports every layer.
    TJxlDecoder(const TBytes& Data, int Events, bool Threads, bool Coalescing = true)
    {
        Handle = JxlDecoderCreate(nullptr);
        if (Handle == nullptr)
            RaiseJxl("the decoder cannot be made");
        if (Threads) {
            Runner = JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
            if (Runner == nullptr)
                RaiseJxl("the decoder's threads cannot be started");
            Check(JxlDecoderSetParallelRunner(Handle, JxlThreadParallelRunner, Runner), "the threads are refused");
        }
        // Turned upright by the shared step, after the reduction, on fewer pixels.
        Check(JxlDecoderSetKeepOrientation(Handle, JXL_TRUE), "orientation setting refused");
        Check(JxlDecoderSetUnpremultiplyAlpha(Handle, JXL_TRUE), "alpha setting refused");
        Check(JxlDecoderSetCoalescing(Handle, Coalescing ? JXL_TRUE : JXL_FALSE), "coalescing setting refused");
        Check(JxlDecoderSubscribeEvents(Handle, Events), "events refused");
        Check(JxlDecoderSetInput(Handle, Data->data(), Data->size()), "input refused");
    }
    ~TJxlDecoder()
    {
        JxlDecoderDestroy(Handle);
        if (Runner != nullptr)
            JxlThreadParallelRunnerDestroy(Runner);
    }
    TJxlDecoder(const TJxlDecoder&) = delete;
    TJxlDecoder& operator=(const TJxlDecoder&) = delete;

    // The next event; raises for an error or a file that ends too soon.
    JxlDecoderStatus Next()
    {
        const JxlDecoderStatus status = JxlDecoderProcessInput(Handle);
        if (status == JXL_DEC_ERROR)
            RaiseJxl("the codestream cannot be decoded");
        if (status == JXL_DEC_NEED_MORE_INPUT)
            RaiseJxl("the file ends before the picture does");
        return status;
    }
};

JxlColorEncoding Srgb(bool Grey)
{
    JxlColorEncoding c{};
    c.color_space = Grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    c.white_point = JXL_WHITE_POINT_D65;
    c.primaries = JXL_PRIMARIES_SRGB;
    c.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    c.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return c;
}

bool IsSrgb(const JxlColorEncoding& c)
{
    const bool space = c.color_space == JXL_COLOR_SPACE_GRAY ||
                       (c.color_space == JXL_COLOR_SPACE_RGB && c.primaries == JXL_PRIMARIES_SRGB);
    return space && c.white_point == JXL_WHITE_POINT_D65 && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// Where the encoding lets libjxl choose (XYB), it gives sRGB; otherwise the pixels are
// in the file's own space and the ICC profile of the decoded data is handed on.
std::vector<std::uint8_t> DataProfile(JxlDecoder* Decoder, const JxlBasicInfo& Basic)
{
    if (!Basic.uses_original_profile) {
        const JxlColorEncoding srgb = Srgb(Basic.num_color_channels == 1);
        Check(JxlDecoderSetPreferredColorProfile(Decoder, &srgb), "sRGB output refused");
    }
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(Decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
            JXL_DEC_SUCCESS &&
        IsSrgb(encoding))
        return {};
    size_t size = 0;
    Check(JxlDecoderGetICCProfileSize(Decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size),
          "the colour profile cannot be read");
    std::vector<std::uint8_t> profile(size);
    Check(JxlDecoderGetColorAsICCProfile(Decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size),
          "the colour profile cannot be read");
    return profile;
}

// Swaps libjxl's red and blue: the bitmap's order is blue, green, red, alpha. Target
// may be Source.
void SwapRedBlue(std::uint8_t* Target, const std::uint8_t* Source, size_t Count)
{
    for (size_t i = 0; i < Count; ++i, Target += 4, Source += 4) {
        const std::uint8_t red = Source[0], green = Source[1], blue = Source[2], alpha = Source[3];
        Target[0] = blue;
        Target[1] = green;
        Target[2] = red;
        Target[3] = alpha;
    }
}

// The decoded picture, row by row in order, into the sink.
void PassOnRows(TBitmapSink& Sink, const std::uint8_t* Pixels, int Width, int Height)
{
    const size_t rowBytes = size_t(Width) * 4;
    for (int y = 0; y < Height; ++y)
        SwapRedBlue(Sink.RowAddress(y), Pixels + rowBytes * size_t(y), size_t(Width));
}

// The layers that the first shown frame is put together from, counted from their
// headers before any of them is decoded (libjxl skips a layer's pixels when they are
// not asked for): a frame shown for a while, or the last one, ends them. libjxl 0.7
// puts each layer on a canvas of the whole picture, so each costs about as much as a
// picture of the larger of the two sizes. Raises when there are more than a picture
// needs, or when together they cost more than the largest picture within the limits.
int CountFirstFrameLayers(TJxlDecoder& Decoder, const JxlBasicInfo& Basic)
{
    const std::uint64_t canvas = std::uint64_t(Basic.xsize) * Basic.ysize;
    std::uint64_t work = 0;
    int layers = 0;
    for (bool shown = false; !shown && layers <= MaxJxlLayers;) {
        if (Decoder.Next() != JXL_DEC_FRAME)
            RaiseJxl("the file holds no picture");
        JxlFrameHeader header;
        Check(JxlDecoderGetFrameHeader(Decoder.Handle, &header), "a frame header cannot be read");
        ++layers;
        work += std::max(canvas, std::uint64_t(header.layer_info.xsize) * header.layer_info.ysize);
        shown = header.duration > 0 || header.is_last;
    }
    if (layers > MaxJxlLayers)
        throw EInvalidGraphic(
            Format("a picture put together from more than %d layers, more than any picture this program can show needs",
                   MaxJxlLayers));
    if (work > std::uint64_t(MaxPicturePixels))
        throw EInvalidGraphic(Format("a picture put together from %d layers over %u x %u pixels, more work than any "
                                     "picture this program can show needs",
                                     layers, Basic.xsize, Basic.ysize));
    return layers;
}

// Colour components as stored: a black extra channel makes the picture CMYK, which
// libjxl would hand over as its three colour channels alone, in wrong colours.
int StoredComponents(JxlDecoder* Decoder, const JxlBasicInfo& Basic)
{
    for (std::uint32_t i = 0; i < Basic.num_extra_channels; ++i) {
        JxlExtraChannelInfo extra;
        Check(JxlDecoderGetExtraChannelInfo(Decoder, i, &extra), "an extra channel cannot be read");
        if (extra.type == JXL_CHANNEL_BLACK)
            return 4;
    }
    return Basic.num_color_channels == 1 ? 1 : 3;
}

void StartSink(TBitmapSink& Sink, int Width, int Height)
{
    // libjxl's workers write the picture side by side and meet its pages as they go.
    Sink.ManyWriters = true;
    if (!Sink.Start(Width, Height, pf32bit))
        Sink.Fail("JPEG XL");
}

} // namespace

std::uint64_t TJxlImage::DecodeNeed(TPictureScale Scale) const
{
    // libjxl's own buffers and the whole picture in 32 bits that it decodes into, about
    // 8 bytes a pixel for a still (measured at 7.5 to 8), beside the picture handed
    // over. At full size it decodes into that picture, and about 4 bytes a pixel of its
    // own remain (measured at 3.6 to 4). Putting layers together, libjxl 0.7 holds a
    // canvas of floats and the layers it keeps for reference besides: 24 bytes a pixel
    // for 2 layers, 35 for 4 or more.
    // What the header tells besides (DecoderBytes): its workers' buffers, which grow
    // with the machine's cores, and a byte a pixel more for the usual lossy coding.
    const std::uint64_t perPixel = (Info().Layers > 1 ? 36 : 8) - (Scale.Full() ? 5 : 0);
    const std::uint64_t stored = std::uint64_t(Info().Width) * std::uint64_t(Info().Height);
    return stored * perPixel + ShownNeed(Scale) + Info().DecoderBytes;
}

TPictureInfo TJxlImage::ReadInfo(const TBytes& Data) const
{
    if (!IsJxlSignature(Data->data(), Data->size()))
        RaiseJxl("not a JPEG XL file");
    TJxlDecoder decoder(Data, JXL_DEC_BASIC_INFO | JXL_DEC_FRAME, false, false);
    if (decoder.Next() != JXL_DEC_BASIC_INFO)
        RaiseJxl("the file holds no picture");
    JxlBasicInfo basic;
    Check(JxlDecoderGetBasicInfo(decoder.Handle, &basic), "the basic info cannot be read");
    // Refused before the layers: they are counted only for a picture within the limits.
    CheckPictureSize(int(std::min<std::uint32_t>(basic.xsize, 1u << 30)),
                     int(std::min<std::uint32_t>(basic.ysize, 1u << 30)));
    TPictureInfo info;
    info.Width = int(basic.xsize);
    info.Height = int(basic.ysize);
    info.Orientation = basic.orientation >= 1 && basic.orientation <= 8 ? int(basic.orientation) : 1;
    info.Components = StoredComponents(decoder.Handle, basic);
    if (info.Components == 4)
        return info; // refused as CMYK before its layers are looked at
    info.Layers = CountFirstFrameLayers(decoder, basic);
    info.Whole32Bits = true;
    // Each of libjxl's workers (one a core, as Decode starts them) holds buffers of its
    // own, whatever the picture's size: measured at 1.2 to 1.3 MB a worker for the
    // usual lossy coding (in its own colour space, XYB), 2.4 for the file's colours kept
    // as they are (lossless), which holds a byte a pixel less of the whole picture.
    const bool ownColours = basic.uses_original_profile != JXL_FALSE;
    const std::uint64_t perWorker = ownColours ? (5u << 20) / 2 : (7u << 20) / 5;
    const std::uint64_t stored = std::uint64_t(info.Width) * std::uint64_t(info.Height);
    info.DecoderBytes =
        perWorker * std::uint64_t(JxlThreadParallelRunnerDefaultNumWorkerThreads()) + (ownColours ? 0 : stored);
    return info;
}

TPictureScale TJxlImage::Decode(TBitmapSink& Sink, TPictureScale Scale) const
{
    TJxlDecoder decoder(Data(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, true);
    JxlBasicInfo basic{};
    // Always with alpha (opaque when the file has none): pf32bit is what the picture
    // becomes in the end, so it is never widened afterwards.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // Into one buffer of the whole picture: libjxl 0.7's image-out callback costs
    // nearly twice the CPU time and holds a full-size copy of its own besides. The
    // buffer is the picture the sink keeps whole when it offers one.
    TPixelMemory own;
    std::uint8_t* pixels = nullptr;
    for (;;) {
        const JxlDecoderStatus status = decoder.Next();
        if (status == JXL_DEC_BASIC_INFO) {
            Check(JxlDecoderGetBasicInfo(decoder.Handle, &basic), "the basic info cannot be read");
            if (int(basic.xsize) != Info().Width || int(basic.ysize) != Info().Height)
                RaiseJxl("the size differs from the header's");
            CheckPictureSize(Info().Width, Info().Height);
            Sink.Alpha = basic.alpha_bits > 0;
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            Sink.Profile = DataProfile(decoder.Handle, basic);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            Check(JxlDecoderImageOutBufferSize(decoder.Handle, &format, &size), "output refused");
            if (size != size_t(Info().Width) * size_t(Info().Height) * 4)
                RaiseJxl("the output buffer is not of the picture's size");
            if (pixels == nullptr) {
                StartSink(Sink, Info().Width, Info().Height);
                pixels = Sink.WholePictureMemory();
            }
            if (pixels == nullptr) {
                own = TPixelMemory(size, false);
                pixels = own.Data();
            }
            Check(JxlDecoderSetImageOutBuffer(decoder.Handle, &format, pixels, size), "output refused");
        } else if (status == JXL_DEC_FULL_IMAGE) {
            break; // the first frame: an animation shows it
        } else {
            RaiseJxl("the file holds no picture"); // ended, or an event not asked for
        }
    }
    if (pixels == nullptr)
        RaiseJxl("the picture was not decoded whole");
    PassOnRows(Sink, pixels, Info().Width, Info().Height);
    return Scale;
}

bool IsJxlSignature(const std::uint8_t* Data, std::size_t Size)
{
    const JxlSignature signature = JxlSignatureCheck(Data, Size);
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}
