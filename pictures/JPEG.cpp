#include "JPEG.h"

#include "BitmapSink.h"
#include "JpegDecoder.h"
#include "Orientation.h"

#include <cstring>
#include <new>

namespace {

[[noreturn]] void RaiseJPEG(int Code)
{
    throw EJPEG(Format("JPEG error #%d", Code));
}

bool SinkStart(void* Context, int Width, int Height, bool Quantised)
{
    return static_cast<TBitmapSink*>(Context)->Start(Width, Height, Quantised ? pf8bit : pf24bit);
}

void SinkPalette(void* Context, int Count, const std::uint8_t* Red, const std::uint8_t* Green, const std::uint8_t* Blue)
{
    TBitmap* bitmap = static_cast<TBitmapSink*>(Context)->Bitmap;
    bitmap->PaletteSize = Count;
    for (int i = 0; i < Count && i < 256; ++i)
        bitmap->Palette[size_t(i)] = {Red[i], Green[i], Blue[i]};
}

} // namespace

void CheckPictureSize(int Width, int Height)
{
    if (Width > MaxPictureSide || Height > MaxPictureSide || static_cast<long long>(Width) * Height > MaxPicturePixels)
        throw EInvalidGraphic(Format("Picture of %d x %d pixels is over the size limit (%d pixels a side, "
                                     "%lld megapixels)",
                                     Width, Height, MaxPictureSide, MaxPicturePixels / 1000000));
}

void TJPEGImage::LoadFromBytes(const TBytes& Data)
{
    TJpegHeader header;
    const int code = ReadJpegHeader(Data->data(), Data->size(), &header);
    if (code != 0)
        RaiseJPEG(code);
    CheckPictureSize(header.Width, header.Height);
    FData = Data;
    FOrientation = ReadExifOrientation(Data->data(), Data->size());
    FComponents = header.Components;
    FWidth = SwapsSides(FOrientation) ? header.Height : header.Width;
    FHeight = SwapsSides(FOrientation) ? header.Width : header.Height;
}

void TJPEGImage::SetScale(TPictureScale Value)
{
    const bool eighths = Value.Denominator == 8 && Value.Numerator >= 1 && Value.Numerator <= 8;
    const bool belowEighth = Value.Numerator == 1 && Value.Denominator > 8 && Value.Denominator % 8 == 0;
    if (!Value.Full() && !eighths && !belowEighth)
        throw EInvalidGraphicOperation(
            Format("A JPEG picture is not reduced to %d/%d", Value.Numerator, Value.Denominator));
    FScale = Value;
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
    LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(block.begin() + 4, block.end()));
}

void TJPEGImage::Assign(TPersistent* Source)
{
    if (auto* other = dynamic_cast<TJPEGImage*>(Source)) {
        FData = other->FData;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FOrientation = other->FOrientation;
        FComponents = other->FComponents;
        FScale = other->FScale;
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest)
{
    auto* bitmap = dynamic_cast<TBitmap*>(Dest);
    if (bitmap == nullptr || !FData) {
        TGraphic::AssignTo(Dest);
        return;
    }
    TBitmapSink context;
    context.Bitmap = bitmap;
    TJpegSink sink;
    sink.Context = &context;
    sink.Start = SinkStart;
    sink.Palette = SinkPalette;
    sink.Row = BitmapSinkRow;
    const int eighths = FScale.Full() ? 8 : FScale.Denominator == 8 ? FScale.Numerator : 1;
    const int code = DecodeJpeg(FData->data(), FData->size(), ScreenBitsPerPixel <= 8, eighths, &sink);
    if (code == JpegSinkFailed)
        throw EInvalidGraphic(context.Failure.empty() ? "JPEG decoding stopped" : context.Failure);
    if (code == JpegTooManyScans)
        throw EJPEG(Format("Progressive JPEG of more than %d scans", MaxJpegScans));
    if (code != 0)
        RaiseJPEG(code);
    if (FScale.Denominator > 8) {
        bitmap->SetPixelFormat(pf32bit);
        BoxReduce(*bitmap, {1, FScale.Denominator / 8});
    }
    OrientBitmap(*bitmap, FOrientation);
}

void RegisterJPEGImage()
{
    auto factory = []() -> std::unique_ptr<TGraphic> { return std::make_unique<TJPEGImage>(); };
    RegisterFileFormat("jpeg", "JPEG Image File", "TJPEGImage", factory);
    RegisterFileFormat("jpg", "JPEG Image File", "TJPEGImage", factory);
}
