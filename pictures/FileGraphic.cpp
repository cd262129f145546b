#include "FileGraphic.h"

#include "Orientation.h"
#include "PictureLimits.h"

#include <new>
#include <typeinfo>

std::uint64_t TFileGraphic::DecodeNeed(TPictureScale Scale) const
{
    // The picture at Scale in 32 bits, a copy for turning it upright, the colour step's
    // rows, and the decoder's own buffers.
    const std::uint64_t shown = std::uint64_t(Scale.Side(FInfo.Width)) * std::uint64_t(Scale.Side(FInfo.Height)) * 4;
    return 3 * shown + (8u << 20);
}

void TFileGraphic::LoadFromBytes(const TBytes& Data)
{
    const TPictureInfo info = ReadInfo(Data);
    CheckPictureSize(info.Width, info.Height);
    // Refused for every format here, before anything is decoded.
    if (info.Components == 4)
        throw EInvalidGraphic("a CMYK picture, which cannot be turned into RGB; save it as RGB");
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

void TFileGraphic::DecodeInto(TBitmap& Target, TPictureScale Scale, std::string* Warning, const std::atomic<bool>* Stop,
                              TBitmap* Whole) const
{
    TBitmapSink sink;
    sink.Stop = Stop;
    sink.Whole = Whole;
    if (Whole != nullptr)
        Whole->Assign(nullptr);
    sink.Bitmap = &Target;
    sink.StoredWidth = FInfo.Width;
    sink.StoredHeight = FInfo.Height;
    sink.Scale = Scale;
    sink.Grey = FInfo.Components == 1;
    TPictureScale rest;
    try {
        rest = Decode(sink, Scale);
    } catch (const EInvalidGraphic&) {
        if (sink.OutOfMemory)
            throw std::bad_alloc();
        throw;
    }
    sink.Finish(rest);
    if (Warning != nullptr)
        *Warning = !sink.Damage.empty()          ? sink.Damage
                   : sink.ProfileProblem.empty() ? std::string()
                                                 : ProfileWarning(sink.ProfileProblem);
    OrientBitmap(Target, FInfo.Orientation);
    if (Whole != nullptr && !Whole->Empty())
        OrientBitmap(*Whole, FInfo.Orientation);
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
