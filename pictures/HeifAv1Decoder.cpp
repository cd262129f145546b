#include "HeifAv1Decoder.h"

#include "HeifPlugin.h"
#include "PictureLimits.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dav1d/dav1d.h>
#include <mutex>
#include <new>
#include <string>

namespace {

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
    return HeifPluginFailure(heif_error_Decoder_plugin_error,
                             Decoder->FirstLogLine.empty() ? Otherwise
                                                           : "the AV1 data is damaged: " + Decoder->FirstLogLine);
}

const char* Name()
{
    return "dav1d AV1 decoder, its log taken in";
}

int SupportsFormat(heif_compression_format Format);

heif_error NewDecoder(void** Decoder)
{
    auto* decoder = new (std::nothrow) TDecoder;
    if (decoder == nullptr)
        return HeifPluginFailure(heif_error_Memory_allocation_error, "dav1d cannot start");
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.logger = {decoder, TakeLogLine};
    // A still picture: one frame, no other spatial layers, within the program's limit.
    settings.frame_size_limit = unsigned(MaxPicturePixels);
    settings.all_layers = 0;
    settings.max_frame_delay = 1;
    if (dav1d_open(&decoder->Context, &settings) != 0) {
        delete decoder;
        return HeifPluginFailure(heif_error_Memory_allocation_error, "dav1d cannot start");
    }
    *Decoder = decoder;
    return HeifPluginOk();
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
        return HeifPluginFailure(heif_error_Decoder_plugin_error, "more than one picture's AV1 data");
    if (Size == 0)
        return HeifPluginFailure(heif_error_Decoder_plugin_error, "no AV1 data");
    std::uint8_t* into = dav1d_data_create(&decoder->Data, Size);
    if (into == nullptr)
        return HeifPluginFailure(heif_error_Memory_allocation_error, "no memory for the AV1 data");
    std::memcpy(into, Data, Size);
    return HeifPluginOk();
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
    const int bits = Picture.p.bpc;
    THeifPlane planes[3];
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        planes[c].Data = Picture.data[c];
        planes[c].Stride = Picture.stride[c == 0 ? 0 : 1];
        planes[c].Width = c == 0 ? Picture.p.w : ChromaSide(Picture.p.w, layout != DAV1D_PIXEL_LAYOUT_I444);
        planes[c].Height = c == 0 ? Picture.p.h : ChromaSide(Picture.p.h, layout == DAV1D_PIXEL_LAYOUT_I420);
    }
    heif_image* image = nullptr;
    const heif_error error = NewHeifImage(Picture.p.w, Picture.p.h, chroma, bits, planes, &image);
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
    *Out = image;
    return HeifPluginOk();
}

heif_error DecodeImage(void* Decoder, heif_image** Out)
{
    auto* decoder = static_cast<TDecoder*>(Decoder);
    *Out = nullptr;
    Dav1dPicture picture{};
    const int got = FirstPicture(decoder, &picture);
    if (got == DAV1D_ERR(ENOMEM))
        return HeifPluginFailure(heif_error_Memory_allocation_error, "no memory for dav1d to decode the AV1 data");
    if (got == DAV1D_ERR(EAGAIN))
        return Damaged(decoder, "dav1d decoded no picture from the AV1 data");
    if (got < 0)
        return Damaged(decoder, "dav1d cannot decode the AV1 data");
    const heif_error error = ToHeifImage(picture, Out);
    dav1d_picture_unref(&picture);
    if (error.code == heif_error_Ok)
        HeifAv1Decoder().CountPicture();
    return error;
}

int SupportsFormat(heif_compression_format Format)
{
    return HeifAv1Decoder().Supports(Format);
}

} // namespace

// Made on first use, so that it is whole before libheif or a test asks for it.
THeifDecoderPlugin& HeifAv1Decoder()
{
    static THeifDecoderPlugin plugin(
        {Name, heif_compression_AV1, NewDecoder, FreeDecoder, PushData, DecodeImage, "dav1d-quiet"}, SupportsFormat);
    return plugin;
}
