#include "Jxl.h"

#include "PictureFormats.h"
#include "PictureLimits.h"

#include <cstring>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <mutex>
#include <new>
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
    TJxlDecoder(const TBytes& Data, int Events, bool Threads)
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

// libjxl's threads hand over runs of pixels in any order; the sink takes whole rows in
// order. A row that is complete and next goes on at once; only rows waiting for an
// earlier one are kept, so the full picture is never held here.
struct TRowOrder {
    TBitmapSink* Sink = nullptr;
    int Width = 0, Height = 0;
    std::mutex Lock;
    std::vector<std::vector<std::uint8_t>> Waiting; // blue, green, red, alpha; empty until touched
    std::vector<int> Filled;
    int Next = 0;
    bool Failed = false;

    TRowOrder(TBitmapSink& Target, int W, int H)
        : Sink(&Target)
        , Width(W)
        , Height(H)
        , Waiting(size_t(H))
        , Filled(size_t(H), 0)
    {
    }
    void PassOnReadyRows()
    {
        while (Next < Height && Filled[size_t(Next)] == Width) {
            std::vector<std::uint8_t>& row = Waiting[size_t(Next)];
            if (!row.empty())
                std::memcpy(Sink->RowAddress(Next), row.data(), row.size());
            std::vector<std::uint8_t>().swap(row);
            ++Next;
        }
    }
};

void SwapRedBlue(std::uint8_t* Target, const std::uint8_t* Source, size_t Count)
{
    for (size_t i = 0; i < Count; ++i, Target += 4, Source += 4) {
        Target[0] = Source[2];
        Target[1] = Source[1];
        Target[2] = Source[0];
        Target[3] = Source[3];
    }
}

void ReceiveRun(void* Opaque, size_t X, size_t Y, size_t Count, const void* Pixels)
{
    auto& order = *static_cast<TRowOrder*>(Opaque);
    const std::lock_guard<std::mutex> lock(order.Lock);
    if (order.Failed || Y >= size_t(order.Height) || X + Count > size_t(order.Width)) {
        order.Failed = true;
        return;
    }
    const auto* source = static_cast<const std::uint8_t*>(Pixels);
    const size_t rowBytes = size_t(order.Width) * 4;
    if (int(Y) == order.Next && order.Filled[Y] == 0 && Count == size_t(order.Width)) {
        SwapRedBlue(order.Sink->RowAddress(int(Y)), source, Count); // the common case: straight in
    } else {
        try {
            std::vector<std::uint8_t>& row = order.Waiting[Y];
            if (row.empty())
                row.resize(rowBytes);
            SwapRedBlue(row.data() + X * 4, source, Count);
        } catch (const std::bad_alloc&) {
            order.Failed = true;
            return;
        }
    }
    order.Filled[Y] += int(Count);
    order.PassOnReadyRows();
}

void StartSink(TBitmapSink& Sink, int Width, int Height)
{
    if (!Sink.Start(Width, Height, pf32bit))
        Sink.Fail("JPEG XL");
}

} // namespace

TPictureInfo TJxlImage::ReadInfo(const TBytes& Data) const
{
    if (!IsJxlSignature(Data->data(), Data->size()))
        RaiseJxl("not a JPEG XL file");
    TJxlDecoder decoder(Data, JXL_DEC_BASIC_INFO, false);
    if (decoder.Next() != JXL_DEC_BASIC_INFO)
        RaiseJxl("the file holds no picture");
    JxlBasicInfo basic;
    Check(JxlDecoderGetBasicInfo(decoder.Handle, &basic), "the basic info cannot be read");
    TPictureInfo info;
    info.Width = int(basic.xsize);
    info.Height = int(basic.ysize);
    info.Orientation = basic.orientation >= 1 && basic.orientation <= 8 ? int(basic.orientation) : 1;
    info.Components = basic.num_color_channels == 1 ? 1 : 3;
    return info;
}

TPictureScale TJxlImage::Decode(TBitmapSink& Sink, TPictureScale Scale) const
{
    TJxlDecoder decoder(Data(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, true);
    JxlBasicInfo basic{};
    // Always with alpha (opaque when the file has none): pf32bit is what the picture
    // becomes in the end, so it is never widened afterwards.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    TRowOrder order(Sink, Info().Width, Info().Height);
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
            StartSink(Sink, Info().Width, Info().Height);
            Check(JxlDecoderSetImageOutCallback(decoder.Handle, &format, ReceiveRun, &order), "output refused");
        } else if (status == JXL_DEC_FULL_IMAGE) {
            break; // the first frame: an animation shows it
        } else {
            RaiseJxl("the file holds no picture"); // ended, or an event not asked for
        }
    }
    if (order.Failed || order.Next != Info().Height)
        RaiseJxl(order.Failed ? "the pixels could not be taken" : "the picture was not decoded whole");
    return Scale;
}

bool IsJxlSignature(const std::uint8_t* Data, std::size_t Size)
{
    const JxlSignature signature = JxlSignatureCheck(Data, Size);
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

void RegisterJxlImage()
{
    auto factory = []() -> std::unique_ptr<TGraphic> { return std::make_unique<TJxlImage>(); };
    RegisterFileFormat("jxl", "JPEG XL Image File", "TJxlImage", factory);
    RegisterPictureFormat({"JPEG XL", IsJxlSignature, factory});
}
