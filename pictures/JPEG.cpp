#include "JPEG.h"

#include "JpegDecoder.h"
#include "Orientation.h"
#include "PictureFormats.h"

#include <cstdio>
#include <numeric>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg's own words for the failure; its message code for the program's own
// pictures (Tolerant), and when it said nothing.
[[noreturn]] void RaiseJPEG(int Code, const TJpegMessages& Messages, bool Tolerant)
{
    if (Code == JpegEndsEarly)
        throw EInvalidGraphic(JpegEndsEarlyFault);
    if (Code == JERR_OUT_OF_MEMORY)
        throw std::bad_alloc();
    throw EJPEG(Messages.Text[0] != 0 && !Tolerant ? std::string(Messages.Text) : Format("JPEG error #%d", Code));
}

bool SinkStart(void* Context, int Width, int Height, bool Quantised)
{
    return static_cast<TBitmapSink*>(Context)->Start(Width, Height, Quantised ? pf8bit : pf24bit);
}

bool SinkProfile(void* Context, const std::uint8_t* Data, std::size_t Size)
{
    return CopyProfile(static_cast<TBitmapSink*>(Context), Data, Size);
}

void SinkPalette(void* Context, int Count, const std::uint8_t* Red, const std::uint8_t* Green, const std::uint8_t* Blue)
{
    TBitmap* bitmap = static_cast<TBitmapSink*>(Context)->Bitmap;
    bitmap->PaletteSize = Count;
    for (int i = 0; i < Count && i < 256; ++i)
        bitmap->Palette[size_t(i)] = {Red[i], Green[i], Blue[i]};
}

// How a JPEG reaches a reduction: libjpeg decodes at Eighths / 8, and the box filter
// makes the Rest.
struct TJpegReduction {
    int Eighths = 8;
    TPictureScale Rest;
};

// The smallest eighth that is at least Scale and from which the box filter comes to
// exactly Scale's size on both sides (rounding up twice can overshoot by a pixel);
// 8/8 with all of Scale left to the box filter always does. 1/(8k) is 1/8 then 1/k.
TJpegReduction ReductionFor(TPictureScale Scale, int Width, int Height)
{
    const long long n = Scale.Numerator, d = Scale.Denominator;
    for (int m = 1; m < 8; ++m) {
        if (8 * n > m * d)
            continue;
        const long long restN = 8 * n, restD = m * d, common = std::gcd(restN, restD);
        const TPictureScale eighths{m, 8}, rest{int(restN / common), int(restD / common)};
        if (rest.Side(eighths.Side(Width)) == Scale.Side(Width) &&
            rest.Side(eighths.Side(Height)) == Scale.Side(Height))
            return {m, rest};
    }
    return {8, Scale};
}

} // namespace

TPictureInfo TJPEGImage::ReadInfo(const TBytes& Data) const
{
    TJpegHeader header;
    TJpegMessages messages;
    messages.EndsEarlyIsFault = !FTolerant;
    const int code = ReadJpegHeader(Data->data(), Data->size(), &header, &messages);
    if (code != 0)
        RaiseJPEG(code, messages, FTolerant);
    TPictureInfo info;
    info.Width = header.Width;
    info.Height = header.Height;
    info.Components = header.Components;
    info.Orientation = ReadExifOrientation(Data->data(), Data->size());
    info.Reduces24Bits = true;
    return info;
}

TPictureScale TJPEGImage::CoverDecodeScale(int Width, int Height) const
{
    for (int m = 1; m < 8; ++m) {
        const TPictureScale scale{m, 8};
        if (scale.Side(this->Width()) >= Width && scale.Side(this->Height()) >= Height)
            return scale;
    }
    return {};
}

void TJPEGImage::ReadData(const TBytes& Data)
{
    const std::vector<std::uint8_t>& block = *Data;
    if (block.size() < 4)
        throw EReadError(Format("JPEG picture data of %zu bytes has no length", block.size()));
    const std::uint32_t length = std::uint32_t(block[0]) | std::uint32_t(block[1]) << 8 |
                                 std::uint32_t(block[2]) << 16 | std::uint32_t(block[3]) << 24;
    if (length != block.size() - 4)
        throw EReadError(Format("JPEG picture data says %u bytes but holds %zu", length, block.size() - 4));
    FTolerant = true;
    LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(block.begin() + 4, block.end()));
}

TPictureScale TJPEGImage::Decode(TBitmapSink& Sink, TPictureScale Scale) const
{
    TJpegSink sink;
    sink.Context = &Sink;
    sink.Profile = SinkProfile;
    sink.Start = SinkStart;
    sink.Palette = SinkPalette;
    sink.Row = BitmapSinkRow;
    const TJpegReduction reduction = ReductionFor(Scale, Info().Width, Info().Height);
    Sink.Rest = reduction.Rest;
    TJpegMessages messages;
    messages.EndsEarlyIsFault = !FTolerant;
    // A picture file's grey decodes exactly; the program's own pictures keep the class
    // library's palette for one-component files.
    const int code = DecodeJpeg(Data()->data(), Data()->size(), ScreenBitsPerPixel <= 8, FTolerant, reduction.Eighths,
                                &sink, &messages);
    if (code == JpegSinkFailed)
        Sink.Fail("JPEG");
    if (code == JpegTooManyScans)
        throw EJPEG(Format("Progressive JPEG of more than %d scans", MaxJpegScans));
    if (code != 0)
        RaiseJPEG(code, messages, FTolerant);
    if (messages.Warnings > 0 && !FTolerant)
        Sink.Damage = Format("warning: its data is damaged (%s); shown as far as it decodes", messages.Text);
    return reduction.Rest;
}

bool IsJpegSignature(const std::uint8_t* Data, std::size_t Size)
{
    return Size >= 2 && Data[0] == 0xFF && Data[1] == 0xD8;
}
