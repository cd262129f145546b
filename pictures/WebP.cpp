#include "WebP.h"

#include "PictureFormats.h"

#include <cstring>
#include <new>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// libwebp reports a status code only; these are its names in words.
const char* StatusText(VP8StatusCode Status)
{
    switch (Status) {
    case VP8_STATUS_OK: return "ok";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    }
    return "unknown status";
}

[[noreturn]] void RaiseWebP(const char* What)
{
    throw EWebP(Format("WebP error: %s", What));
}

void Check(VP8StatusCode Status)
{
    if (Status != VP8_STATUS_OK)
        RaiseWebP(StatusText(Status));
}

// The file's chunks, parsed once; frees the demuxer on every path.
struct TDemux {
    WebPDemuxer* Handle = nullptr;
    explicit TDemux(const TBytes& Data)
    {
        const WebPData data{Data->data(), Data->size()};
        WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
        Handle = WebPDemuxPartial(&data, &state);
        if (Handle != nullptr && state == WEBP_DEMUX_DONE)
            return;
        WebPDemuxDelete(Handle);
        Handle = nullptr;
        RaiseWebP(state == WEBP_DEMUX_PARSE_ERROR ? "parse error" : StatusText(VP8_STATUS_NOT_ENOUGH_DATA));
    }
    ~TDemux() { WebPDemuxDelete(Handle); }
    TDemux(const TDemux&) = delete;
    TDemux& operator=(const TDemux&) = delete;
};

struct TFrame {
    WebPIterator It{};
    explicit TFrame(const TDemux& Demux)
    {
        if (!WebPDemuxGetFrame(Demux.Handle, 1, &It))
            RaiseWebP("the file holds no frame");
    }
    ~TFrame() { WebPDemuxReleaseIterator(&It); }
    TFrame(const TFrame&) = delete;
    TFrame& operator=(const TFrame&) = delete;
};

// The ICCP chunk into the sink; one over the size cap is not copied.
void ReadProfile(const TDemux& Demux, TBitmapSink& Sink)
{
    WebPChunkIterator chunk{};
    const bool taken =
        !WebPDemuxGetChunk(Demux.Handle, "ICCP", 1, &chunk) || CopyProfile(&Sink, chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    if (!taken)
        throw std::bad_alloc();
}

// Decodes Frame's bitstream into Pixels, Width x Height (scaled by libwebp when that
// differs from the frame's own size), blue, green, red (and alpha when Alpha).
// Decodes the frame at Width x Height (libwebp scales it when that is not the frame's
// size) into Out: Stride bytes a row, Size bytes in all, pixels as Mode lays them.
void DecodeFrame(const WebPIterator& Frame, int Width, int Height, WEBP_CSP_MODE Mode, std::uint8_t* Out, int Stride,
                 std::size_t Size)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        RaiseWebP("library version mismatch");
    const std::uint8_t* bytes = Frame.fragment.bytes;
    Check(WebPGetFeatures(bytes, Frame.fragment.size, &config.input));
    if (config.input.width != Frame.width || config.input.height != Frame.height)
        RaiseWebP("the frame's bitstream is not of the frame's size");
    if (Width != Frame.width || Height != Frame.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = Width;
        config.options.scaled_height = Height;
    }
    // The loop filter runs on a thread of its own beside the decoding.
    config.options.use_threads = 1;
    config.output.colorspace = Mode;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = Out;
    config.output.u.RGBA.stride = Stride;
    config.output.u.RGBA.size = Size;
    const VP8StatusCode status = WebPDecode(bytes, Frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    Check(status);
}

void DecodeFrame(const WebPIterator& Frame, int Width, int Height, bool Alpha, std::vector<std::uint8_t>& Pixels)
{
    const int channels = Alpha ? 4 : 3;
    Pixels.resize(size_t(Width) * size_t(Height) * size_t(channels));
    DecodeFrame(Frame, Width, Height, Alpha ? MODE_BGRA : MODE_BGR, Pixels.data(), Width * channels, Pixels.size());
}

void StartSink(TBitmapSink& Sink, int Width, int Height, TPixelFormat Format)
{
    if (!Sink.Start(Width, Height, Format))
        Sink.Fail("WebP");
}

// The decoded frame (at the frame's size, or at the sink's whole size when it fills
// it) into the sink's rows in order; what the frame leaves of the canvas is transparent.
void WriteRows(TBitmapSink& Sink, const WebPIterator& Frame, const std::vector<std::uint8_t>& Pixels, int Width,
               int Height, bool Whole)
{
    const int channels = Sink.Alpha ? 4 : 3;
    const int frameWidth = Whole ? Width : Frame.width;
    const size_t frameStride = size_t(frameWidth) * size_t(channels);
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* row = Sink.RowAddress(y);
        if (Whole) {
            std::memcpy(row, Pixels.data() + size_t(y) * frameStride, frameStride);
            continue;
        }
        std::memset(row, 0, size_t(Width) * size_t(channels));
        const int frameY = y - Frame.y_offset;
        if (frameY >= 0 && frameY < Frame.height)
            std::memcpy(row + size_t(Frame.x_offset) * size_t(channels), Pixels.data() + size_t(frameY) * frameStride,
                        frameStride);
    }
}

} // namespace

TPictureInfo TWebPImage::ReadInfo(const TBytes& Data) const
{
    WebPBitstreamFeatures features;
    Check(WebPGetFeatures(Data->data(), Data->size(), &features));
    TPictureInfo info;
    info.Width = features.width;
    info.Height = features.height;
    info.Reduces24Bits = true;
    return info;
}

TPictureScale TWebPImage::Decode(TBitmapSink& Sink, TPictureScale Scale) const
{
    const TDemux demux(Data());
    const int width = int(WebPDemuxGetI(demux.Handle, WEBP_FF_CANVAS_WIDTH));
    const int height = int(WebPDemuxGetI(demux.Handle, WEBP_FF_CANVAS_HEIGHT));
    if (width != Info().Width || height != Info().Height)
        RaiseWebP("the canvas is not of the size the header gives");
    const TFrame frame(demux);
    const WebPIterator& it = frame.It;
    if (it.x_offset < 0 || it.y_offset < 0 || it.x_offset + it.width > width || it.y_offset + it.height > height)
        RaiseWebP("the first frame lies outside the canvas");
    // Only a frame filling the canvas is scaled by libwebp: one placed inside it would
    // land between pixels.
    const bool whole = it.width == width && it.height == height;
    const bool scaled = whole && !Scale.Full();
    const int outWidth = scaled ? Scale.Side(width) : width;
    const int outHeight = scaled ? Scale.Side(height) : height;
    ReadProfile(demux, Sink);
    Sink.Alpha = it.has_alpha || !whole;
    if (Sink.Wide && whole && !Sink.Alpha && Scale.Full()) {
        // Full size in 4-byte pixels: straight into the bitmap, with no frame of its own
        // beside it. libwebp sets byte 3 to 255; it means nothing here, and is cleared.
        StartSink(Sink, width, height, pf32bit);
        TBitmap& bitmap = *Sink.Bitmap;
        DecodeFrame(it, width, height, MODE_BGRA, bitmap.ScanLine(0), bitmap.Stride(),
                    std::size_t(bitmap.Stride()) * std::size_t(height));
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x)
                row[4 * x + 3] = 0;
        }
        return Scale;
    }
    StartSink(Sink, outWidth, outHeight, Sink.Alpha ? pf32bit : pf24bit);
    std::vector<std::uint8_t> pixels;
    DecodeFrame(it, whole ? outWidth : it.width, whole ? outHeight : it.height, Sink.Alpha, pixels);
    WriteRows(Sink, it, pixels, outWidth, outHeight, whole);
    return scaled ? TPictureScale{} : Scale;
}

TPictureScale TWebPImage::CoverDecodeScale(int Width, int Height) const
{
    const TPictureScale across{Width, this->Width()}, down{Height, this->Height()};
    const TPictureScale larger = 1LL * Width * this->Height() >= 1LL * Height * this->Width() ? across : down;
    return larger.Numerator < larger.Denominator ? larger : TPictureScale{};
}

bool IsWebPSignature(const std::uint8_t* Data, std::size_t Size)
{
    return Size >= 12 && std::memcmp(Data, "RIFF", 4) == 0 && std::memcmp(Data + 8, "WEBP", 4) == 0;
}
