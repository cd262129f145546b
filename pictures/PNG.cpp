#include "PNG.h"

#include "BitmapSink.h"
#include "JPEG.h"
#include "PngDecoder.h"

namespace {

[[noreturn]] void RaisePNG(const TPngMessage& Message)
{
    throw EPNG(Format("PNG error: %s", Message.Text));
}

bool SinkStart(void* Context, int Width, int Height)
{
    return static_cast<TBitmapSink*>(Context)->Start(Width, Height, pf32bit);
}

// Over the background: each colour is c x a + background x (255 - a), over 255,
// rounded to nearest; byte 3 is cleared.
void LayOverBackground(TBitmap& Bitmap)
{
    const int background[3] = {GetBValue(PngBackground), GetGValue(PngBackground), GetRValue(PngBackground)};
    for (int y = 0; y < Bitmap.Height(); ++y) {
        Byte* p = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x, p += 4) {
            const int a = p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = Byte((p[k] * a + background[k] * (255 - a) + 127) / 255);
            p[3] = 0;
        }
    }
}

} // namespace

void TPngImage::LoadFromBytes(const TBytes& Data)
{
    if (!IsPngSignature(Data->data(), Data->size()))
        throw EPNG("PNG error: not a PNG file");
    TPngHeader header;
    TPngMessage message;
    if (ReadPngHeader(Data->data(), Data->size(), MaxPictureSide, &header, &message) != 0)
        RaisePNG(message);
    CheckPictureSize(header.Width, header.Height);
    FData = Data;
    FWidth = header.Width;
    FHeight = header.Height;
}

void TPngImage::Assign(TPersistent* Source)
{
    if (auto* other = dynamic_cast<TPngImage*>(Source)) {
        FData = other->FData;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FScale = other->FScale;
        return;
    }
    TGraphic::Assign(Source);
}

void TPngImage::AssignTo(TPersistent* Dest)
{
    auto* bitmap = dynamic_cast<TBitmap*>(Dest);
    if (bitmap == nullptr || !FData) {
        TGraphic::AssignTo(Dest);
        return;
    }
    TBitmapSink context;
    context.Bitmap = bitmap;
    TPngSink sink;
    sink.Context = &context;
    sink.Start = SinkStart;
    sink.Row = BitmapSinkRow;
    TPngMessage message;
    const int code = DecodePng(FData->data(), FData->size(), MaxPictureSide, &sink, &message);
    if (code == PngSinkFailed)
        throw EInvalidGraphic(context.Failure.empty() ? "PNG decoding stopped" : context.Failure);
    if (code != 0)
        RaisePNG(message);
    LayOverBackground(*bitmap);
    BoxReduce(*bitmap, FScale);
}

void RegisterPngImage()
{
    RegisterFileFormat("png", "Portable Network Graphics", "TPngImage",
                       []() -> std::unique_ptr<TGraphic> { return std::make_unique<TPngImage>(); });
}
