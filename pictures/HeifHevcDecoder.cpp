#include "HeifHevcDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <libde265/de265.h>
#include <libheif/heif_plugin.h>
#include <new>
#include <thread>

namespace {

// Above libheif's own (100) while enabled.
constexpr int Priority = 200;

std::atomic<bool> Enabled{true};
std::atomic<std::uint64_t> Pictures{0};

const char NoError[] = "Success";

heif_error Ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, NoError};
}

heif_error Failure(heif_suberror_code Sub, const char* Message)
{
    return {heif_error_Decoder_plugin_error, Sub, Message};
}

// One picture's decoder, and how much HEVC data it was given.
struct TDecoder {
    de265_decoder_context* Context = nullptr;
    size_t Pushed = 0;
};

// A worker per core for a whole photo's frame; one for the small tiles of a grid
// (a 512 x 512 tile is some 100 KB), which libheif already decodes side by side and
// whose few rows of blocks give the workers nothing to share but their start and end.
int Workers(size_t Pushed)
{
    constexpr size_t TileBytes = 1 << 20;
    return Pushed < TileBytes ? 1 : int(std::max(1u, std::thread::hardware_concurrency()));
}

const char* Name()
{
    return "libde265 HEVC decoder, a worker per core";
}

int SupportsFormat(heif_compression_format Format)
{
    return Format == heif_compression_HEVC && Enabled ? Priority : 0;
}

heif_error NewDecoder(void** Decoder)
{
    de265_decoder_context* context = de265_new_decoder();
    if (context == nullptr)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "libde265 cannot start"};
    auto* decoder = new (std::nothrow) TDecoder{context, 0};
    if (decoder == nullptr) {
        de265_free_decoder(context);
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "libde265 cannot start"};
    }
    *Decoder = decoder;
    return Ok();
}

void FreeDecoder(void* Decoder)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    de265_free_decoder(decoder->Context);
    delete decoder;
}

// libheif hands over NAL units each after its length in 4 bytes, big-endian.
heif_error PushData(void* Decoder, const void* Data, size_t Size)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    de265_decoder_context* context = decoder->Context;
    decoder->Pushed += Size;
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    for (size_t at = 0; at < Size;) {
        if (Size - at < 4)
            return Failure(heif_suberror_End_of_data, "a NAL unit's length is cut off");
        const size_t length =
            size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | size_t(bytes[at + 3]);
        at += 4;
        if (length > Size - at)
            return Failure(heif_suberror_End_of_data, "a NAL unit runs past the end of the data");
        if (!de265_isOK(de265_push_NAL(context, bytes + at, int(length), 0, nullptr)))
            return Failure(heif_suberror_Unspecified, "libde265 cannot take a NAL unit");
        at += length;
    }
    return Ok();
}

// libde265's frame into a new heif_image: YCbCr (or grey) planes as libde265 gives them.
heif_error ToHeifImage(const de265_image* Frame, heif_image** Out)
{
    const de265_chroma chroma = de265_get_chroma_format(Frame);
    const bool grey = chroma == de265_chroma_mono;
    heif_image* image = nullptr;
    // libde265's chroma formats are numbered as libheif's.
    heif_error error =
        heif_image_create(de265_get_image_width(Frame, 0), de265_get_image_height(Frame, 0),
                          grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, heif_chroma(chroma), &image);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bits = de265_get_bits_per_pixel(Frame, 0);
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        const int width = de265_get_image_width(Frame, c), height = de265_get_image_height(Frame, c);
        if (de265_get_bits_per_pixel(Frame, c) != bits)
            error = Failure(heif_suberror_Unsupported_color_conversion, "planes of different depths");
        else if (width <= 0 || height <= 0)
            error = Failure(heif_suberror_Invalid_image_size, "a plane of no pixels");
        else
            error = heif_image_add_plane(image, channels[c], width, height, bits);
        if (error.code != heif_error_Ok) {
            heif_image_release(image);
            return error;
        }
        int fromStride = 0, toStride = 0;
        const std::uint8_t* from = de265_get_image_plane(Frame, c, &fromStride);
        std::uint8_t* to = heif_image_get_plane(image, channels[c], &toStride);
        const size_t rowBytes = size_t(width) * size_t((bits + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * toStride, from + std::ptrdiff_t(y) * fromStride, rowBytes);
    }
    *Out = image;
    return Ok();
}

// Decodes what was pushed; the last picture it holds is the one handed over.
heif_error DecodeImage(void* Decoder, heif_image** Out)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    de265_decoder_context* context = decoder->Context;
    *Out = nullptr;
    if (!de265_isOK(de265_start_worker_threads(context, Workers(decoder->Pushed))))
        return Failure(heif_suberror_Unspecified, "libde265's worker threads cannot start");
    if (!de265_isOK(de265_flush_data(context)))
        return Failure(heif_suberror_Unspecified, "libde265 cannot end the stream");
    heif_error error = Ok();
    for (int more = 1; more != 0 && error.code == heif_error_Ok;) {
        more = 0;
        if (!de265_isOK(de265_decode(context, &more)))
            break;
        const de265_image* frame = de265_get_next_picture(context);
        if (frame == nullptr)
            continue;
        if (*Out != nullptr)
            heif_image_release(*Out);
        *Out = nullptr;
        error = ToHeifImage(frame, Out);
        de265_release_next_picture(context);
    }
    if (error.code != heif_error_Ok)
        return error;
    if (*Out == nullptr)
        return Failure(heif_suberror_Unspecified, "libde265 decoded no picture");
    ++Pictures;
    return Ok();
}

void SetStrictDecoding(void*, int) { }

const heif_decoder_plugin Plugin = {
    3,           Name,     nullptr,     nullptr,           SupportsFormat,    NewDecoder,
    FreeDecoder, PushData, DecodeImage, SetStrictDecoding, "libde265-workers"};

} // namespace

const heif_decoder_plugin& HeifHevcDecoder()
{
    return Plugin;
}

bool RegisterHeifHevcDecoder()
{
    return heif_register_decoder_plugin(&Plugin).code == heif_error_Ok;
}

void SetHeifHevcDecoderEnabled(bool Value)
{
    Enabled = Value;
}

std::uint64_t HeifHevcDecoderPictures()
{
    return Pictures;
}
