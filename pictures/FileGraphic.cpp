#include "FileGraphic.h"

#include "Orientation.h"
#include "PictureLimits.h"

#include <new>
#include <typeinfo>

void TFileGraphic::LoadFromBytes(const TBytes& Data)
{
    const TPictureInfo info = ReadInfo(Data);
    CheckPictureSize(info.Width, info.Height);
    FData = Data;
    FInfo = info;
    FWidth = SwapsSides(info.Orientation) ? info.Height : info.Width;
    FHeight = SwapsSides(info.Orientation) ? info.Width : info.Height;
}

void TFileGraphic::Assign(TPersistent* Source)
{
    auto* other = dynamic_cast<TFileGraphic*>(Source);
    if (other != nullptr && typeid(*other) == typeid(*this)) {
        FData = other->FData;
        FInfo = other->FInfo;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FScale = other->FScale;
        return;
    }
    TGraphic::Assign(Source);
}

void TFileGraphic::DecodeInto(TBitmap& Target, TPictureScale Scale) const
{
    TBitmapSink sink;
    sink.Bitmap = &Target;
    TPictureScale rest;
    try {
        rest = Decode(sink, Scale);
    } catch (const EInvalidGraphic&) {
        if (sink.OutOfMemory)
            throw std::bad_alloc();
        throw;
    }
    if (sink.Alpha)
        LayOverBackground(Target);
    if (!rest.Full()) {
        Target.SetPixelFormat(pf32bit);
        BoxReduce(Target, rest);
    }
    OrientBitmap(Target, FInfo.Orientation);
}

void TFileGraphic::AssignTo(TPersistent* Dest)
{
    auto* bitmap = dynamic_cast<TBitmap*>(Dest);
    if (bitmap == nullptr || !FData) {
        TGraphic::AssignTo(Dest);
        return;
    }
    DecodeInto(*bitmap, FScale);
}

void LayOverBackground(TBitmap& Bitmap)
{
    const int background[3] = {GetBValue(PictureBackground), GetGValue(PictureBackground),
                               GetRValue(PictureBackground)};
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
