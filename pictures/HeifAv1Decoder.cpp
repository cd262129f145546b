#include "HeifAv1Decoder.h"

#include "PictureLimits.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dav1d/dav1d.h>
#include <libheif/heif_plugin.h>
#include <mutex>
#include <new>
#include <string>

namespace {

// Above libheif's own dav1d (150) and libaom (100) while enabled.
constexpr int Priority = 200;

std::atomic<bool> Enabled{true};
std::atomic<std::uint64_t> Pictures{0};

const char NoError[] = "Success";

// libheif copies a failure's words only after it has freed the decoder, on the thread
// that decoded: they are kept here until that thread's next failure.
thread_local std::string FailureWords;

heif_error Ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, NoError};
}

heif_error Failure(heif_error_code Code, std::string Words)
{
    FailureWords = std::move(Words);
    return {Code, heif_suberror_Unspecified, FailureWords.c_str()};
}

// One picture's decoder, the AV1 data it was given, and the first line dav1d logged.
struct TDecoder {
    Dav1dContext* Context = nullptr;
    Dav1dData Data{};
    std::mutex LogLock;
    std::string FirstLogLine;
};

// dav1d's log, from whichever of its threads: the first line is kept as the reason,
// the rest dropped; nothing reaches stderr.
void TakeLogLine(void* Cookie, const char* FormatText, va_list Arguments)
{
    auto* decoder = static_cast<TDecoder*>(Cookie);
    char line[256];
    std::vsnprintf(line, sizeof line, FormatText, Arguments);
    line[std::strcspn(line, "\n")] = '\0';
    std::lock_guard<std::mutex> lock(decoder->LogLock);
    if (decoder->FirstLogLine.empty())
        decoder->FirstLogLine = line;
}

heif_error Damaged(TDecoder* Decoder, const char* Otherwise)
{
    std::lock_guard<std::mutex> lock(Decoder->LogLock);
    return Failure(heif_error_Decoder_plugin_error,
                   Decoder->FirstLogLine.empty() ? Otherwise : "the AV1 data is damaged: " + Decoder->FirstLogLine);
}

const char* Name()
{
    return "dav1d AV1 decoder, its log taken in";
}

int SupportsFormat(heif_compression_format Format)
{
    return Format == heif_compression_AV1 && Enabled ? Priority : 0;
}

heif_error NewDecoder(void** Decoder)
{
    auto* decoder = new (std::nothrow) TDecoder;
    if (decoder == nullptr)
        return Failure(heif_error_Memory_allocation_error, "dav1d cannot start");
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.logger = {decoder, TakeLogLine};
    // A still picture: one frame, no other spatial layers, within the program's limit.
    settings.frame_size_limit = unsigned(MaxPicturePixels);
    settings.all_layers = 0;
    settings.max_frame_delay = 1;
    if (dav1d_open(&decoder->Context, &settings) != 0) {
        delete decoder;
        return Failure(heif_error_Memory_allocation_error, "dav1d cannot start");
    }
    *Decoder = decoder;
    return Ok();
}

void FreeDecoder(void* Decoder)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    dav1d_data_unref(&decoder->Data);
    dav1d_close(&decoder->Context);
    delete decoder;
}

// libheif hands over the picture's AV1 data whole, once.
heif_error PushData(void* Decoder, const void* Data, size_t Size)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    if (decoder->Data.sz != 0)
        return Failure(heif_error_Decoder_plugin_error, "more than one picture's AV1 data");
    if (Size == 0)
        return Failure(heif_error_Decoder_plugin_error, "no AV1 data");
    std::uint8_t* into = dav1d_data_create(&decoder->Data, Size);
    if (into == nullptr)
        return Failure(heif_error_Memory_allocation_error, "no memory for the AV1 data");
    std::memcpy(into, Data, Size);
    return Ok();
}

// The first picture from the data: sent until dav1d has taken it all, then asked once
// more so that its threads hand over what they still hold.
int FirstPicture(TDecoder* Decoder, Dav1dPicture* Picture)
{
    bool drained = false;
    for (;;) {
        if (Decoder->Data.sz != 0) {
            const int sent = dav1d_send_data(Decoder->Context, &Decoder->Data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
                return sent;
        }
        const int got = dav1d_get_picture(Decoder->Context, Picture);
        if (got != DAV1D_ERR(EAGAIN))
            return got;
        if (Decoder->Data.sz != 0)
            continue;
        if (drained)
            return got;
        drained = true;
    }
}

// The side of a chroma plane of Side luma samples, halved or not.
int ChromaSide(int Side, bool Halved)
{
    return Halved ? (Side + 1) / 2 : Side;
}

// dav1d's picture into a new heif_image: YCbCr (or grey) planes as dav1d gives them,
// with the colour description of the AV1 sequence header, which the container's own
// overrides.
heif_error ToHeifImage(const Dav1dPicture& Picture, heif_image** Out)
{
    const Dav1dPixelLayout layout = Picture.p.layout;
    const bool grey = layout == DAV1D_PIXEL_LAYOUT_I400;
    const heif_chroma chroma = grey                                ? heif_chroma_monochrome
                               : layout == DAV1D_PIXEL_LAYOUT_I420 ? heif_chroma_420
                               : layout == DAV1D_PIXEL_LAYOUT_I422 ? heif_chroma_422
                                                                   : heif_chroma_444;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(Picture.p.w, Picture.p.h,
                                         grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &image);
    if (error.code != heif_error_Ok)
        return error;
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (nclx != nullptr) {
        // A value libheif does not know stays unspecified.
        heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(Picture.seq_hdr->pri));
        heif_nclx_color_profile_set_transfer_characteristics(nclx, std::uint16_t(Picture.seq_hdr->trc));
        heif_nclx_color_profile_set_matrix_coefficients(nclx, std::uint16_t(Picture.seq_hdr->mtrx));
        nclx->full_range_flag = Picture.seq_hdr->color_range != 0;
        heif_image_set_nclx_color_profile(image, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bits = Picture.p.bpc;
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        const int width = c == 0 ? Picture.p.w : ChromaSide(Picture.p.w, layout != DAV1D_PIXEL_LAYOUT_I444);
        const int height = c == 0 ? Picture.p.h : ChromaSide(Picture.p.h, layout == DAV1D_PIXEL_LAYOUT_I420);
        error = heif_image_add_plane(image, channels[c], width, height, bits);
        if (error.code != heif_error_Ok) {
            heif_image_release(image);
            return error;
        }
        int toStride = 0;
        const auto* from = static_cast<const std::uint8_t*>(Picture.data[c]);
        const std::ptrdiff_t fromStride = Picture.stride[c == 0 ? 0 : 1];
        std::uint8_t* to = heif_image_get_plane(image, channels[c], &toStride);
        const size_t rowBytes = size_t(width) * size_t((bits + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * toStride, from + std::ptrdiff_t(y) * fromStride, rowBytes);
    }
    *Out = image;
    return Ok();
}

heif_error DecodeImage(void* Decoder, heif_image** Out)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    *Out = nullptr;
    Dav1dPicture picture{};
    const int got = FirstPicture(decoder, &picture);
    if (got == DAV1D_ERR(ENOMEM))
        return Failure(heif_error_Memory_allocation_error, "no memory for dav1d to decode the AV1 data");
    if (got == DAV1D_ERR(EAGAIN))
        return Damaged(decoder, "dav1d decoded no picture from the AV1 data");
    if (got < 0)
        return Damaged(decoder, "dav1d cannot decode the AV1 data");
    const heif_error error = ToHeifImage(picture, Out);
    dav1d_picture_unref(&picture);
    if (error.code == heif_error_Ok)
        ++Pictures;
    return error;
}

void SetStrictDecoding(void*, int) { }

const heif_decoder_plugin Plugin = {3,           Name,     nullptr,     nullptr,           SupportsFormat, NewDecoder,
                                    FreeDecoder, PushData, DecodeImage, SetStrictDecoding, "dav1d-quiet"};

} // namespace

const heif_decoder_plugin& HeifAv1Decoder()
{
    return Plugin;
}

bool RegisterHeifAv1Decoder()
{
    return heif_register_decoder_plugin(&Plugin).code == heif_error_Ok;
}

void SetHeifAv1DecoderEnabled(bool Value)
{
    Enabled = Value;
}

std::uint64_t HeifAv1DecoderPictures()
{
    return Pictures;
}
