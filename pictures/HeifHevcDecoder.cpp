#include "HeifHevcDecoder.h"

#include "HeifPlugin.h"

#include <algorithm>
#include <libde265/de265.h>
#include <new>
#include <thread>
#include <vector>

namespace {

heif_error Failure(heif_suberror_code Sub, const char* Message)
{
    return {heif_error_Decoder_plugin_error, Sub, Message};
}

// One picture's decoder, how much HEVC data it was given, and the start of its first
// slice: what a note of damage is found by.
struct TDecoder {
    de265_decoder_context* Context = nullptr;
    size_t Pushed = 0;
    std::vector<std::uint8_t> SliceStart;
};

// Bytes enough to find a slice in its file: past the few that slice headers share.
constexpr size_t SliceKeyBytes = 64;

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

int SupportsFormat(heif_compression_format Format);

heif_error NewDecoder(void** Decoder)
{
    de265_decoder_context* context = de265_new_decoder();
    if (context == nullptr)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "libde265 cannot start"};
    auto* decoder = new (std::nothrow) TDecoder{context, 0, {}};
    if (decoder == nullptr) {
        de265_free_decoder(context);
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "libde265 cannot start"};
    }
    *Decoder = decoder;
    return HeifPluginOk();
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
        // Parameter sets (types 32 and up) come from the file's configuration box too.
        const bool slice = length > 0 && (bytes[at] >> 1 & 0x3F) < 32;
        if (slice && decoder->SliceStart.empty())
            decoder->SliceStart.assign(bytes + at, bytes + at + std::min(length, SliceKeyBytes));
        if (!de265_isOK(de265_push_NAL(context, bytes + at, int(length), 0, nullptr)))
            return Failure(heif_suberror_Unspecified, "libde265 cannot take a NAL unit");
        at += length;
    }
    return HeifPluginOk();
}

// libde265's frame into a new heif_image: YCbCr (or grey) planes as libde265 gives them.
heif_error ToHeifImage(const de265_image* Frame, heif_image** Out)
{
    const de265_chroma chroma = de265_get_chroma_format(Frame);
    const int bits = de265_get_bits_per_pixel(Frame, 0);
    THeifPlane planes[3];
    for (int c = 0; c < (chroma == de265_chroma_mono ? 1 : 3); ++c) {
        if (de265_get_bits_per_pixel(Frame, c) != bits)
            return Failure(heif_suberror_Unsupported_color_conversion, "planes of different depths");
        int stride = 0;
        planes[c].Data = de265_get_image_plane(Frame, c, &stride);
        planes[c].Stride = stride;
        planes[c].Width = de265_get_image_width(Frame, c);
        planes[c].Height = de265_get_image_height(Frame, c);
    }
    // libde265's chroma formats are numbered as libheif's.
    return NewHeifImage(de265_get_image_width(Frame, 0), de265_get_image_height(Frame, 0), heif_chroma(chroma), bits,
                        planes, Out);
}

// The first of libde265's warnings that says the data is damaged, in its words (static
// text), or null; the rest are taken off its queue and dropped. Warnings about its
// threads say nothing of the data.
const char* FirstDamage(de265_decoder_context* Context, const char* SoFar)
{
    for (de265_error warning = de265_get_warning(Context); warning != DE265_OK; warning = de265_get_warning(Context)) {
        const bool aboutThreads = warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING ||
                                  warning == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM ||
                                  warning == DE265_WARNING_WARNING_BUFFER_FULL;
        if (SoFar == nullptr && !aboutThreads)
            SoFar = de265_get_error_text(warning);
    }
    return SoFar;
}

// Decodes what was pushed; the last picture it holds is the one handed over, with the
// first damage libde265 went past. An error ends the decode in libde265's words.
heif_error DecodeImage(void* Decoder, heif_image** Out)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    de265_decoder_context* context = decoder->Context;
    *Out = nullptr;
    if (!de265_isOK(de265_start_worker_threads(context, Workers(decoder->Pushed))))
        return Failure(heif_suberror_Unspecified, "libde265's worker threads cannot start");
    if (!de265_isOK(de265_flush_data(context)))
        return Failure(heif_suberror_Unspecified, "libde265 cannot end the stream");
    heif_error error = HeifPluginOk();
    const char* damage = nullptr;
    for (int more = 1; more != 0 && error.code == heif_error_Ok;) {
        more = 0;
        const de265_error decoded = de265_decode(context, &more);
        damage = FirstDamage(context, damage);
        if (decoded == DE265_ERROR_WAITING_FOR_INPUT_DATA)
            break; // all that was pushed is decoded
        if (!de265_isOK(decoded)) {
            error = HeifPluginFailure(heif_error_Decoder_plugin_error,
                                      std::string("the HEVC data is damaged: ") + de265_get_error_text(decoded));
            break;
        }
        const de265_image* frame = de265_get_next_picture(context);
        if (frame == nullptr)
            continue;
        if (*Out != nullptr)
            heif_image_release(*Out);
        *Out = nullptr;
        error = ToHeifImage(frame, Out);
        de265_release_next_picture(context);
    }
    if (error.code != heif_error_Ok) {
        if (*Out != nullptr)
            heif_image_release(*Out);
        *Out = nullptr;
        return error;
    }
    if (*Out == nullptr)
        return Failure(heif_suberror_Unspecified, "libde265 decoded no picture");
    if (damage != nullptr)
        NoteHeifDamage(decoder->SliceStart.data(), decoder->SliceStart.size(), damage);
    HeifHevcDecoder().CountPicture();
    return HeifPluginOk();
}

int SupportsFormat(heif_compression_format Format)
{
    return HeifHevcDecoder().Supports(Format);
}

} // namespace

// Made on first use, so that it is whole before libheif or a test asks for it.
THeifDecoderPlugin& HeifHevcDecoder()
{
    static THeifDecoderPlugin plugin(
        {Name, heif_compression_HEVC, NewDecoder, FreeDecoder, PushData, DecodeImage, "libde265-workers"},
        SupportsFormat);
    return plugin;
}
